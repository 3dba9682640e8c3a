#include "spool/printer_setup.h"

namespace qb {

// The printer setup is not part of this build yet: say so instead of leaving the printer
// bar busy for ever.
std::expected<void, std::string> start_install_printer_thread(WorkerSender,
                                                              std::shared_ptr<RedrawRequester>) {
    return std::unexpected(std::string("Installing the Quirebind printer is not available yet."));
}

}  // namespace qb
