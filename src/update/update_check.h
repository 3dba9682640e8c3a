// The update check: reads the saved location, fetches the update information there and
// reports a newer version as UpdateAvailable, every other outcome (unless quiet) as an
// UpdateProgress text.
#pragma once

#include <memory>
#include <optional>

#include "model/worker_message.h"
#include "update/fetch.h"

namespace qb {

// The installer name used when the update information names none.
inline constexpr std::string_view kDefaultInstallerName = "quirebind-setup";

// The check's one message, or none when quiet and there is nothing to offer.
std::optional<WorkerMessage> check_for_update(bool quiet, const UpdateSettings& settings = {});

// The worker-thread body: check_for_update, then send its message and ask for a frame.
void update_check_thread(WorkerSender sender, std::shared_ptr<RedrawRequester> redraw, bool quiet,
                         UpdateSettings settings = {});

// The same body as run quietly at start-up.
void startup_update_check_thread(WorkerSender sender, std::shared_ptr<RedrawRequester> redraw);

// Starts update_check_thread on a thread of its own that nothing joins. An error text when
// the thread cannot be started.
std::expected<void, std::string> start_update_check(WorkerSender sender,
                                                    std::shared_ptr<RedrawRequester> redraw,
                                                    bool quiet);

}  // namespace qb
