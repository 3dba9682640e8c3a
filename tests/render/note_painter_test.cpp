/*
 * Draws single notes on a white page and checks both the pixels they leave and the text calls they
 * make. Each test builds a note, has it painted at a scale through a recording sink, and reads the
 * returned pixmap and calls. The sink also draws the text, so ink boxes include it. Expected
 * colours come from blending by hand over white, with a small tolerance for rounding.
 */
#include "render/note_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/painter_support.h"

namespace qb {
namespace {

using test::fonts;
using test::RecordingSink;
using test::white_page;

// x and y are the centre of the note and w and h its full size, all in points; the angle is in
// degrees, clockwise.
Note note(NoteKind kind, std::string text, float x, float y, float w, float h, Rgb color,
          float angle = 0) {
    Note n;
    n.kind = kind;
    n.text = std::move(text);
    n.x = x;
    n.y = y;
    n.w = w;
    n.h = h;
    n.angle = angle;
    n.color = color;
    return n;
}

// The font pointers inside calls stay valid after drawing, because they point into the static set
// that fonts() returns.
struct Drawn {
    Pixmap pixmap;
    std::vector<test::TextCall> calls;
};

// w and h are pixels and don't grow with s. At s = 2 a note centred on (200, 150) points lands at
// pixel (400, 300), the very corner of the default page, so such tests pass a larger one.
Drawn drawn(const Note& n, float s, std::uint32_t w = 400, std::uint32_t h = 300) {
    Drawn d{white_page(w, h), {}};
    RecordingSink sink;
    PlaceholderContext ctx;
    ctx.page_number = 4;
    ctx.total_pages = 9;
    draw_note(d.pixmap, n, s, fonts(), ctx, sink, test::march7());
    d.calls = std::move(sink.calls);
    return d;
}

// The size is the smaller of 0.55 × height and width / (0.62 × characters), counting at least one
// character. "Confidential" at 210 × 48 allows 26.4 by height and 210 / 7.44 = 28.2 by width, so
// height decides; at 150 wide the width gives 20.16 and decides.
TEST(NotePainter, StampTextShrinksToFitItsWidth) {
    struct Case {
        const char* name;
        std::string text;
        float w, h;
        float size;  // in points
    };
    const Case cases[] = {
        // "3/7/2025": 8 characters; 0.55 × 44 = 24.2 is the smaller.
        {"date stamp", "<Date>", 170, 44, 24.2f},
        {"Confidential preset", "Confidential", 210, 48, 26.4f},
        {"Confidential, narrower", "Confidential", 150, 48, 150 / (0.62f * 12)},  // 20.16
        {"long name", "Internal Use Only", 100, 48, 100 / (0.62f * 17)},
        // Characters, not bytes: "Entwürfe" has 8.
        {"non-ASCII", "Entw\xC3\xBCrfe", 40, 48, 40 / (0.62f * 8)},
        {"empty text counts one character", "", 10, 48, 10 / 0.62f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Size and centre grow with the scale; angle and opacity must not.
        for (float s : {1.0f, 2.0f}) {
            const Rgb red{200, 30, 30};
            const Drawn d =
                drawn(note(NoteKind::Stamp, c.text, 200, 150, c.w, c.h, red, 15), s, 800, 600);
            ASSERT_EQ(d.calls.size(), 1u);
            const auto& t = d.calls[0];
            EXPECT_TRUE(t.rotated);
            EXPECT_EQ(t.font, fonts().bold.get());
            EXPECT_NEAR(t.size, c.size * s, 1e-3);
            EXPECT_FLOAT_EQ(t.x, 200 * s);
            EXPECT_FLOAT_EQ(t.y, 150 * s);
            EXPECT_FLOAT_EQ(t.angle, 15);
            EXPECT_FLOAT_EQ(t.opacity, 0.9f);
            EXPECT_EQ(t.color, red);
        }
    }
    EXPECT_NEAR(20.16f, 150 / (0.62f * 12), 0.01);
}

TEST(NotePainter, StampOutlineIsThreePointsAt90PercentAndItsTextIsTheDate) {
    const Rgb blue{30, 60, 170};
    const Drawn d = drawn(note(NoteKind::Stamp, "<Date>", 200, 150, 170, 44, blue), 2, 800, 600);
    EXPECT_EQ(d.calls[0].text, "3/7/2025");
    // The outline is centred on the edge x = 115 points: 3 points wide, 230 / 255 opaque.
    const std::uint32_t y = 300;
    const Rgba8 edge = d.pixmap.pixel(230, y);
    // Over white, blue becomes 255 − 85 × 230 / 255 ≈ 178 and red 255 − 225 × 230 / 255 ≈ 52.
    EXPECT_NEAR(edge.b, 255 - (255 - 170) * 230 / 255.0, 2);
    EXPECT_NEAR(edge.r, 255 - (255 - 30) * 230 / 255.0, 2);
    EXPECT_TRUE(test::is_ink(d.pixmap.pixel(227, y), 100));
    EXPECT_FALSE(test::is_ink(d.pixmap.pixel(226, y)));
    EXPECT_FALSE(test::is_ink(d.pixmap.pixel(234, y)));
    EXPECT_TRUE(test::is_ink(d.pixmap.pixel(232, y), 100));
    // Text in the middle.
    const auto box = test::ink_box(d.pixmap);
    ASSERT_TRUE(box);
    // The ink ends at the outline on both sides, so the text stays within it.
    EXPECT_NEAR(box->left, (115 - 1.5) * 2, 1);
    EXPECT_NEAR(box->right, (285 + 1.5) * 2, 1);
    bool middle_ink = false;
    // The upright sides of the outline lie outside this range, so ink found here belongs to the
    // text.
    for (std::uint32_t x = 300; x < 500; ++x) middle_ink |= test::is_ink(d.pixmap.pixel(x, y));
    EXPECT_TRUE(middle_ink);
}

TEST(NotePainter, StickyNoteBandBodyAndShadow) {
    const Rgb yellow{250, 225, 90};
    for (float h : {120.0f, 60.0f}) {
        SCOPED_TRACE(h);
        const Drawn d = drawn(note(NoteKind::Sticky, "Note", 200, 150, 160, h, yellow), 1);
        // A height of 120 gives rows 90 and 210; a height of 60 gives 120 and 180.
        const int top = static_cast<int>(150 - h / 2), bottom = static_cast<int>(150 + h / 2);
        // The band: the top 14 points, whatever the note's height.
        EXPECT_EQ(d.pixmap.pixel(130, top + 1), Rgba8::opaque({235, 200, 60}));
        // top + 13 is the last of the band's 14 rows; the body is sampled just below, at top + 15.
        EXPECT_EQ(d.pixmap.pixel(270, top + 13), Rgba8::opaque({235, 200, 60}));
        // The shadow shows 3 points to the right and below, black at alpha 40; the body
        // covers the rest of it at alpha 245.
        const double shade = 255 * (1 - 40 / 255.0);
        const Rgba8 body = d.pixmap.pixel(130, top + 15);
        // The shadow turns white into 215, and the body over it gives 215 × 10 / 255 + 90 × 245 /
        // 255 ≈ 94.9.
        EXPECT_NEAR(body.b, shade * (1 - 245 / 255.0) + 90 * 245 / 255.0, 1.5);
        EXPECT_NEAR(d.pixmap.pixel(281, 150).r, shade, 1.5);
        EXPECT_NEAR(d.pixmap.pixel(200, bottom + 1).r, shade, 1.5);
        // The note ends at x = 280 and its shadow at 283, so 281 is shadow alone and 284 is page.
        // Near the top, x = 281 is still white because the shadow starts 3 points lower than the
        // note.
        EXPECT_EQ(d.pixmap.pixel(284, 150), test::kWhite);
        EXPECT_EQ(d.pixmap.pixel(281, top + 1), test::kWhite);
        EXPECT_EQ(d.pixmap.pixel(200, bottom + 4), test::kWhite);
        ASSERT_EQ(d.calls.size(), 1u);
        EXPECT_EQ(d.calls[0].font, fonts().regular.get());
        EXPECT_FLOAT_EQ(d.calls[0].size, 13);
        EXPECT_EQ(d.calls[0].color, (Rgb{40, 40, 40}));
    }
}

TEST(NotePainter, TextNoteIsCentredAndMayRunBeyondItsRectangle) {
    const Rgb ink{20, 20, 20};
    const Drawn d = drawn(
        note(NoteKind::Text, "A rather long text for a small note", 200, 150, 100, 40, ink), 1);
    ASSERT_EQ(d.calls.size(), 1u);
    // The text isn't shrunk to the width as on a stamp, where 35 characters in 100 points would
    // come to about 4.6.
    EXPECT_FLOAT_EQ(d.calls[0].size, 22);
    EXPECT_EQ(d.calls[0].font, fonts().regular.get());
    const auto box = test::ink_box(d.pixmap);
    ASSERT_TRUE(box);
    // The rectangle spans 150 to 250, and the ink passes both ends.
    EXPECT_LT(box->left, 150u);
    EXPECT_GT(box->right, 250u);
    EXPECT_NEAR((box->left + box->right) / 2.0, 200, 3);
    EXPECT_NEAR((box->top + box->bottom) / 2.0, 150, 5);
}

TEST(NotePainter, ShapesDrawNoTextWhateverTheirTextHolds) {
    const Rgb blue{30, 60, 170};
    for (NoteKind kind : {NoteKind::Rectangle, NoteKind::Ellipse, NoteKind::Highlight}) {
        const Drawn d = drawn(note(kind, "Hidden <Page>", 200, 150, 160, 100, blue), 1);
        EXPECT_TRUE(d.calls.empty());
    }
    // Rectangle: a 2-point outline and a white inside.
    const Drawn r = drawn(note(NoteKind::Rectangle, "x", 200, 150, 160, 100, blue), 1);
    // The left edge is at x = 120 and the outline covers 119 to 121, which fills pixels 119 and
    // 120 completely.
    EXPECT_EQ(r.pixmap.pixel(200, 150), test::kWhite);
    EXPECT_EQ(r.pixmap.pixel(120, 150), Rgba8::opaque(blue));
    EXPECT_EQ(r.pixmap.pixel(119, 150), Rgba8::opaque(blue));
    EXPECT_EQ(r.pixmap.pixel(117, 150), test::kWhite);
    // Ellipse: on its curve, not at the rectangle's corners nor its centre.
    const Drawn e = drawn(note(NoteKind::Ellipse, "", 200, 150, 160, 100, blue), 1);
    EXPECT_EQ(e.pixmap.pixel(200, 150), test::kWhite);
    // Outside the curve, whose half axes are 80 and 50: (78 / 80)² + (28 / 50)² ≈ 1.26, more than
    // 1.
    EXPECT_EQ(e.pixmap.pixel(122, 122), test::kWhite);
    EXPECT_TRUE(test::is_ink(e.pixmap.pixel(200, 100), 100));
    EXPECT_TRUE(test::is_ink(e.pixmap.pixel(279, 150), 100));
    // Highlight: the colour at alpha 110 over the page.
    const Rgb yellow{255, 240, 60};
    const Drawn h = drawn(note(NoteKind::Highlight, "", 200, 150, 200, 20, yellow), 1);
    // 255 − 195 × 110 / 255 ≈ 170.9. The highlight's top edge is at row 140, so row 139 below must
    // be untouched.
    EXPECT_NEAR(h.pixmap.pixel(200, 150).b, 255 - (255 - 60) * 110 / 255.0, 1.5);
    EXPECT_EQ(h.pixmap.pixel(200, 139), test::kWhite);
}

TEST(NotePainter, TurnedNotesTurnClockwiseAboutTheirCentre) {
    const Rgb blue{30, 60, 170};
    // 30 degrees: the right end goes down, the left end up.
    const Drawn d = drawn(note(NoteKind::Highlight, "", 200, 150, 200, 20, blue, 30), 1);
    const std::uint32_t x_left = 200 - 80, x_right = 200 + 80;
    // The mean row of the ink in one column, which is where the bar's centre line crosses it. A
    // column without ink gives 0 / 0, a NaN, and fails the checks below.
    auto ink_rows = [&](std::uint32_t x) {
        double sum = 0, n = 0;
        for (std::uint32_t y = 0; y < 300; ++y) {
            if (test::is_ink(d.pixmap.pixel(x, y), 20)) {
                sum += y;
                ++n;
            }
        }
        return sum / n;
    };
    // 80 × tan 30° ≈ 46.2 rows. Rows count downwards, so a positive offset on the right means a
    // clockwise turn.
    EXPECT_NEAR(ink_rows(x_right) - 150, 80 * std::tan(30 * std::numbers::pi / 180), 2);
    EXPECT_NEAR(ink_rows(x_left) - 150, -80 * std::tan(30 * std::numbers::pi / 180), 2);

    // 90 degrees: a wide stamp stands upright, and so does its text.
    const Drawn up = drawn(note(NoteKind::Stamp, "APPROVED", 200, 150, 200, 40, blue, 90), 1);
    const auto box = test::ink_box(up.pixmap);
    ASSERT_TRUE(box);
    // The 200 × 40 stamp has swapped its sides, and the outline adds 1.5 points at each edge: 43
    // by 203.
    EXPECT_NEAR(box->width(), 43, 2);
    EXPECT_NEAR(box->height(), 203, 2);
    EXPECT_NEAR((box->left + box->right) / 2.0, 200, 1);
    EXPECT_NEAR((box->top + box->bottom) / 2.0, 150, 1);
    const Drawn text_up = drawn(note(NoteKind::Text, "Sideways", 200, 150, 200, 40, blue, 90), 1);
    const auto tbox = test::ink_box(text_up.pixmap);
    ASSERT_TRUE(tbox);
    EXPECT_GT(tbox->height(), 2 * tbox->width());
}

TEST(NotePainter, ZeroSizedStampsKeepTheirTextAndStickiesStayHarmless) {
    const Rgb red{200, 30, 30};
    const Drawn stamp = drawn(note(NoteKind::Stamp, "Void", 200, 150, 0, 48, red), 1);
    ASSERT_EQ(stamp.calls.size(), 1u);  // the text is asked for, at size 0: nothing shows
    EXPECT_FALSE(test::ink_box(stamp.pixmap));
    for (NoteKind kind : {NoteKind::Sticky, NoteKind::Highlight, NoteKind::Rectangle,
                          NoteKind::Ellipse, NoteKind::Text}) {
        // A negative width and a NaN height together must leave the page white for each kind. The
        // text is empty, so the Text kind has nothing to draw either.
        const Drawn d = drawn(note(kind, "", 200, 150, -5, NAN, red), 1);
        // Differences from white of up to 3 levels in a channel don't count as ink.
        EXPECT_FALSE(test::ink_box(d.pixmap, 3));
    }
}

}  // namespace
}  // namespace qb
