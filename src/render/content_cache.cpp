/*
 * Keeps drawn pixmaps in a list ordered by last use and counts their bytes against a limit. find()
 * moves a hit to the front, so store() can evict from the back.
 */
#include "render/content_cache.h"

namespace qb {

namespace {

// Uses the stride, so row padding counts too; adding and removing an entry must use this same
// measure.
std::uint64_t pixmap_bytes(const Pixmap& pm) { return std::uint64_t{pm.stride()} * pm.height(); }

}  // namespace

bool PageContentKey::matches(const PageContentKey& o) const {
    // Without the null test, two expired pictures would compare equal as null pointers.
    const auto mine = image.lock();
    return mine && mine == o.image.lock() && page_w == o.page_w && page_h == o.page_h &&
           scale == o.scale && graphics == o.graphics && width == o.width && height == o.height;
}

std::shared_ptr<const Pixmap> PageContentCache::find(const PageContentKey& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (!it->key.matches(key)) continue;
        entries_.splice(entries_.begin(), entries_, it);
        ++hits_;
        return entries_.front().content;
    }
    return nullptr;
}

void PageContentCache::store(PageContentKey key, std::shared_ptr<const Pixmap> content) {
    if (!content) return;
    const std::uint64_t size = pixmap_bytes(*content);
    // Refused up front, as it would otherwise push out every other entry and then itself.
    if (size > max_bytes_) return;
    entries_.push_front({std::move(key), std::move(content)});
    bytes_ += size;
    // Entries whose picture is gone go first, then the least recently used.
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->key.image.expired()) {
            bytes_ -= pixmap_bytes(*it->content);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    // With a limit of 100, storing 50 after 60 makes 110, so the 60 is dropped.
    while (bytes_ > max_bytes_ && !entries_.empty()) {
        bytes_ -= pixmap_bytes(*entries_.back().content);
        entries_.pop_back();
    }
}

void PageContentCache::clear() {
    entries_.clear();
    bytes_ = 0;
}

}  // namespace qb
