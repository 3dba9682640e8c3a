/*
 * Checks affine transforms and rectangles on small values that can be worked out by hand.
 * Transforms are built by chaining steps, each acting on the result of those before it, and are
 * then applied with map(). A transform that can't be undone and a rectangle without a usable size
 * give an empty result, which must be tested before it is read.
 */
#include "render/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qb {
namespace {

TEST(Transform, StepsApplyInTheOrderTheyAreAdded) {
    const Point p{1, 1};
    const Point scaled_then_moved =
        Transform::identity().then_scale(2, 3).then_translate(5, 7).map(p);
    // 1 × 2 + 5 = 7 and 1 × 3 + 7 = 10. In the other order below, (1 + 5) × 2 = 12 and (1 + 7) × 3
    // = 24.
    EXPECT_EQ(scaled_then_moved, (Point{7, 10}));
    const Point moved_then_scaled =
        Transform::identity().then_translate(5, 7).then_scale(2, 3).map(p);
    EXPECT_EQ(moved_then_scaled, (Point{12, 24}));
}

TEST(Transform, PositiveRotationTurnsClockwiseOnAYDownPixmap) {
    const Point right = Transform::rotation(90).map({1, 0});
    EXPECT_NEAR(right.x, 0, 1e-6);
    EXPECT_NEAR(right.y, 1, 1e-6);  // +x turns toward +y, which points down
    // Turning about a centre: move it to the origin, turn, move back.
    const Transform about =
        Transform::translation(-10, -10).then_rotate(180).then_translate(10, 10);
    // (12, 10) becomes (2, 0), then (−2, 0), then (8, 10).
    const Point q = about.map({12, 10});
    EXPECT_NEAR(q.x, 8, 1e-5);
    EXPECT_NEAR(q.y, 10, 1e-5);
}

TEST(Transform, InverseUndoesAndSingularOrNonFiniteHaveNone) {
    const Transform t = Transform::rotation(30).then_scale(2, 0.5f).then_translate(-4, 9);
    const auto inv = t.inverted();
    ASSERT_TRUE(inv);
    const Point back = inv->map(t.map({3, -7}));
    EXPECT_NEAR(back.x, 3, 1e-4);
    EXPECT_NEAR(back.y, -7, 1e-4);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // {1, 2, 2, 4} has determinant 1 × 4 − 2 × 2 = 0, so it flattens the plane onto a line. The
    // NaN translation has determinant 1 and is still refused: finiteness counts as well.
    for (const Transform& bad :
         {Transform::scaling(0, 1), Transform::scaling(1, 0), Transform{1, 2, 2, 4, 0, 0},
          Transform::translation(nan, 0), Transform::scaling(inf, 1), Transform::rotation(nan)}) {
        EXPECT_FALSE(bad.invertible());
        EXPECT_FALSE(bad.inverted());
    }
}

TEST(Rect, RefusesEmptyNegativeAndNonFiniteSizes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float max = std::numeric_limits<float>::max();
    struct Case {
        float x, y, w, h;
    };
    // In the last case each field is finite, but the right edge, max + max, overflows to infinity.
    for (const Case& c :
         {Case{0, 0, 0, 5}, Case{0, 0, 5, 0}, Case{0, 0, -1, 5}, Case{0, 0, 5, -0.01f},
          Case{nan, 0, 5, 5}, Case{0, nan, 5, 5}, Case{0, 0, nan, 5}, Case{0, 0, 5, inf},
          Case{-inf, 0, 5, 5}, Case{max, 0, max, 5}}) {
        EXPECT_FALSE(Rect::from_xywh(c.x, c.y, c.w, c.h))
            << c.x << " " << c.y << " " << c.w << " " << c.h;
    }
    const auto r = Rect::from_xywh(-2, 3, 0.01f, 4);
    ASSERT_TRUE(r);
    EXPECT_FLOAT_EQ(r->right(), -1.99f);
    EXPECT_FLOAT_EQ(r->bottom(), 7);
}

}  // namespace
}  // namespace qb
