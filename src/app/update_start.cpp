/*
 * Carries out the update commands on the application state: the download and the requested check
 * go through the starters held in App, which get its message sender and redraw requester. An empty
 * starter counts as a failed start. Only a start that fails is handled here, as status text.
 */
#include "app/update_start.h"

#include <utility>

#include "app/app.h"
#include "update/location.h"
#include "update/update_check.h"

namespace qb {

void start_update_now(App& app) {
    if (!app.update_info) return;
    app.update_running = true;
    std::expected<void, std::string> started =
        app.update_download_starter
            ? app.update_download_starter(app.worker_tx, app.redraw, app.update_info->installer)
            : std::unexpected(std::string("The update failed: updates are not available."));
    if (!started) {
        // No worker, so no failure text will come to end the running state.
        app.update_running = false;
        app.status = std::move(started.error());
    }
}

void save_update_location_command(App& app) {
    auto saved = save_update_location(app.update_location);
    app.status = saved ? std::string("Update location saved") : std::move(saved.error());
}

void check_for_updates_now(App& app) {
    (void)save_update_location(app.update_location);
    // Set before the start, so that an error text from a failed start replaces it.
    app.status = "Checking for updates\u2026";
    std::expected<void, std::string> started =
        app.update_check_starter
            ? app.update_check_starter(app.worker_tx, app.redraw, false)
            : std::unexpected(std::string("Could not check for updates: not available."));
    if (!started) app.status = std::move(started.error());
}

// A failed start is dropped, leaving the status as it was.
void start_quiet_update_check(App& app) {
    (void)start_update_check(app.worker_tx, app.redraw, true);
}

}  // namespace qb
