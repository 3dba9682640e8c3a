/*
 * Both hooks ignore their arguments and return an error text at once, so no worker starts, nothing
 * is stored and no message is sent.
 */
#include "app/update_hooks.h"

namespace qb {

std::expected<void, std::string> save_update_location_hook(std::string_view) {
    return std::unexpected(std::string("Storing the update location is not available yet."));
}

std::expected<void, std::string> start_update_check_hook(WorkerSender,
                                                         std::shared_ptr<RedrawRequester>, bool) {
    return std::unexpected(std::string("Checking for updates is not available yet."));
}

}  // namespace qb
