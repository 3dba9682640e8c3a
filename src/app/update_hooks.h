// Where the Settings window hands over to the update pieces: storing the update location and
// starting the check on a worker thread, which reports every outcome as worker messages. The
// hooks let tests put their own in place.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "model/worker_message.h"

namespace qb {

// The program's version, as the Settings and About windows show it.
inline constexpr std::string_view kProgramVersion = "0.3.2";

// Stores the update location; an error text when it could not be stored.
using UpdateLocationSaver = std::function<std::expected<void, std::string>(std::string_view)>;

// Starts the check; an error text when no worker could be started (then no message follows).
using UpdateCheckStarter = std::function<std::expected<void, std::string>(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw, bool quiet)>;

// The program's own: not available in this build yet.
std::expected<void, std::string> save_update_location_hook(std::string_view location);
std::expected<void, std::string> start_update_check_hook(WorkerSender sender,
                                                         std::shared_ptr<RedrawRequester> redraw,
                                                         bool quiet);

}  // namespace qb
