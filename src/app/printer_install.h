// Where the command that installs the program's own printer hands over to the printer setup
// (spool/printer_setup.h): the starter of its worker thread, which reports the outcome as a
// PrinterSetupResult message. The hook lets tests put their own starter in its place.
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

// The program's own starters: the printer setup's worker threads, the installation and the
// removal that the Settings window offers.
std::expected<void, std::string> start_install_printer_worker(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw);
std::expected<void, std::string> start_remove_printer_worker(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw);

}  // namespace qb
