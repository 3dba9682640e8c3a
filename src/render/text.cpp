/*
 * Measures text and blends it into pixmaps glyph by glyph. draw_text walks the characters with a
 * pen, gives each outline a whole-pixel box and passes it to draw_glyph, which clips the box to
 * the pixmap, accumulates coverage band by band and mixes the colour in. draw_text_rotated draws
 * the straight text into a temporary pixmap through the same path and then places that pixmap
 * turned. Measuring and drawing share font_scale and the same kerning and advance steps, so a
 * change to one must be made in the other.
 */
#include "render/text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "base/utf8.h"
#include "render/coverage.h"

namespace qb {

namespace {

// Coverage is rasterised in bands of at most this many cells, so a huge glyph costs no more
// memory than a small one.
constexpr std::int64_t kBandCells = std::int64_t{1} << 18;

// Truncation toward zero, saturating, NaN as 0.
std::int32_t to_i32(float v) {
    // NaN fails both comparisons below, and casting it or an out-of-range float to an integer is
    // undefined, so these cases are settled before the cast.
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// A count of cells from a float extent: negative and NaN give 0.
std::int64_t cell_count(float v) {
    if (!(v > 0)) return 0;
    // The cap of 2^40 keeps the cast defined and leaves room for 64-bit sums with the box
    // position.
    if (v >= 1099511627776.0f) return std::int64_t{1} << 40;
    return static_cast<std::int64_t>(v);
}

// A float converted to an unsigned 32-bit size: truncated, 0 for negative values and NaN,
// saturated above.
std::uint32_t to_u32(float v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

std::uint8_t mix(std::uint8_t dst, float src, float c) {
    // The clamped value is truncated, not rounded: black over 255 at c 0.5 gives 127.5, stored as
    // 127.
    const float v = static_cast<float>(dst) * (1.0f - c) + src * c;
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

}  // namespace

float font_scale(const Font& font, float size) {
    // An ascent of 800 and a descent of -200 at size 12 give 12 / 1000 = 0.012 per font unit.
    return size / static_cast<float>(font.ascent() - font.descent());
}

float text_width(const Font& font, float size, std::string_view text) {
    if (text.empty()) return 0;
    const float k = font_scale(font, size);
    // Summed in the order draw_text moves its pen, so the two agree to the last bit.
    float width = 0;
    bool first = true;
    std::uint32_t prev = 0;
    for_each_char(text, [&](char32_t c) {
        const std::uint32_t g = font.glyph_index(c);
        // Kerning belongs to a pair of glyphs, so the first character has none.
        if (!first) width += font.kerning(prev, g) * k;
        width += font.advance(g) * k;
        prev = g;
        first = false;
    });
    return width;
}

float draw_text(Pixmap& pixmap, const Font& font, float size, std::string_view text, float x,
                float y, Rgb color, float opacity) {
    if (text.empty()) return x;
    const float k = font_scale(font, size);
    float pen = x;
    const float ty = std::trunc(y);
    const float fy = y - ty;
    bool first = true;
    std::uint32_t prev = 0;
    for_each_char(text, [&](char32_t c) {
        const std::uint32_t g = font.glyph_index(c);
        if (!first) pen += font.kerning(prev, g) * k;
        // A glyph without an outline draws nothing, but the pen still moves on by its advance.
        if (const GlyphOutline* o = font.outline(g)) {
            const float tx = std::trunc(pen);
            const float fx = pen - tx;
            OutlinedGlyph glyph;
            glyph.outline = o;
            // The box is rounded outward from the fraction of the pen position and then shifted by
            // whole pixels: pen 10.25 and a scaled left edge of 0.5 give floor(0.75) + 10 = 10.
            glyph.left = std::floor(o->x_min * k + fx) + tx;
            glyph.right = std::ceil(o->x_max * k + fx) + tx;
            // Font units grow upward and pixel rows downward, so y_max gives the top.
            glyph.top = std::floor(fy - o->y_max * k) + ty;
            glyph.bottom = std::ceil(fy - o->y_min * k) + ty;
            glyph.scale = k;
            glyph.pen_x = pen;
            glyph.baseline_y = y;
            draw_glyph(glyph, pixmap, color, opacity);
        }
        pen += font.advance(g) * k;
        prev = g;
        first = false;
    });
    return pen;
}

void draw_glyph(const OutlinedGlyph& glyph, Pixmap& pixmap, Rgb color, float opacity) {
    if (!glyph.outline) return;
    for (float v : {glyph.left, glyph.top, glyph.right, glyph.bottom, glyph.scale}) {
        if (!std::isfinite(v)) return;
    }
    const std::int64_t w = cell_count(glyph.right - glyph.left);
    const std::int64_t h = cell_count(glyph.bottom - glyph.top);
    if (w == 0 || h == 0) return;
    // Held in 64 bits so that negating the smallest 32-bit value below cannot overflow.
    const std::int64_t left = to_i32(glyph.left);
    const std::int64_t top = to_i32(glyph.top);
    // The part of the box on the pixmap; a glyph wholly off it costs nothing.
    CoverageAccumulator::Window win;
    // The window is in box coordinates: for a box starting at pixel -3 it begins at column 3.
    win.x0 = std::max<std::int64_t>(0, -left);
    win.x1 = std::min<std::int64_t>(w, std::int64_t{pixmap.width()} - left);
    win.y0 = std::max<std::int64_t>(0, -top);
    win.y1 = std::min<std::int64_t>(h, std::int64_t{pixmap.height()} - top);
    if (win.x0 >= win.x1 || win.y0 >= win.y1) return;

    const float k = glyph.scale;
    const float dx = glyph.pen_x - glyph.left;
    const float dy = glyph.baseline_y - glyph.top;
    auto map = [&](Point p) { return Point{p.x * k + dx, dy - p.y * k}; };

    const std::int64_t win_w = win.x1 - win.x0;
    // At least one row, so the loop advances even when a single row exceeds the limit; a window
    // 1000 cells wide gets bands of 262 rows.
    const std::int64_t band_rows = std::max<std::int64_t>(1, kBandCells / win_w);
    try {
        CoverageAccumulator acc(w, h,
                                {win.x0, win.y0, win.x1, std::min(win.y1, win.y0 + band_rows)});
        for (std::int64_t y0 = win.y0; y0 < win.y1; y0 += band_rows) {
            const std::int64_t y1 = std::min(win.y1, y0 + band_rows);
            // Each band feeds the whole outline in again, trading time for a bounded buffer.
            acc.reset({win.x0, y0, win.x1, y1});
            for (const GlyphCurve& cv : glyph.outline->curves) {
                switch (cv.count) {
                    case 2:
                        acc.line(map(cv.p[0]), map(cv.p[1]));
                        break;
                    case 3:
                        acc.quad(map(cv.p[0]), map(cv.p[1]), map(cv.p[2]));
                        break;
                    default:
                        acc.cubic(map(cv.p[0]), map(cv.p[1]), map(cv.p[2]), map(cv.p[3]));
                        break;
                }
            }
            // The running sum of the cells is the signed coverage of each pixel.
            const auto cells = acc.cells();
            float sum = 0;
            std::size_t i = 0;
            for (std::int64_t row = y0; row < y1; ++row) {
                const auto py = static_cast<std::uint32_t>(top + row);
                for (std::int64_t col = win.x0; col < win.x1; ++col, ++i) {
                    // The sum carries on from row to row within a band. Its sign follows the
                    // direction of the outline, hence the absolute value.
                    sum += cells[i];
                    // min(max(a · opacity, 0), 1), NaN counting as 0.
                    float c = std::fabs(sum) * opacity;
                    if (!(c > 0)) continue;
                    if (c > 1) c = 1;
                    const auto px = static_cast<std::uint32_t>(left + col);
                    const Rgba8 p = pixmap.pixel(px, py);
                    // Over an empty pixel this stores colour × c with alpha 255 × c, so the colour
                    // is already scaled by its alpha.
                    pixmap.set_pixel(px, py,
                                     {mix(p.r, color.r, c), mix(p.g, color.g, c),
                                      mix(p.b, color.b, c), mix(p.a, 255.0f, c)});
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // Out of memory for one band: the glyph is left out.
    }
}

void draw_text_rotated(Pixmap& pixmap, const Font& font, float size, std::string_view text,
                       float cx, float cy, float angle, Rgb color, float opacity) {
    // The negated comparison refuses a NaN size as well.
    if (text.empty() || !(size >= 1)) return;
    const float tw = text_width(font, size, text);
    const float k = font_scale(font, size);
    const float ascent = static_cast<float>(font.ascent());
    const float descent = static_cast<float>(font.descent());
    if (std::fabs(angle) < 0.01f) {
        // Puts the middle of the ascent-to-descent span on cy: with ascent 800, descent -200 and
        // size 10 the baseline is 3 below cy, so the span runs from cy - 5 to cy + 5.
        draw_text(pixmap, font, size, text, cx - tw * 0.5f,
                  cy + static_cast<float>(font.ascent() + font.descent()) * k * 0.5f, color,
                  opacity);
        return;
    }
    const float wf = std::ceil(tw) + 4.0f;
    const float hf = std::ceil(ascent * k - descent * k) + 4.0f;
    const std::uint32_t tmp_w = to_u32(wf), tmp_h = to_u32(hf);
    // Takes the text's frame to the pixmap: the box centre goes to the origin, is turned there and
    // then moved to (cx, cy).
    const Transform place =
        Transform::translation(-0.5f * wf, -0.5f * hf).then_rotate(angle).then_translate(cx, cy);
    const auto back = place.inverted();
    if (!back || tmp_w == 0 || tmp_h == 0) return;
    // Only the part of the turned text that can land on the pixmap is rasterised: the
    // pixmap's corners taken back into the text's frame, with room for the filter.
    double bx0 = std::numeric_limits<double>::infinity(), by0 = bx0, bx1 = -bx0, by1 = -bx0;
    for (Point corner :
         {Point{0, 0}, Point{static_cast<float>(pixmap.width()), 0},
          Point{0, static_cast<float>(pixmap.height())},
          Point{static_cast<float>(pixmap.width()), static_cast<float>(pixmap.height())}}) {
        const Point q = back->map(corner);
        bx0 = std::min<double>(bx0, q.x);
        by0 = std::min<double>(by0, q.y);
        bx1 = std::max<double>(bx1, q.x);
        by1 = std::max<double>(by1, q.y);
    }
    if (!std::isfinite(bx0) || !std::isfinite(by0) || !std::isfinite(bx1) || !std::isfinite(by1)) {
        return;
    }
    // Whole-number bounds, clipped to the text box, so cropping shifts the glyphs by whole pixels
    // and keeps their fractional positions.
    const double x0 = std::max(0.0, std::floor(bx0) - 2), y0 = std::max(0.0, std::floor(by0) - 2);
    const double x1 = std::min<double>(tmp_w, std::ceil(bx1) + 2);
    const double y1 = std::min<double>(tmp_h, std::ceil(by1) + 2);
    if (x1 <= x0 || y1 <= y0 || x1 - x0 > Pixmap::kMaxSide || y1 - y0 > Pixmap::kMaxSide) return;
    auto tmp =
        Pixmap::create(static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0));
    if (!tmp) return;
    const auto ox = static_cast<float>(x0), oy = static_cast<float>(y0);
    // The pen starts 2 pixels inside the box, half of the 4 added to its size, less the cropped
    // offset, which the translation below puts back before the turn.
    draw_text(*tmp, font, size, text, 2.0f - ox, ascent * k + 2.0f - oy, color, opacity);
    draw_pixmap(pixmap, *tmp, {1.0f, BlendMode::SourceOver, FilterQuality::Bilinear},
                Transform::translation(ox, oy).then(place));
}

}  // namespace qb
