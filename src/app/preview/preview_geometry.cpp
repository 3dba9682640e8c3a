/*
 * Does the preview's arithmetic: scale and pan of a single side, texture sizes, the thumbnail
 * grid, and the choice between scrolling and changing sides. The functions keep no state; what
 * lasts, such as a running edge flip and the current side, is passed in by the caller. Float
 * inputs may be NaN or out of range, so several comparisons are written to send such values to a
 * defined result.
 */
#include "app/preview/preview_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qb {

namespace {

// min that takes the first operand when the second is NaN.
float min_first(float a, float b) { return std::isnan(b) ? a : std::min(a, b); }
// NaN fails the comparison and so yields the floor, which std::max would not ensure.
float max_floor(float v, float floor) { return v >= floor ? v : floor; }

}  // namespace

float view_scale(const ZoomMode& zoom, float aw, float ah, float ws, float hs) {
    switch (zoom.kind) {
        case ZoomMode::Kind::FitPage:
            // The smaller ratio makes both directions fit: 1.2 across and 0.9 down give 0.9. The
            // label's space is taken from the height only.
            return max_floor(min_first(aw / ws, (ah - kFaceLabelSpace) / hs), kMinFitScale);
        case ZoomMode::Kind::FitWidth:
            return max_floor(aw / ws, kMinFitScale);
        case ZoomMode::Kind::Percent:
            return zoom.percent / 100.0f * kPxPerPoint;
    }
    return kMinFitScale;
}

PanOffset limit_pan(PanOffset pan, float area_w, float area_h, float sheet_w, float sheet_h) {
    // A sheet that fits is centred, whatever pan was stored.
    if (area_w - kSheetMargin >= sheet_w) pan.x = 0;
    if (area_h - kSheetMargin >= sheet_h) pan.y = 0;
    // A sheet 1000 wide in an area of 600 may move 200 plus the slack either way. The lower bound
    // of 0 keeps the clamp range from inverting.
    const float lx = std::max((sheet_w - area_w) * 0.5f + kPanSlack, 0.0f);
    const float ly = std::max((sheet_h - area_h) * 0.5f + kPanSlack, 0.0f);
    pan.x = std::clamp(pan.x, -lx, lx);
    pan.y = std::clamp(pan.y, -ly, ly);
    return pan;
}

