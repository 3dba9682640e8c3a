/*
 * Checks where and how draw_page_tag puts header, footer and watermark text on a page. Page sizes
 * and font sizes are in points, and a scale s turns them into the pixels that the expected values
 * use. A test builds or looks up a tag and passes it to tag_calls, which draws on a white page and
 * returns the text calls caught by a RecordingSink. Some tests also take the finished pixmap and
 * measure its ink, so that both the requested positions and the visible result are covered.
 */
#include "render/tag_painter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/layout_settings.h"
#include "render/painter_support.h"
#include "render/text.h"

namespace qb {
namespace {

using test::fonts;
using test::RecordingSink;
using test::white_page;

const SizePt kLetter = paper_size(PaperSize::Letter);

// The tag list is static so that the returned reference outlives the call. ADD_FAILURE is used
// because FAIL returns void and cannot be used in a function with a result; an unknown name marks
// the test as failed and yields the first tag.
const PageTag& builtin_tag(std::string_view name) {
    static const std::vector<PageTag> tags = default_page_tags();
    for (const PageTag& t : tags) {
        if (t.name == name) return t;
    }
    ADD_FAILURE() << "no tag " << name;
    return tags.front();
}

PageTag one_item(TagPosition position, std::string text, float size, float angle = 0,
                 bool bold = false) {
    PageTag tag;
    tag.name = "test";
    tag.items.push_back({position, std::move(text), size, angle, {10, 20, 30}, bold});
    return tag;
}

PlaceholderContext page3of12() {
    PlaceholderContext ctx;
    ctx.job_name = "Report";
    ctx.page_number = 3;
    ctx.total_pages = 12;
    ctx.inside_is_left = true;
    return ctx;
}

// Draws the tag on a fresh page of w by h points and returns the recorded text calls. If out is
// given, its old pixmap is replaced, which is why callers can pass in a 1 by 1 page. The time
// argument is fixed so that date text stays predictable.
std::vector<test::TextCall> tag_calls(const PageTag& tag, float s, float w, float h,
                                      const PlaceholderContext& ctx = page3of12(),
                                      Pixmap* out = nullptr) {
    // Rounding up keeps a fractional last row or column of the scaled page inside the pixmap.
    Pixmap pm = white_page(static_cast<std::uint32_t>(std::ceil(w * s)),
                           static_cast<std::uint32_t>(std::ceil(h * s)));
    RecordingSink sink;
    draw_page_tag(pm, tag, s, w, h, fonts(), ctx, sink, test::march7());
    if (out) *out = std::move(pm);
    return sink.calls;
}

TEST(TagPainter, BaselinesOfHeadersFootersAndWatermarks) {
    // The first header baseline lies 22 plus the font size below the top: 22 + 10 = 32. Lines step
    // by 1.25 times the size, so the second is at 32 + 12.5 = 44.5. Footers are anchored on the
    // last line, 22 above the bottom, and grow upwards. Watermark lines spread evenly about the
    // middle: a step of 50 at size 40 gives 25 either way.
    struct Case {
        const char* name;
        TagPosition position;
        const char* text;
        float size;
        std::vector<float> baselines;  // in points
    };
    const float h = kLetter.h;
    const Case cases[] = {
        {"header, one line", TagPosition::Header, "A", 10, {32}},
        {"header, two lines", TagPosition::Header, "A<NewLine>B", 10, {32, 44.5f}},
        {"footer, one line", TagPosition::Footer, "A", 9, {h - 22}},
        {"footer, two lines", TagPosition::Footer, "A<NewLine>B", 10, {h - 34.5f, h - 22}},
        {"watermark, two lines",
         TagPosition::Watermark,
         "A<NewLine>B",
         40,
         {h / 2 - 25, h / 2 + 25}},
        // An empty line draws nothing but still takes its step.
        {"header after an empty line", TagPosition::Header, "<NewLine>B", 12, {12 + 22 + 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (float s : {1.0f, 3.0f}) {
            const auto calls = tag_calls(one_item(c.position, c.text, c.size), s, kLetter.w, h);
            // Must stop the test on a mismatch, since the loop below indexes baselines by the
            // number of calls.
            ASSERT_EQ(calls.size(), c.baselines.size());
            for (std::size_t i = 0; i < calls.size(); ++i) {
                EXPECT_NEAR(calls[i].y, c.baselines[i] * s, 1e-3 * s) << i;
                EXPECT_FLOAT_EQ(calls[i].size, c.size * s);
            }
        }
    }
}

TEST(TagPainter, PartsAlignLeftCentreAndRightWithinTheMargins) {
    const PageTag& tag = builtin_tag("Date, Time, Page Number");
    for (float s : {1.0f, 2.0f}) {
        Pixmap pm = white_page(1, 1);
        const auto calls = tag_calls(tag, s, kLetter.w, kLetter.h, page3of12(), &pm);
        ASSERT_EQ(calls.size(), 2u);
        const auto& left = calls[0];
        const auto& right = calls[1];
        EXPECT_EQ(left.text, "3/7/2025 2:05 PM");
        EXPECT_EQ(right.text, "Page 3 of 12");
        EXPECT_FALSE(left.rotated);
        // Fonts are compared by address, so fonts() has to hand out the same set on each call.
        EXPECT_EQ(left.font, fonts().regular.get());
        EXPECT_FLOAT_EQ(left.x, 36 * s);
        EXPECT_FLOAT_EQ(left.y, (kLetter.h - 22) * s);
        EXPECT_FLOAT_EQ(right.y, (kLetter.h - 22) * s);
        // An unrotated call gives the left end of the text, so the right edge is x plus the
        // measured width. At s = 2 on Letter that is (612 - 36) * 2 = 1152.
        EXPECT_NEAR(right.x + text_width(*right.font, right.size, right.text), (kLetter.w - 36) * s,
                    1e-3);
        EXPECT_EQ(left.opacity, 1);
        EXPECT_EQ(left.color, (Rgb{40, 40, 40}));
        // Real glyphs, within the margins and just above the baseline.
        const auto box = test::ink_box(pm);
        ASSERT_TRUE(box);
        EXPECT_NEAR(box->left, 36 * s, 1.5 * s);
        EXPECT_NEAR(box->right, (kLetter.w - 36) * s, 1.5 * s);
        // The 3 points of slack leave room for descenders such as the g in "Page".
        EXPECT_LE(box->bottom, (kLetter.h - 22) * s + 3 * s);
    }
    // A centred part sits on the middle of the area; bold items use the bold font.
    const auto calls = tag_calls(builtin_tag("Company Confidential"), 1, kLetter.w, kLetter.h);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].font, fonts().bold.get());
    EXPECT_NEAR(calls[0].x + text_width(*calls[0].font, 11, calls[0].text) / 2, kLetter.w / 2,
                1e-3);
    // Inside and outside follow the binding edge.
    PlaceholderContext right_page = page3of12();
    // With the binding edge on the right, <Inside> aligns right: 400 - 36 = 364.
    right_page.inside_is_left = false;
    const auto inside =
        tag_calls(one_item(TagPosition::Header, "<Inside>in", 10), 1, 400, 300, right_page);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_NEAR(inside[0].x + text_width(*inside[0].font, 10, "in"), 364, 1e-3);
}

TEST(TagPainter, TopSecretWatermarkRisesAcrossTheMiddleAtALightOpacity) {
    Pixmap pm = white_page(1, 1);
    const float s = 1.5f;
    const auto calls =
        tag_calls(builtin_tag("Top Secret"), s, kLetter.w, kLetter.h, page3of12(), &pm);
    ASSERT_EQ(calls.size(), 1u);
    const auto& c = calls[0];
    EXPECT_TRUE(c.rotated);
    EXPECT_EQ(c.text, "TOP SECRET");
    EXPECT_EQ(c.font, fonts().bold.get());
    EXPECT_FLOAT_EQ(c.size, 72 * s);
    // For this rotated call x and y name the middle of the text, not the left end of its baseline.
    EXPECT_FLOAT_EQ(c.x, kLetter.w / 2 * s);
    EXPECT_FLOAT_EQ(c.y, kLetter.h / 2 * s);
    EXPECT_FLOAT_EQ(c.angle, -45);
    EXPECT_FLOAT_EQ(c.opacity, 0.35f);

    // On the pixels: centred, rising from lower left to upper right, never darker than 35 %.
    const auto box = test::ink_box(pm);
    ASSERT_TRUE(box);
    // The band from ascender to descender line is centred; capitals sit a little above it.
    EXPECT_NEAR((box->left + box->right) / 2.0, kLetter.w / 2 * s, 12);
    EXPECT_NEAR((box->top + box->bottom) / 2.0, kLetter.h / 2 * s, 12);
    double left_y = 0, right_y = 0, left_n = 0, right_n = 0;
    int darkest_green = 255;
    for (std::uint32_t y = 0; y < pm.height(); ++y) {
        for (std::uint32_t x = 0; x < pm.width(); ++x) {
            const Rgba8 p = pm.pixel(x, y);
            if (!test::is_ink(p, 10)) continue;
            darkest_green = std::min<int>(darkest_green, p.g);
            (x < pm.width() / 2 ? left_y : right_y) += y;
            (x < pm.width() / 2 ? left_n : right_n) += 1;
        }
    }
    // Pixel y grows downwards, so a larger mean on the left means that the text starts lower
    // there. A half without ink gives 0/0, a NaN, and the comparison fails.
    EXPECT_GT(left_y / left_n, right_y / right_n + 100);
    // Green 40 at 35 % over white gives 255 - 0.35 * 215 = 179.75. Blending the same pixel twice
    // would bring it down to about 131.
    EXPECT_NEAR(darkest_green, 255 - 0.35 * (255 - 40), 3);
}

TEST(TagPainter, TurnedPartsTurnAboutTheirMiddleAboveTheBaseline) {
    const float s = 2;
    const PageTag tag = one_item(TagPosition::Header, "<Left>Left<Center>Mid<Right>Right", 10, 10);
    const auto calls = tag_calls(tag, s, 400, 300);
    ASSERT_EQ(calls.size(), 3u);
    // Parts are laid out as if flat, then turned about a point 0.35 of the size above the
    // baseline. Here the baseline is 64 pixels and the lift 7, so y is 57. A tag angle of 10
    // reaches the sink as -10.
    const float b = (10 + 22) * s, lift = 0.35f * 10 * s;
    const Font& f = *fonts().regular;
    const float lw = text_width(f, 10 * s, "Left"), mw = text_width(f, 10 * s, "Mid");
    const float rw = text_width(f, 10 * s, "Right");
    // The middle of each part: half a width in from either margin, and 400 for the centred one,
    // where mw cancels out.
    const float expect_x[] = {36 * s + lw / 2, (400 * s - mw) * 0.5f + mw / 2,
                              (400 - 36) * s - rw + rw / 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(calls[i].rotated);
        EXPECT_FLOAT_EQ(calls[i].angle, -10);
        EXPECT_NEAR(calls[i].x, expect_x[i], 1e-3);
        EXPECT_NEAR(calls[i].y, b - lift, 1e-3);
    }
    // An angle of at most 0.01 degrees counts as none.
    const auto flat = tag_calls(one_item(TagPosition::Footer, "x", 10, 0.01f), s, 400, 300);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_FALSE(flat[0].rotated);
}

TEST(TagPainter, WatermarkJoinsItsPartsAndEmptyTagsDrawNothing) {
    const auto calls =
        tag_calls(one_item(TagPosition::Watermark, "<Left>A<Right>C<Center>B", 30), 1, 400, 300);
    ASSERT_EQ(calls.size(), 1u);
    // The order is left, centre, right whatever the order in the text, with a space between parts.
    // The joined line is centred on the page, so x is 400 / 2 even without an angle.
    EXPECT_EQ(calls[0].text, "A B C");
    EXPECT_FLOAT_EQ(calls[0].x, 200);

    PageTag empty;
    Pixmap pm = white_page(1, 1);
    EXPECT_TRUE(tag_calls(empty, 1, 400, 300, page3of12(), &pm).empty());
    EXPECT_FALSE(test::ink_box(pm));
    // Bates numbering pads the page number.
    PageTag bates = one_item(TagPosition::Footer, "<Right><Page>", 9);
    // Page 3 padded with zeros to six digits.
    bates.bates_width = 6;
    EXPECT_EQ(tag_calls(bates, 1, 400, 300)[0].text, "000003");
}

}  // namespace
}  // namespace qb
