// Where the commands that install and remove the program's own printer hand over to the
// printer setup: starting its worker thread, which reports the outcome as a PrinterSetupResult
// message.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "model/worker_message.h"

namespace qb {

// Starts the worker; an error text when none could be started (then no message follows).
using PrinterInstallStarter = std::function<std::expected<void, std::string>(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw)>;

// The program's own starters: the installation, and the removal that the Settings window
// offers. Each runs on a thread of its own, which is never joined.
std::expected<void, std::string> start_install_printer_worker(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw);
std::expected<void, std::string> start_remove_printer_worker(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw);

}  // namespace qb
