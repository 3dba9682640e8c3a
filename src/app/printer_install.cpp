/*
 * Forwards both starters to the printer setup's thread functions, moving the sender and the redraw
 * requester along and returning the error text, if there is one, unchanged.
 */
#include "app/printer_install.h"

#include <utility>

#include "spool/printer_setup.h"

namespace qb {

std::expected<void, std::string> start_install_printer_worker(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw) {
    return start_install_printer_thread(std::move(sender), std::move(redraw));
}

std::expected<void, std::string> start_remove_printer_worker(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw) {
    return start_remove_printer_thread(std::move(sender), std::move(redraw));
}

}  // namespace qb
