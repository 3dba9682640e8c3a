// Painting what a page shows into its page pixmap: pictures and rasterised PDF pages, the
// lines of text files, blank pages, generated letterheads and generated sample documents.
// Also the small drawing helpers that the tag and note painters share, and the cache of
// pictures prepared for drawing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "model/document.h"
#include "render/font.h"
#include "render/geometry.h"
#include "render/pixmap.h"
#include "render/text_sink.h"

namespace qb {

// The words that sample documents are written with.
extern const std::array<std::string_view, 48> kSampleWords;

// Paints `page`'s content into `pixmap` (the page's pixmap, opaque white) at `s` pixels per
// point. With `graphics` off, pictures that do not fill their page and the sample
// document's chart are left out. Text goes through `text`.
void draw_page_content(Pixmap& pixmap, const Page& page, float s, const RenderFonts& fonts,
                       bool graphics, TextSink& text = glyph_text());

// A picture page's content as draw_page_content paints it, with the page's top-left corner at
// (x, y) pixels of `pixmap`, which is white there.
void draw_picture_content_at(Pixmap& pixmap, const Page& page, float s, bool graphics, float x,
                             float y);

// Fills the rectangle (pixels; w and h raised to at least 0.01) in `color` at alpha / 255,
// anti-aliased, through `transform`. A rectangle the rasteriser refuses is not drawn.
void fill_rect_alpha(Pixmap& pixmap, float x, float y, float w, float h, Rgb color,
                     std::uint8_t alpha, const Transform& transform = Transform::identity());

// Strokes the rectangle's outline (pixels; w and h raised to at least 0.01), opaque,
// miter joins and butt caps; dashed: dashes of 4 × width and gaps of 3 × width from (x, y).
void stroke_rect(Pixmap& pixmap, float x, float y, float w, float h, Rgb color, float width,
                 bool dashed, const Transform& transform = Transform::identity());

// The picture as a premultiplied pixmap whose longer side is at most `max_side` pixels,
// shrunk with a triangle filter when needed; none when no pixmap of that size can be made.
std::optional<Pixmap> image_to_pixmap(const PageImage& image, std::uint32_t max_side);

// Bytes of the shrunk copy the cache below makes of `image`; 0 for a picture read in place.
std::uint64_t prepared_copy_bytes(const PageImage& image);

// Pictures prepared once for every later drawing at any scale: one that needs no shrinking
// is read in place, a larger one is shrunk once. Entries are keyed by the picture's serial
// number and hold the picture only weakly, so an entry goes once its picture is gone. Safe to
// use from several threads at once; a picture that two threads ask for at the same time is
// prepared once.
class ContentPixmapCache {
  public:
    static constexpr std::uint32_t kMaxSide = 2400;

    // The picture's pixmap; null when none can be made (nothing is stored then).
    std::shared_ptr<const Pixmap> get(const PageImageRef& image);
    // Entries whose picture is still alive (those of other pictures are dropped first).
    std::size_t size();

  private:
    struct Slot;
    struct Entry {
        std::weak_ptr<const PageImage> image;
        std::shared_ptr<Slot> slot;
    };
    void purge_locked();

    std::mutex mutex_;
    std::unordered_map<std::uint64_t, Entry> entries_;
};

// The process's picture cache, shared by every thread that draws pages.
std::shared_ptr<const Pixmap> content_pixmap_cache(const PageImageRef& image);

}  // namespace qb
