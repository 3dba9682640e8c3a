/*
 * Passes its arguments on to start_update_download, moving them since it owns its copies, and
 * returns that result unchanged.
 */
#include "app/update_workers.h"

#include <utility>

#include "update/update_download.h"

namespace qb {

std::expected<void, std::string> start_update_download_worker(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw, std::string installer) {
    return start_update_download(std::move(sender), std::move(redraw), std::move(installer));
}

}  // namespace qb
