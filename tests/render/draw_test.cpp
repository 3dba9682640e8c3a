/*
 * Draws with fill_rect, fill_path and stroke_path on small blank pixmaps and reads the pixels
 * back. Most shapes have edges on pixel borders, so alpha can be compared exactly with 0 or 255,
 * while curves and slanted joins get a tolerance or a threshold. The draw calls report by their
 * return value whether the input was usable, and the last test relies on a refused call leaving
 * the pixmap untouched.
 */
#include "render/draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qb {
namespace {

// The tests count on a new pixmap being fully transparent, as they compare undrawn pixels with
// zero.
Pixmap blank(std::uint32_t w, std::uint32_t h) {
    auto p = Pixmap::create(w, h);
    EXPECT_TRUE(p);
    return std::move(*p);
}

// Measures painted area in pixels: an opaque pixel counts 1, one with alpha 128 about 0.5.
double alpha_sum(const Pixmap& p) {
    double s = 0;
    for (std::uint32_t y = 0; y < p.height(); ++y) {
        for (std::uint32_t x = 0; x < p.width(); ++x) s += p.pixel(x, y).a / 255.0;
    }
    return s;
}

const Paint kBlack{{0, 0, 0}};

TEST(Draw, FillsRectanglesAndPathsThroughTheTransform) {
    Pixmap p = blank(30, 30);
    // Scaling comes first: 0..5 becomes 0..10, then shifts to 3..13 across and 4..14 down. The
    // other order would start at 6 and 8.
    ASSERT_TRUE(fill_rect(p, *Rect::from_xywh(0, 0, 5, 5), {{0, 0, 255}},
                          Transform::identity().then_scale(2, 2).then_translate(3, 4)));
    for (std::uint32_t y = 0; y < 30; ++y) {
        for (std::uint32_t x = 0; x < 30; ++x) {
            const bool inside = x >= 3 && x < 13 && y >= 4 && y < 14;
            ASSERT_EQ(p.pixel(x, y), inside ? (Rgba8{0, 0, 255, 255}) : Rgba8{}) << x << "," << y;
        }
    }
    // Two squares turning the same way: winding fills the inner one, even-odd cuts it out.
    Path nested;
    nested.move_to(0, 0).line_to(20, 0).line_to(20, 20).line_to(0, 20).close();
    nested.move_to(5, 5).line_to(15, 5).line_to(15, 15).line_to(5, 15).close();
    Pixmap winding = blank(20, 20), even_odd = blank(20, 20);
    ASSERT_TRUE(fill_path(winding, nested, kBlack, FillRule::Winding, Transform::identity()));
    ASSERT_TRUE(fill_path(even_odd, nested, kBlack, FillRule::EvenOdd, Transform::identity()));
    // The outlines wind twice round (10,10) and once round (2,2). Two is non-zero, so winding
    // fills it, but even, so even-odd leaves it empty.
    EXPECT_EQ(winding.pixel(10, 10).a, 255);
    EXPECT_EQ(even_odd.pixel(10, 10).a, 0);
    EXPECT_EQ(even_odd.pixel(2, 2).a, 255);
    // An oval covers its area; a paint's alpha scales the coverage.
    Pixmap oval = blank(100, 100);
    ASSERT_TRUE(fill_path(oval, Path::oval(*Rect::from_xywh(10, 20, 80, 60)), {{0, 0, 0}, 0.5f},
                          FillRule::Winding, Transform::identity()));
    // The half axes are 40 and 30, so the area is about 3770 and half opacity brings the sum to
    // about 1885.
    EXPECT_NEAR(alpha_sum(oval), 0.5 * std::numbers::pi * 40 * 30,
                0.01 * 0.5 * std::numbers::pi * 1200);
    // Half of 255 is 127.5, so rounding either way passes.
    EXPECT_NEAR(oval.pixel(50, 50).a, 128, 1);
}

TEST(Draw, DashesOfFourWidthsWithGapsOfThreeStartAtThePathsStart) {
    const float width = 2;
    Stroke dashed;
    dashed.width = width;
    // Lengths are in path units, not multiples of the width: 8 on and 6 off, a period of 14.
    dashed.dash = StrokeDash::create({4 * width, 3 * width});
    ASSERT_TRUE(dashed.dash);
    Pixmap line = blank(200, 20);
    Path h;
    h.move_to(0, 10).line_to(200, 10);
    ASSERT_TRUE(stroke_path(line, h, kBlack, dashed, Transform::identity()));
    for (std::uint32_t x = 0; x < 200; ++x) {
        const bool on = x % 14 < 8;
        // A stroke 2 wide centred on y = 10 covers 9 to 11, which is exactly pixel rows 9 and 10.
        ASSERT_EQ(line.pixel(x, 9).a, on ? 255 : 0) << x;
        ASSERT_EQ(line.pixel(x, 10).a, on ? 255 : 0) << x;
        ASSERT_EQ(line.pixel(x, 11).a, 0) << x;
    }
    // Round a rectangle, the pattern begins at its first corner and runs clockwise.
    Pixmap box = blank(120, 80);
    ASSERT_TRUE(stroke_path(box, Path::rect(*Rect::from_xywh(10, 10, 100, 50)), kBlack, dashed,
                            Transform::identity()));
    // Starts one pixel past the corner, where the path's beginning and end meet.
    for (std::uint32_t x = 11; x < 110; ++x) {
        ASSERT_EQ(box.pixel(x, 9).a, (x - 10) % 14 < 8 ? 255 : 0) << x;
    }
    // Down the right side the pattern goes on from where the top edge left it (100 mod 14 = 2).
    for (std::uint32_t y = 11; y < 60; ++y) {
        // At y = 16 the distance along the path is 106, and 106 mod 14 = 8 starts a gap; at y = 22
        // it is 112 and a new dash begins.
        ASSERT_EQ(box.pixel(110, y).a, (y - 10 + 100) % 14 < 8 ? 255 : 0) << y;
    }
    // Solid, the same stroke closes all round.
    Pixmap solid = blank(120, 80);
    ASSERT_TRUE(stroke_path(solid, Path::rect(*Rect::from_xywh(10, 10, 100, 50)), kBlack,
                            {width, 4, LineCap::Butt, LineJoin::Miter, std::nullopt},
                            Transform::identity()));
    // This pixel lies diagonally outside the corner, beyond both sides' own ink, so only the join
    // can fill it.
    EXPECT_EQ(solid.pixel(9, 9).a, 255);  // mitred corner
    EXPECT_EQ(solid.pixel(60, 60).a, 255);
    EXPECT_EQ(solid.pixel(60, 35).a, 0);
}

TEST(Draw, MiterLimitCutsSharpCorners) {
    // The corner's miter is 2.24 widths long: kept with limit 4, bevelled with limit 2.
    Path v;
    v.move_to(10, 10).line_to(50, 30).line_to(10, 50);
    for (float limit : {4.0f, 2.0f}) {
        Pixmap p = blank(70, 60);
        ASSERT_TRUE(stroke_path(p, v, kBlack, {6, limit, LineCap::Butt, LineJoin::Miter, {}},
                                Transform::identity()));
        // With width 6 the miter's tip reaches about x = 56.7, while a bevel ends near x = 51.3.
        // Pixel 54 tells them apart, and pixel 49 is covered in both cases.
        EXPECT_EQ(p.pixel(54, 30).a > 128, limit == 4.0f) << limit;
        EXPECT_EQ(p.pixel(49, 30).a, 255);
    }
}

TEST(Draw, UnusableStrokesPathsAndDashesDrawNothing) {
    Pixmap p = blank(20, 20);
    Path ok;
    ok.move_to(0, 10).line_to(20, 10);
    Path bad;
    bad.move_to(0, 10).line_to(NAN, 10);
    EXPECT_FALSE(stroke_path(p, ok, kBlack, {0, 4, {}, {}, {}}, Transform::identity()));
    EXPECT_FALSE(stroke_path(p, ok, kBlack, {NAN, 4, {}, {}, {}}, Transform::identity()));
    EXPECT_FALSE(stroke_path(p, bad, kBlack, {}, Transform::identity()));
    EXPECT_FALSE(fill_path(p, bad, kBlack, FillRule::Winding, Transform::identity()));
    EXPECT_FALSE(fill_path(p, Path{}, kBlack, FillRule::Winding, Transform::identity()));
    EXPECT_FALSE(fill_path(p, ok, {{0, 0, 0}, NAN}, FillRule::Winding, Transform::identity()));
    // All the refused calls above share this pixmap, so one zero sum shows that none of them left
    // ink.
    EXPECT_EQ(alpha_sum(p), 0);
    // Refused are an empty list, odd counts, a total of zero, and negative or non-finite lengths.
    for (const auto& d :
         {std::vector<float>{}, {4}, {4, 3, 2}, {0, 0}, {-1, 3}, {NAN, 3}, {INFINITY, 1}}) {
        EXPECT_FALSE(StrokeDash::create(d)) << d.size();
    }
    EXPECT_FALSE(StrokeDash::create({4, 3}, NAN));
    // A zero gap is accepted because the pattern still has a positive length of 4, unlike {0, 0}.
    EXPECT_TRUE(StrokeDash::create({4, 0}));
}

}  // namespace
}  // namespace qb
