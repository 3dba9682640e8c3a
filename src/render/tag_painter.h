// Drawing a page tag's lines onto a page or a whole sheet side: headers along the top,
// footers along the bottom and watermarks across the middle, each line split into a left,
// a centred and a right part by placeholder expansion, optionally turned.
#pragma once

#include "model/page_tag.h"
#include "model/placeholders.h"
#include "render/font.h"
#include "render/pixmap.h"
#include "render/text_sink.h"

namespace qb {

// Draws every item of `tag` into `pixmap`, which shows an area of w × h points at `s`
// pixels per point. Text goes through `text`; `sources` supplies the clock and environment
// for the placeholders.
void draw_page_tag(Pixmap& pixmap, const PageTag& tag, float s, float w, float h,
                   const RenderFonts& fonts, const PlaceholderContext& context,
                   TextSink& text = glyph_text(), const PlaceholderSources& sources = {});

}  // namespace qb
