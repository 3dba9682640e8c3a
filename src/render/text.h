// Text drawn glyph by glyph into pixmaps: measuring with advances and kerning, drawing on a
// baseline, drawing centred and turned, and the coverage and blending of one glyph.
#pragma once

#include <string_view>

#include "model/note.h"
#include "render/font.h"
#include "render/pixmap.h"

namespace qb {

// A glyph placed for drawing: its outline in font units, its pixel box (left and top
// inclusive, right and bottom exclusive), the scale k from font units to pixels and the pen
// position (pen x, baseline y) in pixels.
struct OutlinedGlyph {
    const GlyphOutline* outline = nullptr;
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    float scale = 0;
    float pen_x = 0;
    float baseline_y = 0;
};

// A size S scales the font by S / (ascent − descent): S spans the lowest descender line to
// the highest ascender line.
float font_scale(const Font& font, float size);

// Advance width of a UTF-8 text at `size` (pixels for a size in pixels, points for points).
float text_width(const Font& font, float size, std::string_view text);

// Draws a UTF-8 text with the pen starting at x and the baseline at y, in `color` with
// `opacity` (0 to 1). Returns the pen's position after the last character.
float draw_text(Pixmap& pixmap, const Font& font, float size, std::string_view text, float x,
                float y, Rgb color, float opacity);

// Draws a text centred on (cx, cy) and turned by `angle` degrees (positive turns clockwise).
// Nothing for an empty text or a size below 1.
void draw_text_rotated(Pixmap& pixmap, const Font& font, float size, std::string_view text,
                       float cx, float cy, float angle, Rgb color, float opacity);

// Rasterises one glyph's coverage and blends it into the pixmap. Only the part of its box
// that lies on the pixmap is rasterised.
void draw_glyph(const OutlinedGlyph& glyph, Pixmap& pixmap, Rgb color, float opacity);

}  // namespace qb
