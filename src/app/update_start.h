// Where the application hands over to the update pieces: the starter of the download worker
// (tests put a stand-in into the state), and what "Update now", "Check for updates now" and
// "Save location" do to the state.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "model/worker_message.h"
#include "update/update_check.h"

namespace qb {

struct App;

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

// "Update now": marks the update as running and starts the download of the offered
// installer. Nothing without an offer.
void start_update_now(App& app);

// "Save location": stores `update_location`; the status says how it went.
void save_update_location_command(App& app);

// "Check for updates now": stores `update_location` (a failure does not stop the check),
// then checks in the background and reports every outcome.
void check_for_updates_now(App& app);

// The quiet check at start-up, reporting only a newer version.
void start_quiet_update_check(App& app);

}  // namespace qb
