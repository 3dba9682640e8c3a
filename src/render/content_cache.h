// Drawn page contents kept between drawings of the same side, so that moving a note redraws
// that page's notes over its kept content instead of drawing the picture again. Only pictures
// and rasterised PDF pages without a letterhead are kept: they are the costly ones, and their
// drawing reads nothing but what the key holds.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "model/document.h"
#include "render/pixmap.h"

namespace qb {

// Everything the content drawing of a picture page reads. The picture is held weakly: a kept
// entry never keeps a picture alive, and one whose picture is gone matches nothing.
struct PageContentKey {
    std::weak_ptr<const PageImage> image;
    float page_w = 0;
    float page_h = 0;
    float scale = 0;  // pixels per point
    bool graphics = true;
    std::uint32_t width = 0;  // of the page pixmap
    std::uint32_t height = 0;

    bool matches(const PageContentKey& other) const;
};

// For one thread at a time (the preview's); holds at most `max_bytes` of pixmaps, dropping
// the least recently used ones first.
class PageContentCache {
  public:
    explicit PageContentCache(std::uint64_t max_bytes) : max_bytes_(max_bytes) {}

    // The kept content for `key`, or null.
    std::shared_ptr<const Pixmap> find(const PageContentKey& key);
    // Keeps `content` (a pixmap of the key's size) under `key`.
    void store(PageContentKey key, std::shared_ptr<const Pixmap> content);

    std::uint64_t hits() const { return hits_; }
    std::uint64_t bytes() const { return bytes_; }
    void clear();

  private:
    struct Entry {
        PageContentKey key;
        std::shared_ptr<const Pixmap> content;
    };
    std::list<Entry> entries_;  // most recently used first
    std::uint64_t max_bytes_;
    std::uint64_t bytes_ = 0;
    std::uint64_t hits_ = 0;
};

}  // namespace qb