std::uint32_t round_to_u32(float v) {
    // Written as a negation so that NaN gives 0 too.
    if (!(v > 0)) return 0;
    const float r = std::round(v);
    // As a float this constant is 2^32, so values the cast cannot hold are caught before it.
    if (r >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(r);
}

std::uint32_t truncate_to_u32(float v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

std::uint32_t single_texture_width(float sheet_w, float pixels_per_point) {
    return std::clamp(round_to_u32(sheet_w * pixels_per_point), kMinTextureWidth, kMaxTextureSize);
}

std::uint32_t thumbnail_texture_width(float picture_w, float pixels_per_point) {
    // Rounds down, 150.7 to 150, and sets no minimum, unlike the single view's width.
    return truncate_to_u32(picture_w * pixels_per_point);
}

float texture_scale(std::uint32_t width, float side_w, float side_h, std::uint32_t limit) {
    float s = static_cast<float>(width) / side_w;
    const auto fits = [&](float scale) {
        return round_to_u32(scale * side_w) <= limit && round_to_u32(scale * side_h) <= limit;
    };
    if (!std::isfinite(s) || fits(s)) return s;
    // The tighter side decides: width 4000 for a side of 500 by 1000 with limit 4096 gives 8, too
    // tall, so 4.096 is used. Should rounding still overshoot, the loop goes down one float at a
    // time.
    s = std::min(static_cast<float>(limit) / side_w, static_cast<float>(limit) / side_h);
    while (s > 0 && !fits(s)) s = std::nextafter(s, 0.0f);
    return s;
}

ThumbnailGrid thumbnail_grid(float area_w, float area_h, std::size_t side_count, bool hand_tool) {
    ThumbnailGrid g;
    g.top = hand_tool ? kHintBarHeight : 0.0f;
    const float columns = std::floor((area_w - kThumbLeft) / kThumbColumn);
    // At least one column keeps the divisions by it valid, and the upper cap keeps the conversion
    // in range.
    g.columns = columns >= 1 ? static_cast<std::uint32_t>(std::min(columns, 1e6f)) : 1;
    // Division rounded up: 7 sides in 3 columns need 3 rows.
    g.rows = static_cast<std::uint32_t>((side_count + g.columns - 1) / g.columns);
    g.content_height = g.top + static_cast<float>(g.rows) * kThumbRow + kThumbLeft;
    g.max_scroll = std::max(g.content_height - area_h, 0.0f);
    return g;
}

ThumbnailPlace thumbnail_place(const ThumbnailGrid& grid, float x0, float y0, float pan_y,
                               std::size_t j, float side_w, float side_h) {
    // Filled row by row: with 3 columns, j 7 lands in column 1 of row 2.
    const float column = static_cast<float>(j % grid.columns);
    const float row = static_cast<float>(j / grid.columns);
    ThumbnailPlace p;
    // The longer side fills the box: 600 by 800 becomes three quarters as wide as the box.
    p.scale = kThumbBox / (std::isnan(side_h) ? side_w : std::max(side_w, side_h));
    p.box_top = y0 + pan_y + grid.top + kThumbLeft + row * kThumbRow;
    const float cx = x0 + kThumbLeft + column * kThumbColumn + kThumbBox / 2;
    const float cy = p.box_top + kThumbBox / 2;
    const float w = side_w * p.scale;
    const float h = side_h * p.scale;
    p.picture = {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
    return p;
}

bool beyond_drag_threshold(Point press, Point pos) {
    const float dx = pos.x - press.x;
    const float dy = pos.y - press.y;
    return std::sqrt(dx * dx + dy * dy) > kDragThreshold;
}

std::optional<EdgeZone> edge_zone(float x, float x0, float x1, std::size_t current_side,
                                  std::size_t side_count) {
    // A zone exists only if there is a side to turn to; step_edge_flip relies on this when it
    // steps the index unchecked.
    if (x < x0 + kEdgeZoneWidth && current_side > 0) {
        return EdgeZone{-1, x0, x0 + kEdgeZoneWidth};
    }
    if (x > x1 - kEdgeZoneWidth && current_side + 1 < side_count) {
        return EdgeZone{+1, x1 - kEdgeZoneWidth, x1};
    }
    return std::nullopt;
}

bool step_edge_flip(std::optional<EdgeFlip>& flip, std::size_t& current_side,
                    const std::optional<EdgeZone>& zone, double now) {
    if (!zone) {
        flip.reset();
        return false;
    }
    if (flip && flip->direction == zone->direction) {
        if (now - flip->start > kEdgeFlipDelay) {
            current_side = zone->direction < 0 ? current_side - 1 : current_side + 1;
            // Restarting the clock makes a pointer held in the zone flip again after each further
            // delay.
            flip->start = now;
            return true;
        }
        return false;
    }
    // Entering a zone, or changing to the opposite one, starts a new wait.
    flip = EdgeFlip{zone->direction, now};
    return false;
}

WheelAction wheel_action(float dy, float sheet_h, float area_h_less_margin,
                         std::size_t current_side, std::size_t side_count) {
    if (dy == 0) return WheelAction::None;
    // A sheet taller than its room keeps the wheel for scrolling; only one that fits lets it
    // change sides.
    if (sheet_h > area_h_less_margin) return WheelAction::Scroll;
    if (dy < 0 && current_side + 1 < side_count) return WheelAction::NextSide;
    if (dy > 0 && current_side > 0) return WheelAction::PreviousSide;
    return WheelAction::None;
}

}  // namespace qb
