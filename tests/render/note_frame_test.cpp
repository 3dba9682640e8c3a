#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/note_painter.h"
#include "render/painter_support.h"

namespace qb {
namespace {

// ---------------------------------------------------------------------------------------
// Pure logic: display texts and frame corners.

TEST(NoteText, LinePartsJoinWithSpacesAndTrim) {
    struct Case {
        AlignedLine line;
        const char* text;
    };
    const Case cases[] = {
        {{"A", "", "B"}, "A  B"},
        {{"", "mid", ""}, "mid"},
        {{"", "", ""}, ""},
        {{" a\t", "b", "c \n"}, "a\t b c"},
        {{"left", "", ""}, "left"},
        // Unicode white space: no-break, ideographic, em and line separator spaces; inner ones
        // stay, and a word of other characters beyond ASCII is kept whole.
        {{"\u00a0\u3000Stamp", "", "\u2003"}, "Stamp"},
        {{"\u2028", "\u00e9t\u00e9\u00a0x", ""}, "\u00e9t\u00e9\u00a0x"},
        {{"\u00a0", "\u3000", "\u0085"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(note_line_text(c.line), c.text);

    struct Display {
        const char* tmpl;
        const char* text;
    };
    const Display displays[] = {
        {"<Left>A<Right>B", "A  B"},
        {"one<NewLine>two", "one two"},
        {"<Date>", "3/7/2025"},
        {"Page <Page> of <TotalPages>", "Page 4 of 9"},  // never padded
        {"<NewLine>", " "},
    };
    PlaceholderContext ctx;
    ctx.page_number = 4;
    ctx.total_pages = 9;
    for (const Display& d : displays) {
        Note n;
        n.text = d.tmpl;
        EXPECT_EQ(note_display_text(n, ctx, test::march7()), d.text) << d.tmpl;
    }
}

TEST(NoteFrame, CornersTurnAboutTheCentreAndFollowThePageAndTheView) {
    Note n;
    n.x = 100;
    n.y = 50;
    n.w = 40;
    n.h = 20;
    const float half_pi = std::numbers::pi_v<float> / 2;
    struct Case {
        float sx, sy, angle;
        Transform to_sheet;
        float scale;
        Point origin;
        Point expect;
    };
    const Transform id = Transform::identity();
    const Case cases[] = {
        {-1, -1, 0, id, 1, {0, 0}, {77, 37}},
        {1, 1, 0, id, 1, {0, 0}, {123, 63}},
        // A quarter turn clockwise: the top-right corner (23, −13) goes to (13, 23).
        {1, -1, half_pi, id, 1, {0, 0}, {113, 73}},
        // Then the page is halved and moved on the side, and the view doubles and shifts.
        {1,
         -1,
         half_pi,
         Transform::scaling(0.5f, 0.5f).then_translate(10, 20),
         2,
         {5, 7},
         {5 + 2 * (10 + 56.5f), 7 + 2 * (20 + 36.5f)}},
    };
    for (const Case& c : cases) {
        const Point p = rotate_point(n, c.sx, c.sy, c.angle, c.to_sheet, c.scale, c.origin);
        EXPECT_NEAR(p.x, c.expect.x, 1e-3);
        EXPECT_NEAR(p.y, c.expect.y, 1e-3);
    }
    // The outline's corners, in order, with the note's angle in degrees.
    n.angle = 90;
    const auto corners = note_frame_corners(n, id, 1, {0, 0});
    const Point expect[] = {{113, 27}, {113, 73}, {87, 73}, {87, 27}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i].x, expect[i].x, 1e-3) << i;
        EXPECT_NEAR(corners[i].y, expect[i].y, 1e-3) << i;
    }
}

}  // namespace
}  // namespace qb
