#include "app/texture_cache.h"

#include <algorithm>

namespace qb {

std::optional<CachedTexture> TextureCache::find(const TextureKey& key, std::uint64_t generation) {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.generation != generation) return std::nullopt;
    it->second.last_used = frame_;
    return CachedTexture{it->second.texture ? it->second.texture->id() : 0, it->second.placed};
}

void TextureCache::store(const TextureKey& key, std::uint64_t generation,
                         std::unique_ptr<GuiTexture> texture, std::vector<PlacedView> placed) {
    Entry& e = entries_[key];
    e.texture = std::move(texture);  // the old texture of the key is freed here
    e.placed = std::move(placed);
    e.generation = generation;
    e.last_used = frame_;
    if (entries_.size() > kSoftLimit) evict(generation);
}

void TextureCache::evict(std::uint64_t generation) {
    std::erase_if(entries_, [&](const auto& kv) { return kv.second.generation != generation; });
    if (entries_.size() <= kSoftLimit) return;
    // Still too many: every width a resize or a zoom went through stays in the current
    // generation, so drop the least recently used ones that this frame does not draw.
    std::vector<std::pair<std::uint64_t, TextureKey>> old;
    for (const auto& [key, e] : entries_) {
        if (e.last_used != frame_) old.emplace_back(e.last_used, key);
    }
    std::sort(old.begin(), old.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second.side_index != b.second.side_index)
            return a.second.side_index < b.second.side_index;
        return a.second.width < b.second.width;
    });
    for (const auto& [used, key] : old) {
        if (entries_.size() <= kSoftLimit) break;
        entries_.erase(key);
    }
}

}  // namespace qb
