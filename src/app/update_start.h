// Where "Update now" hands over to the update download: starting its worker thread, which
// downloads and starts the installer and reports as UpdateProgress messages.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "model/worker_message.h"

namespace qb {

// Starts the worker for the installer at `installer`; an error text when none could be
// started (then no message follows).
using UpdateStarter = std::function<std::expected<void, std::string>(
    std::string installer, WorkerSender sender, std::shared_ptr<RedrawRequester> redraw)>;

// The program's own starter.
std::expected<void, std::string> start_update_worker(std::string installer, WorkerSender sender,
                                                     std::shared_ptr<RedrawRequester> redraw);

}  // namespace qb
