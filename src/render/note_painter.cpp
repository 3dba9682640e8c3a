/*
 * Draws a page's notes into a pixmap and works out where the corners of a note's selection frame
 * lie on screen. Drawing expands the note's placeholders into one line of text and lays out shapes
 * around the origin, which a single transform then turns and moves to the note's centre. Text
 * instead receives the centre and angle directly. The frame corners take a separate path, from
 * page through sheet to view.
 */
#include "render/note_painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "render/content_painter.h"
#include "render/draw.h"

namespace qb {

namespace {

constexpr float kFrameGap = 3;  // points between a note and its selection frame

// Unicode's White_Space characters.
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Counts decoded characters, not bytes, so that accented letters do not make the stamp's text
// smaller.
std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for_each_char(text, [&](char32_t) { ++n; });
    return n;
}

void stroke_note_path(Pixmap& pixmap, const Path& path, Rgb color, float alpha, float width,
                      const Transform& frame) {
    Stroke stroke;
    stroke.width = width;
    stroke.miter_limit = 4;
    stroke.cap = LineCap::Butt;
    stroke.join = LineJoin::Miter;
    stroke_path(pixmap, path, Paint{color, alpha}, stroke, frame);
}

}  // namespace

std::string note_line_text(const AlignedLine& line) {
    // Empty parts still leave their spaces: "A", "" and "B" join to "A  B" with two. Those at the
    // ends are trimmed below, inner ones stay.
    const std::string joined = line.left + ' ' + line.center + ' ' + line.right;
    // From the first to the end of the last character that is not white space.
    std::size_t begin = joined.size(), end = 0;
    for (std::size_t i = 0; i < joined.size();) {
        // next_char() moves `i` past the character, so `at` is its first byte and `i` the byte
        // after its last. The cut therefore cannot split a multi-byte character.
        const std::size_t at = i;
        if (is_space(next_char(joined, i))) continue;
        begin = std::min(begin, at);
        end = i;
    }
    // Text of white space alone leaves begin at the size and end at 0, which gives an empty
    // string.
    return begin < end ? joined.substr(begin, end - begin) : std::string();
}

std::string note_display_text(const Note& note, const PlaceholderContext& context,
                              const PlaceholderSources& sources) {
    // Notes never pad page numbers.
    const std::vector<AlignedLine> lines = expand_placeholders(note.text, context, 0, sources);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += ' ';
        out += note_line_text(lines[i]);
    }
    return out;
}

// Rotates about the origin before moving, so shapes must be centred on the origin. `s` scales just
// the position: a note at (100, 50) with s = 2 lands at (200, 100), and callers scale sizes
// themselves.
Transform note_frame(const Note& note, float s) {
    return Transform::rotation(note.angle).then_translate(note.x * s, note.y * s);
}

void draw_note(Pixmap& pixmap, const Note& note, float s, const RenderFonts& fonts,
               const PlaceholderContext& context, TextSink& text,
               const PlaceholderSources& sources) {
    const Transform frame = note_frame(note, s);
    const std::string display = note_display_text(note, context, sources);
    // The top left corner seen from the note's centre: a width of 80 at s = 2 runs from -80 to 80.
    const float x = -note.w / 2 * s, y = -note.h / 2 * s;
    const float w = note.w * s, h = note.h * s;
    const float cx = note.x * s, cy = note.y * s;

    switch (note.kind) {
        case NoteKind::Stamp: {
            // A note without positive size gets no border, but its text is still handed on.
            if (auto r = Rect::from_xywh(x, y, w, h)) {
                stroke_note_path(pixmap, Path::rect(*r), note.color, 230.0f / 255.0f, 3 * s, frame);
            }
            // Fits the text: 0.55 of the stamp's height, smaller for long texts so that an
            // average character, 0.62 of the size wide, still fits across.
            const float n = static_cast<float>(std::max<std::size_t>(char_count(display), 1));
            // A 200 by 60 note allows 0.55 * 60 = 33 by height. Twenty characters allow 200 /
            // 12.4, about 16.1, which wins; five would allow 64.5, so 33 stays. Counting at least
            // one character avoids dividing by zero.
            const float size = std::fmin(0.55f * note.h, note.w / (0.62f * n)) * s;
            text.text_rotated(pixmap, *fonts.bold, size, display, cx, cy, note.angle, note.color,
                              0.9f);
            break;
        }
        case NoteKind::Sticky:
            // Painted from back to front: shadow, sheet, top band, then text. The shadow's offset
            // lies inside the frame, so it turns with the note.
            fill_rect_alpha(pixmap, x + 3 * s, y + 3 * s, w, h, {0, 0, 0}, 40, frame);
            fill_rect_alpha(pixmap, x, y, w, h, note.color, 245, frame);
            fill_rect_alpha(pixmap, x, y, w, 14 * s, {235, 200, 60}, 255, frame);
            text.text_rotated(pixmap, *fonts.regular, 13 * s, display, cx, cy, note.angle,
                              {40, 40, 40}, 1);
            break;
        case NoteKind::Text:
            // Here the size follows the height alone; unlike the stamp's, it does not shrink for
            // long text.
            text.text_rotated(pixmap, *fonts.regular, 0.55f * note.h * s, display, cx, cy,
                              note.angle, note.color, 1);
            break;
        case NoteKind::Rectangle:
            if (auto r = Rect::from_xywh(x, y, w, h)) {
                stroke_note_path(pixmap, Path::rect(*r), note.color, 1, 2 * s, frame);
            }
            break;
        case NoteKind::Ellipse:
            if (auto r = Rect::from_xywh(x, y, w, h)) {
                stroke_note_path(pixmap, Path::oval(*r), note.color, 1, 2 * s, frame);
            }
            break;
        case NoteKind::Highlight:
            fill_rect_alpha(pixmap, x, y, w, h, note.color, 110, frame);
            break;
    }
}

// The signs choose the corner, with (-1, -1) the top left before turning. The angle is in radians,
// while note.angle is in degrees.
Point rotate_point(const Note& note, float sign_x, float sign_y, float angle_radians,
                   const Transform& to_sheet, float view_scale, Point view_origin) {
    // The gap is added in page units, so it grows with the view's zoom.
    const float cx = sign_x * (note.w / 2 + kFrameGap);
    const float cy = sign_y * (note.h / 2 + kFrameGap);
    const float co = std::cos(angle_radians), si = std::sin(angle_radians);
    // Turns the offset about the note's centre. For a 40 by 20 note at (100, 100), the corner (1,
    // 1) has offset (23, 13); a quarter turn puts it at (87, 123).
    const Point on_page{note.x + cx * co - cy * si, note.y + cx * si + cy * co};
    const Point on_side = to_sheet.map(on_page);
    return {on_side.x * view_scale + view_origin.x, on_side.y * view_scale + view_origin.y};
}

std::array<Point, 4> note_frame_corners(const Note& note, const Transform& to_sheet,
                                        float view_scale, Point view_origin) {
    const float a = note.angle * (std::numbers::pi_v<float> / 180.0f);
    // The order runs round the frame, so neighbouring entries share an edge and can be joined in
    // turn.
    return {rotate_point(note, -1, -1, a, to_sheet, view_scale, view_origin),
            rotate_point(note, 1, -1, a, to_sheet, view_scale, view_origin),
            rotate_point(note, 1, 1, a, to_sheet, view_scale, view_origin),
            rotate_point(note, -1, 1, a, to_sheet, view_scale, view_origin)};
}

}  // namespace qb
