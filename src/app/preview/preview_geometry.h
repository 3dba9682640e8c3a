// The sheet preview's geometry as plain functions: the fitted scale, the pan limits, the
// texture sizes, the thumbnail grid, the drop side and the edge flip. The drawing code only
// calls these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/app.h"
#include "app/preview/hit_test.h"
#include "app/zoom_mode.h"

namespace qb {

inline constexpr float kSheetMargin = 48.0f;         // around the sheet, both axes in total
inline constexpr float kFaceLabelSpace = 14.0f;      // above the sheet, FitPage only
inline constexpr float kMinFitScale = 0.05f;         // px per point
inline constexpr float kPxPerPoint = 96.0f / 72.0f;  // at 100 %
inline constexpr float kPanSlack = 24.0f;
inline constexpr float kSheetDrop = 7.0f;  // the sheet's centre below the area's centre
inline constexpr float kShadowOffset = 4.0f;
inline constexpr float kThumbShadowOffset = 3.0f;
inline constexpr std::uint32_t kMinTextureWidth = 16;
inline constexpr std::uint32_t kMaxTextureSize = 6000;
inline constexpr float kDragThreshold = 6.0f;
inline constexpr float kEdgeZoneWidth = 50.0f;
inline constexpr double kEdgeFlipDelay = 0.7;
inline constexpr float kThumbLeft = 26.0f;
inline constexpr float kThumbColumn = 186.0f;
inline constexpr float kThumbRow = 200.0f;
inline constexpr float kThumbBox = 160.0f;
inline constexpr float kHintBarHeight = 26.0f;
inline constexpr float kAutoScrollZone = 30.0f;
inline constexpr float kAutoScrollStep = 8.0f;

// Px per point of the single-side view for an area of aw × ah px (the area less the margin)
// and a side of ws × hs points.
float view_scale(const ZoomMode& zoom, float aw, float ah, float ws, float hs);

// What the preview reports: the scale as a percentage of 100 %.
inline float zoom_percent(float scale) { return scale / kPxPerPoint * 100.0f; }

// The pan kept to where the sheet can be seen: centred on an axis where the sheet fits the
// area less the margin, else within its overhang plus the slack.
PanOffset limit_pan(PanOffset pan, float area_w, float area_h, float sheet_w, float sheet_h);

// Conversions to unsigned 32-bit with saturation (0 for NaN and negatives).
std::uint32_t round_to_u32(float v);     // halves away from zero
std::uint32_t truncate_to_u32(float v);  // toward zero

// The single-side texture width for a sheet sw px wide.
std::uint32_t single_texture_width(float sheet_w, float pixels_per_point);
// A thumbnail's texture width: no limits.
std::uint32_t thumbnail_texture_width(float picture_w, float pixels_per_point);

// The pixels per point a side texture of `width` is drawn at, lowered where needed so that
// neither side of the picture (rounded as the rasteriser rounds) exceeds `limit`.
float texture_scale(std::uint32_t width, float side_w, float side_h, std::uint32_t limit);

struct ThumbnailGrid {
    float top = 0;  // room for the hand tool's hint bar
    std::uint32_t columns = 1;
    std::uint32_t rows = 0;
    float content_height = 0;
    float max_scroll = 0;  // how far up the content can move
};

ThumbnailGrid thumbnail_grid(float area_w, float area_h, std::size_t side_count, bool hand_tool);

struct ThumbnailPlace {
    float box_top = 0;
    ScreenRect picture;
    float scale = 0;  // px per point
};

// Where side j's picture lies for an area whose top-left corner is (x0, y0).
ThumbnailPlace thumbnail_place(const ThumbnailGrid& grid, float x0, float y0, float pan_y,
                               std::size_t j, float side_w, float side_h);

// More than 6 px from the press.
bool beyond_drag_threshold(Point press, Point pos);

// A drop right of the target's centre goes after it.
inline bool drop_after(float x, const ScreenRect& target) { return x > target.center_x(); }

// The drop bar's x: `gap` px beside the target on the pointer's side.
inline float drop_bar_x(float x, const ScreenRect& target, float gap) {
    return drop_after(x, target) ? target.right + gap : target.left - gap;
}

struct EdgeZone {
    std::int32_t direction = 0;
    float band_left = 0;
    float band_right = 0;
};

// The zone the pointer holds a dragged page in, when it leads to another side.
std::optional<EdgeZone> edge_zone(float x, float x0, float x1, std::size_t current_side,
                                  std::size_t side_count);

// One frame of a page held in `zone` (none: outside both zones) at time `now`: starts or
// keeps the timer, and turns the side once the delay has passed. Returns whether it turned.
bool step_edge_flip(std::optional<EdgeFlip>& flip, std::size_t& current_side,
                    const std::optional<EdgeZone>& zone, double now);

// What the wheel does in the single-side view without a zoom gesture.
enum class WheelAction { None, Scroll, NextSide, PreviousSide };
WheelAction wheel_action(float dy, float sheet_h, float area_h_less_margin,
                         std::size_t current_side, std::size_t side_count);

}  // namespace qb
