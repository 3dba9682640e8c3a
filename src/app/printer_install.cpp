#include "app/printer_install.h"

#include <system_error>
#include <thread>

#include "spool/printer_setup.h"

namespace qb {

namespace {

template <class Body>
std::expected<void, std::string> start_detached(Body body, WorkerSender sender,
                                                std::shared_ptr<RedrawRequester> redraw) {
    try {
        std::thread(body, std::move(sender), std::move(redraw)).detach();
    } catch (const std::system_error& e) {
        return std::unexpected(std::string(e.what()));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> start_install_printer_worker(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw) {
    return start_detached(install_printer_thread, std::move(sender), std::move(redraw));
}

std::expected<void, std::string> start_remove_printer_worker(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw) {
    return start_detached(remove_printer_thread, std::move(sender), std::move(redraw));
}

}  // namespace qb
