// The sheet side rasteriser: one side of the imposition drawn at any scale with its pages,
// letterheads, notes, page tags, margin trimming, lightening, grayscale and borders, and
// where each page landed on it. The one drawing behind the preview, printing and export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "layout/imposition.h"
#include "model/document.h"
#include "model/layout_settings.h"
#include "model/letterhead.h"
#include "model/page_tag.h"
#include "model/placeholders.h"
#include "render/content_cache.h"
#include "render/font.h"
#include "render/geometry.h"
#include "render/pixmap.h"
#include "render/text_sink.h"

namespace qb {

// A rectangle in side points, as x, y, width and height.
struct RectPt {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    friend bool operator==(const RectPt&, const RectPt&) = default;
};

// Where one page landed on a side.
struct PlacedPage {
    RectPt cell_rect;
    RectPt page_rect;  // what the (trimmed) page fills, centred in the cell
    std::uint64_t page_id = 0;
    // From points of the page's own unrotated frame (raw w × h) to side points.
    Transform to_sheet;
};

struct SideImage {
    Pixmap pixmap;  // opaque, white where nothing was drawn
    std::vector<PlacedPage> placed;
};

// What the rasteriser needs besides the side. Borrows the settings, fonts, tag and
// letterhead from the application state for one drawing task.
struct RenderContext {
    RenderContext(const LayoutSettings& s, const RenderFonts& f) : settings(s), fonts(f) {}

    std::vector<std::string> job_names;
    const LayoutSettings& settings;
    const RenderFonts& fonts;
    const PageTag* page_tag = nullptr;
    const LetterheadDef* letterhead = nullptr;
    std::size_t side_count = 0;
    // Where text goes and where placeholders read the clock: the drawing sink and the
    // system's clock unless a caller puts its own.
    TextSink* text = nullptr;
    PlaceholderSources sources;
    // Where drawn picture pages are kept between drawings; none: drawn every time.
    PageContentCache* content_cache = nullptr;
};

// The context exactly as printing, export and the preview build it: the tag only when
// use_page_tag is on and its index is in the list, the letterhead likewise.
RenderContext make_render_context(const JobList& jobs, const LayoutSettings& settings,
                                  std::span<const PageTag> page_tags,
                                  std::span<const LetterheadDef> letterheads,
                                  const RenderFonts& fonts, std::size_t side_count);
// The same from the imposition's state: its jobs, settings, page tags and sides.
RenderContext make_render_context(const LayoutState& state,
                                  std::span<const LetterheadDef> letterheads,
                                  const RenderFonts& fonts);

// Draws `side` (position `side_index` in the side list) at `scale` pixels per point.
// None only when the side pixmap or a trimmed page pixmap cannot be created.
std::optional<SideImage> render_sheet(const JobList& jobs, const SheetSide& side,
                                      std::size_t side_index, float scale,
                                      const RenderContext& context);

// The pieces of the drawing that are worth checking on their own.

// Whether pages are trimmed of their margins, and the fixed trim's fraction of each side.
struct TrimRule {
    bool trim = false;
    float fraction = 0;
};
TrimRule trim_rule(const LayoutSettings& settings);

// About the most memory drawing one side at `scale` holds at once: the side, and for the page
// being drawn its pixmap, which trimming and enlarging make larger than its cell, with a
// second layer (letterhead, turned copy) or a cropped copy, and the scaled copy of a picture.
std::uint64_t side_drawing_bytes(const JobList& jobs, const SheetSide& side,
                                 const LayoutSettings& settings, float scale);

// Whether a page with this tag number gets the page tag (never in bypass).
bool page_tag_on_page(const PageTag& tag, std::int32_t tag_number);
// Whether the side at `side_index` gets the tag drawn over the whole side.
bool page_tag_on_side(const PageTag& tag, std::size_t side_index);

// Lightening toward white and grayscale, over every pixel, as the settings ask.
void adjust_colours(Pixmap& pixmap, const LayoutSettings& settings);
// Whether adjust_colours changes anything under these settings.
bool changes_colours(const LayoutSettings& settings);

// The crop box of the smart trim (right and bottom exclusive), none for no crop.
struct CropBox {
    std::uint32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const CropBox&, const CropBox&) = default;
};
std::optional<CropBox> smart_crop(const Pixmap& pixmap, float page_scale);

}  // namespace qb
