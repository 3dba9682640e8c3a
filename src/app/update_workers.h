// The starters of the update's worker threads, as the application state holds them (tests
// put stand-ins there); what the update commands do with them: app/update_start.h.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "model/worker_message.h"

namespace qb {

// Starts the download worker for the installer location; an error text when none could be
// started (then no message follows).
using UpdateDownloadStarter = std::function<std::expected<void, std::string>(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw, std::string installer)>;

// Starts the update check's worker (update_check_thread on a thread of its own); an error
// text when none could be started (then no message follows).
using UpdateCheckStarter = std::function<std::expected<void, std::string>(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw, bool quiet)>;

// The program's own starter: the download, signature check and installer start.
std::expected<void, std::string> start_update_download_worker(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw, std::string installer);

}  // namespace qb
