// Drawing notes on pages: stamps, sticky notes, free text, rectangles, ellipses and
// highlighter marks, placed by their centre and turned about it; and the corners of a
// note's frame, which the preview outlines and hit-tests.
#pragma once

#include <array>
#include <string>

#include "model/note.h"
#include "model/placeholders.h"
#include "render/font.h"
#include "render/geometry.h"
#include "render/pixmap.h"
#include "render/text_sink.h"

namespace qb {

// One expanded line as a note shows it: the three parts joined by one space each (empty
// ones included), trimmed of white space at both ends.
std::string note_line_text(const AlignedLine& line);

// The note's text expanded for the page it is drawn on, on one line.
std::string note_display_text(const Note& note, const PlaceholderContext& context,
                              const PlaceholderSources& sources = {});

// From the note's own frame (origin at its centre, in pixels) to the page pixmap at `s`
// pixels per point: turned by the note's angle, then moved to its centre.
Transform note_frame(const Note& note, float s);

// Draws the note into a page pixmap at `s` pixels per point.
void draw_note(Pixmap& pixmap, const Note& note, float s, const RenderFonts& fonts,
               const PlaceholderContext& context, TextSink& text = glyph_text(),
               const PlaceholderSources& sources = {});

// The screen position of one corner of the note's frame, which lies 3 points outside the
// note: the corner (sign_x × (w/2 + 3), sign_y × (h/2 + 3)) turned by `angle_radians`,
// moved to the note's centre, taken to side points by the page's `to_sheet`, then scaled
// by the view's scale and moved by its origin. The signs are +1 or −1.
Point rotate_point(const Note& note, float sign_x, float sign_y, float angle_radians,
                   const Transform& to_sheet, float view_scale, Point view_origin);

// The frame's four corners in outline order: (−, −), (+, −), (+, +), (−, +).
std::array<Point, 4> note_frame_corners(const Note& note, const Transform& to_sheet,
                                        float view_scale, Point view_origin);

}  // namespace qb
