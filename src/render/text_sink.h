// Where the painters of page contents, tags and notes send their text. The default sink
// draws the glyphs; a test can put its own in front to see where each text went.
#pragma once

#include <string_view>

#include "model/note.h"
#include "render/font.h"
#include "render/pixmap.h"

namespace qb {

class TextSink {
  public:
    virtual ~TextSink() = default;
    // As draw_text: pen at x, baseline at y, in pixels of the pixmap.
    virtual void text(Pixmap& pixmap, const Font& font, float size, std::string_view text, float x,
                      float y, Rgb color, float opacity) = 0;
    // As draw_text_rotated: centred on (cx, cy), turned clockwise by `angle` degrees.
    virtual void text_rotated(Pixmap& pixmap, const Font& font, float size, std::string_view text,
                              float cx, float cy, float angle, Rgb color, float opacity) = 0;
};

// The sink that draws: draw_text and draw_text_rotated. Stateless and shared by all threads.
TextSink& glyph_text();

}  // namespace qb
