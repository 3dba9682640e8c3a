/*
 * Finds what lies under or closest to a screen point by linear searches over the placed pages of
 * drawn sides. Containment tests take the point back to side coordinates, while nearest-page tests
 * project each page to the screen and measure there, so that distances compare across views. Notes
 * need one more step, through the inverse of the page's placement into page points. Nothing is
 * kept between calls.
 */
#include "app/preview/hit_test.h"

#include <cmath>
#include <limits>

namespace qb {

// Inverse of to_side: with origin.x 100 and scale 2, a rectangle at x 10 of width 30 spans 120 to
// 180.
ScreenRect SheetView::to_screen(const SideRect& r) const {
    const float left = origin.x + r.x * scale;
    const float top = origin.y + r.y * scale;
    return {left, top, left + r.w * scale, top + r.h * scale};
}

bool side_rect_contains(const SideRect& r, Point q) {
    return r.x <= q.x && q.x <= r.x + r.w && r.y <= q.y && q.y <= r.y + r.h;
}

float distance_to_rect(const ScreenRect& r, Point p) {
    if (r.left > r.right || r.top > r.bottom) return std::numeric_limits<float>::infinity();
    // Each axis adds only its overshoot: for a rectangle from 0 to 10 both ways, the point (13,
    // 14) gives 3 and 4, so 5.
    const float dx = p.x < r.left ? r.left - p.x : (p.x > r.right ? p.x - r.right : 0.0f);
    const float dy = p.y < r.top ? r.top - p.y : (p.y > r.bottom ? p.y - r.bottom : 0.0f);
    return std::sqrt(dx * dx + dy * dy);
}

std::optional<Placed> cell_at_point(const SheetView& view, std::span<const Placed> placed,
                                    Point p) {
    const Point q = view.to_side(p);
    for (const Placed& pp : placed) {
        // Tests the cell, not the page inside it. On an edge shared by two cells the earlier one
        // wins.
        if (side_rect_contains(pp.cell_rect, q)) return pp;
    }
    return std::nullopt;
}

std::optional<Placed> nearest_cell(std::span<const Placed> placed, const SheetView& view, Point p) {
    const Placed* best = nullptr;
    float best_distance = 0;
    for (const Placed& pp : placed) {
        // The first page is taken whatever its distance, even an infinite one, so only an empty
        // list gives no result.
        const float d = distance_to_rect(view.to_screen(pp.page_rect), p);
        // Strictly smaller: of equal distances the earlier page wins.
        if (!best || d < best_distance) {
            best = &pp;
            best_distance = d;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

namespace {

Point to_page_points(const SheetView& view, const Placed& placed, Point p) {
    // A placement that cannot be inverted falls back to the identity, which returns the side point
    // unchanged.
    const Transform inverse = placed.to_sheet.inverted().value_or(Transform::identity());
    return inverse.map(view.to_side(p));
}

}  // namespace

Point screen_to_page(const SheetView& view, const Placed& placed, Point p) {
    return to_page_points(view, placed, p);
}

std::optional<std::uint32_t> note_at_point(const SheetView& view, std::span<const Job> jobs,
                                           const Placed& placed, Point p) {
    const Page* page = nullptr;
    for (const Job& job : jobs) {
        for (const Page& candidate : job.pages) {
            if (candidate.id == placed.page_id) {
                page = &candidate;
                break;
            }
        }
        if (page) break;
    }
    if (!page) return std::nullopt;
    const Point t = to_page_points(view, placed, p);
    // Going backwards lets the highest index win where notes overlap. The test comes before the
    // decrement, so the unsigned index stops at 0 and an empty list runs no pass.
    for (std::size_t i = page->notes.size(); i-- > 0;) {
        const Note& n = page->notes[i];
        const float dx = t.x - n.x;
        const float dy = t.y - n.y;
        // Turning the offset back by the note's angle allows a plain box test. For a note 100 wide
        // at 90 degrees, a point 40 below its centre gives u 40 and v 0, a hit.
        const float b = -n.angle * 0.017453292f;
        const float u = dx * std::cos(b) - dy * std::sin(b);
        const float v = dx * std::sin(b) + dy * std::cos(b);
        if (std::fabs(u) <= n.w / 2 + 3 && std::fabs(v) <= n.h / 2 + 3) {
            return static_cast<std::uint32_t>(i);
        }
    }
    return std::nullopt;
}

std::optional<ThumbnailHit> nearest_cell_in_thumbnails(std::span<const ThumbnailTile> tiles,
                                                       Point p) {
    std::optional<ThumbnailHit> best;
    float best_distance = 0;
    for (const ThumbnailTile& tile : tiles) {
        const SheetView view = tile.view();
        for (const Placed& pp : tile.placed) {
            const ScreenRect r = view.to_screen(pp.page_rect);
            const float d = distance_to_rect(r, p);
            if (!best || d < best_distance) {
                best = ThumbnailHit{pp.page_id, r};
                best_distance = d;
            }
        }
    }
    return best;
}

std::optional<Placed> cell_in_thumbnails(std::span<const ThumbnailTile> tiles, Point p) {
    for (const ThumbnailTile& tile : tiles) {
        if (!tile.rect.contains(p)) continue;
        // The first tile holding p decides: if p is in none of its cells, later tiles are not
        // tried.
        return cell_at_point(tile.view(), tile.placed, p);
    }
    return std::nullopt;
}

}  // namespace qb
