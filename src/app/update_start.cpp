#include "app/update_start.h"

namespace qb {

// The update download is not part of this build yet: say so instead of leaving the update
// bar busy for ever.
std::expected<void, std::string> start_update_worker(std::string, WorkerSender,
                                                     std::shared_ptr<RedrawRequester>) {
    return std::unexpected(std::string("Updating is not available yet."));
}

}  // namespace qb
