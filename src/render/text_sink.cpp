/*
 * Forwards each text call unchanged to draw_text or draw_text_rotated, dropping the pen position
 * that draw_text returns.
 */
#include "render/text_sink.h"

#include "render/text.h"

namespace qb {

namespace {

class GlyphText final : public TextSink {
  public:
    void text(Pixmap& pixmap, const Font& font, float size, std::string_view text, float x, float y,
              Rgb color, float opacity) override {
        draw_text(pixmap, font, size, text, x, y, color, opacity);
    }
    void text_rotated(Pixmap& pixmap, const Font& font, float size, std::string_view text, float cx,
                      float cy, float angle, Rgb color, float opacity) override {
        draw_text_rotated(pixmap, font, size, text, cx, cy, angle, color, opacity);
    }
};

}  // namespace

TextSink& glyph_text() {
    // Built on the first call, which the language guards against concurrent callers; the reference
    // stays valid until static destruction.
    static GlyphText sink;
    return sink;
}

}  // namespace qb
