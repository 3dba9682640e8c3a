// The program icon, drawn in code: two sheets going into a printer, and one sheet with two
// small pages coming out. It is laid out on a grid of 256 × 256 units and drawn afresh at
// every pixel size; below 25 pixels a plainer variant leaves out the fine detail.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "render/draw.h"
#include "render/geometry.h"
#include "render/pixmap.h"

namespace qb {

// The icon at size × size pixels (size at least 1), premultiplied, transparent where nothing
// is drawn. An error text only when the pixmap cannot be made.
std::expected<Pixmap, std::string> draw_icon(std::uint32_t size);

// Fills the rectangle through `transform` with an opaque colour given as 0xBBGGRR (red in the
// lowest byte). A rectangle without a positive, finite width and height draws nothing.
void fill_rect_rgb(Pixmap& dst, const Transform& transform, float x, float y, float w, float h,
                   std::uint32_t colour);

// The closed outline of a rectangle whose corners are quadratic curves with the rectangle's
// corner as control point; the radius is reduced to half the shorter side. None unless every
// value is finite, the sides are positive and the radius is not negative.
std::optional<Path> rounded_rect_path(float x, float y, float w, float h, float radius);

// One sheet of paper: a rounded rectangle (radius 6) in white with an outline `stroke_width`
// wide.
void draw_icon_sheet(Pixmap& dst, const Transform& transform, float x, float y, float w, float h,
                     float stroke_width);

}  // namespace qb
