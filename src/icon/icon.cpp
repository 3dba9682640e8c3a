/*
 * Draws the program icon at any square size from shapes laid out on a 256 by 256 grid. draw_icon
 * scales that grid to the requested size and paints from back to front, so the order of its calls
 * decides what covers what. Shapes that cannot be built are skipped, and only a failure to create
 * the pixmap is returned as an error. Small sizes get thicker lines and fewer details.
 */
#include "icon/icon.h"

#include <algorithm>
#include <cmath>

namespace qb {
namespace {

// Colours as 0xBBGGRR.
constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    // Red sits in the lowest byte: rgb(232, 128, 30) gives 0x1E80E8. paint_of takes the bytes
    // apart in the same order.
    return r | (g << 8) | (b << 16);
}

constexpr std::uint32_t kPaper = rgb(255, 255, 255);
constexpr std::uint32_t kOutline = rgb(120, 132, 156);
constexpr std::uint32_t kAccent = rgb(232, 128, 30);
constexpr std::uint32_t kBlue = rgb(52, 92, 170);
constexpr std::uint32_t kBody = rgb(46, 62, 98);
constexpr std::uint32_t kBand = rgb(72, 94, 140);
constexpr std::uint32_t kSlot = rgb(22, 30, 50);
constexpr std::uint32_t kMiniPage = rgb(236, 241, 250);
constexpr std::uint32_t kGrey = rgb(150, 160, 182);

// Fine detail blurs away below this size.
constexpr std::uint32_t kSmallBelow = 25;

Paint paint_of(std::uint32_t colour) {
    Paint p;
    p.color = Rgb{static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                  static_cast<std::uint8_t>(colour >> 16)};
    return p;
}

void fill(Pixmap& dst, const Transform& transform, const std::optional<Path>& path,
          std::uint32_t colour) {
    // A shape whose path cannot be built is left out; the rest of the icon still draws.
    if (path) fill_path(dst, *path, paint_of(colour), FillRule::Winding, transform);
}

}  // namespace

void fill_rect_rgb(Pixmap& dst, const Transform& transform, float x, float y, float w, float h,
                   std::uint32_t colour) {
    if (auto r = Rect::from_xywh(x, y, w, h)) fill_rect(dst, *r, paint_of(colour), transform);
}

// Returns nothing for a non-finite value, an empty size or a negative radius. The corners are
// quadratic curves with the rectangle's own corner as control point, so they only approximate
// circles.
std::optional<Path> rounded_rect_path(float x, float y, float w, float h, float radius) {
    for (float v : {x, y, w, h, radius}) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    if (!(w > 0) || !(h > 0) || radius < 0) return std::nullopt;
    // Limits the radius to half the shorter side so that opposite corners cannot overlap: 10 by 4
    // with radius 6 gets radius 2.
    const float r = std::min(h / 2, std::min(w / 2, radius));
    Path p;
    p.move_to(x + r, y)
        .line_to(x + w - r, y)
        .quad_to(x + w, y, x + w, y + r)
        .line_to(x + w, y + h - r)
        .quad_to(x + w, y + h, x + w - r, y + h)
        .line_to(x + r, y + h)
        .quad_to(x, y + h, x, y + h - r)
        .line_to(x, y + r)
        .quad_to(x, y, x + r, y)
        .close();
    return p;
}

// The outline is centred on the edge, so half of stroke_width lies outside the given rectangle.
void draw_icon_sheet(Pixmap& dst, const Transform& transform, float x, float y, float w, float h,
                     float stroke_width) {
    const auto path = rounded_rect_path(x, y, w, h, 6);
    if (!path) return;
    fill(dst, transform, path, kPaper);
    Stroke stroke;
    stroke.width = stroke_width;
    stroke.miter_limit = 4;
    stroke.cap = LineCap::Butt;
    stroke.join = LineJoin::Miter;
    stroke_path(dst, *path, paint_of(kOutline), stroke, transform);
}

std::expected<Pixmap, std::string> draw_icon(std::uint32_t size) {
    auto pixmap = Pixmap::create(size, size);
    if (!pixmap) return pixmap;
    Pixmap& pm = *pixmap;
    // At size 64 the scale is 0.25, so a grid length of 8 becomes 2 pixels.
    const float s = static_cast<float>(size) / 256.0f;
    const Transform t = Transform::scaling(s, s);
    const bool small = size < kSmallBelow;
    // At size 24 a width of 10 comes to about 0.94 pixels, where 6 would give only 0.56 and look
    // faint.
    const float stroke = small ? 10.0f : 6.0f;
    const float lamp = small ? 14.0f : 10.0f;

    draw_icon_sheet(pm, t, 92, 8, 112, 120, stroke);   // back sheet
    draw_icon_sheet(pm, t, 60, 22, 112, 120, stroke);  // front sheet
    if (!small) {
        fill_rect_rgb(pm, t, 76, 42, 80, 8, kAccent);
        fill_rect_rgb(pm, t, 76, 58, 80, 8, kBlue);
        fill_rect_rgb(pm, t, 76, 74, 52, 8, kBlue);
    }
    // Painted after the two sheets, so it hides their lower ends and they seem to stand in the
    // machine.
    fill(pm, t, rounded_rect_path(16, 104, 224, 100, 26), kBody);
    fill(pm, t, rounded_rect_path(16, 104, 224, 30, 14), kBand);
    // A circle around (206, 152); with a lamp of 10 it spans 196 to 216 across and 142 to 162
    // down.
    if (auto box = Rect::from_xywh(206 - lamp, 152 - lamp, 2 * lamp, 2 * lamp)) {
        fill(pm, t, Path::oval(*box), kAccent);
    }
    fill_rect_rgb(pm, t, 48, 178, 160, 14, kSlot);
    // Starts at 184, inside the slot's 178 to 192, so it covers the slot's lower part and appears
    // to come out of it.
    draw_icon_sheet(pm, t, 56, 184, 144, 68, stroke);  // the sheet coming out
    if (small) {
        fill_rect_rgb(pm, t, 126, 190, 6, 56, kOutline);  // fold between the two pages
        return pixmap;
    }
    // The two pages on the sheet; the right one has the accent heading.
    for (const auto& [x, heading] : {std::pair{66.0f, kBlue}, std::pair{134.0f, kAccent}}) {
        fill(pm, t, rounded_rect_path(x, 192, 56, 52, 3), kMiniPage);
        fill_rect_rgb(pm, t, x + 8, 200, 40, 7, heading);
        fill_rect_rgb(pm, t, x + 8, 214, 40, 5, kGrey);
        fill_rect_rgb(pm, t, x + 8, 226, 28, 5, kGrey);
    }
    return pixmap;
}

}  // namespace qb
