// The preview's textures of drawn sheet sides, keyed by side and pixel width, so that a
// steady frame draws from memory and only an edit or a new width draws again.
//
// The textures come from the uploader interface of ui/texture.h: the window's uploader puts
// them into OpenGL, tests count them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/placed_view.h"
#include "app/ui/texture.h"

namespace qb {

struct TextureKey {
    std::uint64_t side_index = 0;
    std::uint32_t width = 0;
    bool operator==(const TextureKey&) const = default;
};

struct TextureKeyHash {
    std::size_t operator()(const TextureKey& k) const {
        return std::hash<std::uint64_t>()(k.side_index * 0x9E3779B97F4A7C15ull ^ k.width);
    }
};

struct CachedTexture {
    std::uint64_t id = 0;
    std::vector<PlacedView> placed;
};

class TextureCache {
  public:
    // Above this many entries an insert evicts: stale entries first, then the least recently
    // used ones not used in the current frame.
    static constexpr std::size_t kSoftLimit = 64;

    std::shared_ptr<TextureUploader> uploader;  // none without a window

    // Starts a frame: entries used from now on count as used in this frame.
    void begin_frame() { ++frame_; }

    // The entry of `key` when it was drawn for `generation`; marks it used.
    std::optional<CachedTexture> find(const TextureKey& key, std::uint64_t generation);

    // Stores a new texture under `key`, freeing the one it replaces, then evicts.
    void store(const TextureKey& key, std::uint64_t generation, std::unique_ptr<GuiTexture> texture,
               std::vector<PlacedView> placed);

    std::size_t size() const { return entries_.size(); }
    bool contains(const TextureKey& key) const { return entries_.contains(key); }
    void clear() { entries_.clear(); }

  private:
    struct Entry {
        std::unique_ptr<GuiTexture> texture;
        std::vector<PlacedView> placed;
        std::uint64_t generation = 0;
        std::uint64_t last_used = 0;  // frame
    };
    void evict(std::uint64_t generation);

    std::unordered_map<TextureKey, Entry, TextureKeyHash> entries_;
    std::uint64_t frame_ = 0;
};

}  // namespace qb
