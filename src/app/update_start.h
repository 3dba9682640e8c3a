// What "Update now", "Check for updates now" and "Save location" do to the state; the
// starters of their workers: app/update_workers.h.
#pragma once

#include "app/update_workers.h"

namespace qb {

struct App;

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
