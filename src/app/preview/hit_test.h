// Hit tests of the sheet preview: from a screen point to the cell, the nearest page, the
// point on a page or the note under it, over the placed pages of a drawn side.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/placed_view.h"
#include "model/document.h"
#include "render/geometry.h"

namespace qb {

using Placed = PlacedView;

// A rectangle on the screen in the toolkit's logical pixels.
struct ScreenRect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    float center_x() const { return (left + right) * 0.5f; }
    float center_y() const { return (top + bottom) * 0.5f; }
    bool contains(Point p) const {
        return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom;
    }
};

// The single-side view: a side point q lies on the screen at origin + q × scale.
struct SheetView {
    Point origin;
    float scale = 1;
    Point to_side(Point p) const { return {(p.x - origin.x) / scale, (p.y - origin.y) / scale}; }
    ScreenRect to_screen(const SideRect& r) const;
};

// One thumbnail drawn in this frame; a side point q lies at rect's top-left + q × scale.
struct ThumbnailTile {
    ScreenRect rect;
    std::size_t side_index = 0;
    float scale = 1;
    std::vector<Placed> placed;
    SheetView view() const { return {{rect.left, rect.top}, scale}; }
};

// Edges included.
bool side_rect_contains(const SideRect& r, Point q);

// Infinite for an inverted rectangle, 0 inside.
float distance_to_rect(const ScreenRect& r, Point p);

std::optional<Placed> cell_at_point(const SheetView& view, std::span<const Placed> placed, Point p);
std::optional<Placed> nearest_cell(std::span<const Placed> placed, const SheetView& view, Point p);
// In page points of the unrotated page.
Point screen_to_page(const SheetView& view, const Placed& placed, Point p);
// The topmost note within 3 points of p.
std::optional<std::uint32_t> note_at_point(const SheetView& view, std::span<const Job> jobs,
                                           const Placed& placed, Point p);

struct ThumbnailHit {
    std::uint64_t page_id = 0;
    ScreenRect rect;  // the page on the screen
};
std::optional<ThumbnailHit> nearest_cell_in_thumbnails(std::span<const ThumbnailTile> tiles,
                                                       Point p);

// The page whose cell holds p in the first tile that contains p.
std::optional<Placed> cell_in_thumbnails(std::span<const ThumbnailTile> tiles, Point p);

}  // namespace qb
