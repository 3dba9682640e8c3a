// The printer setup: installing the program's own printer on a worker thread, which reports
// the outcome as one PrinterSetupResult message and asks for a redraw.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "model/worker_message.h"

namespace qb {

// Starts the installation's worker thread with its own clones of the channel's sending end
// and the redraw request; an error text when none could be started (then no message follows).
std::expected<void, std::string> start_install_printer_thread(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw);

}  // namespace qb
