#include "icon/icon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace qb {

// For the messages of failed pixel checks.
static std::ostream& operator<<(std::ostream& os, const Rgba8& p) {
    return os << '(' << int{p.r} << ", " << int{p.g} << ", " << int{p.b} << ", " << int{p.a} << ')';
}

namespace {

Pixmap icon(std::uint32_t size) {
    auto p = draw_icon(size);
    EXPECT_TRUE(p) << (p ? "" : p.error());
    return std::move(*p);
}

constexpr Rgba8 kClear{};
constexpr Rgba8 kPaper{255, 255, 255, 255};
constexpr Rgba8 kBody{46, 62, 98, 255};
constexpr Rgba8 kBand{72, 94, 140, 255};
constexpr Rgba8 kAccent{232, 128, 30, 255};
constexpr Rgba8 kBlue{52, 92, 170, 255};
constexpr Rgba8 kSlot{22, 30, 50, 255};
constexpr Rgba8 kMiniPage{236, 241, 250, 255};
constexpr Rgba8 kGrey{150, 160, 182, 255};

TEST(Icon, At256EveryShapeSitsOnTheDesignGrid) {
    const Pixmap p = icon(256);
    ASSERT_EQ(p.width(), 256u);
    ASSERT_EQ(p.height(), 256u);
    struct Sample {
        std::uint32_t x, y;
        Rgba8 expected;
        const char* what;
    };
    const Sample samples[] = {
        {128, 1, kClear, "above the front sheet, beside the back one"},
        {0, 0, kClear, "top-left corner"},
        {255, 255, kClear, "bottom-right corner, outside the paper"},
        {17, 105, kClear, "cut off by the body's rounded corner"},
        {30, 150, kBody, "printer body"},
        {128, 110, kBand, "top band"},
        {190, 20, kPaper, "back sheet, right of the front one"},
        {100, 45, kAccent, "first bar"},
        {100, 61, kBlue, "second bar"},
        {140, 77, kPaper, "right of the short third bar"},
        {206, 152, kAccent, "lamp"},
        {50, 185, kSlot, "paper slot, left of the output sheet"},
        {80, 203, kBlue, "left page heading"},
        {150, 203, kAccent, "right page heading"},
        {90, 216, kGrey, "left page line"},
        {110, 240, kMiniPage, "left page, below its lines"},
        {128, 220, kPaper, "between the two pages: no fold line"},
    };
    for (const Sample& s : samples) {
        EXPECT_EQ(p.pixel(s.x, s.y), s.expected) << s.what << " at " << s.x << "," << s.y;
    }
}

// The output sheet's outline runs along x = 56; the stroke is 6 units at 256 and 10 below 25.
TEST(Icon, BelowTwentyFivePixelsTheDetailMakesWayForAFoldLine) {
    struct Case {
        std::uint32_t size;
        bool small;
    };
    for (const Case c : {Case{16, true}, Case{24, true}, Case{25, false}, Case{32, false}}) {
        SCOPED_TRACE(c.size);
        const Pixmap p = icon(c.size);
        const float s = c.size / 256.0f;
        const auto at = [&](float x, float y) {
            return p.pixel(static_cast<std::uint32_t>(x * s), static_cast<std::uint32_t>(y * s));
        };
        // Middle of the first bar: orange on the normal icon, plain paper on the small one.
        const Rgba8 bar = at(116, 46);
        if (c.small) {
            EXPECT_EQ(bar, kPaper);
        } else {
            EXPECT_GT(int{bar.r} - int{bar.b}, 100) << bar;
        }
        // Between the two pages the small icon has its grey fold line; the normal one has
        // paper there, touched at most by the edge of a page.
        const Rgba8 fold = at(130, 220);
        if (c.small) {
            EXPECT_LT(fold.r, 235) << fold;
        } else {
            EXPECT_GT(fold.r, 240) << fold;
        }
    }
}

TEST(Icon, SixteenPixels) {
    const Pixmap p = icon(16);
    EXPECT_EQ(p.pixel(0, 0), kClear);
    EXPECT_EQ(p.pixel(15, 15), kClear);
    // Design 32..48 × 144..160: body only.
    EXPECT_EQ(p.pixel(2, 9), kBody);
    // Design 96..112 × 32..48: the front sheet without its bars.
    EXPECT_EQ(p.pixel(6, 2), kPaper);
    // Design 128..144 × 208..224: a quarter covered by the fold line (120, 132, 156) on paper.
    const Rgba8 fold = p.pixel(8, 13);
    EXPECT_EQ(fold.a, 255);
    EXPECT_NEAR(fold.r, 221, 2);
    EXPECT_NEAR(fold.g, 224, 2);
    EXPECT_NEAR(fold.b, 230, 2);
    // The lamp's radius grows to 14: design 192..208 × 144..160 is mostly orange.
    const Rgba8 lamp = p.pixel(12, 9);
    EXPECT_GT(int{lamp.r} - int{lamp.b}, 60) << lamp;
}

std::vector<Point> points_of(const std::optional<Path>& p) {
    return p ? p->points() : std::vector<Point>{};
}

TEST(Icon, RoundedRectangleRadius) {
    // Under half the height: used as given.
    auto band = rounded_rect_path(16, 104, 224, 30, 14);
    ASSERT_TRUE(band);
    EXPECT_EQ(band->points().front(), (Point{30, 104}));
    EXPECT_EQ(band->verbs().size(), 10u);
    // Larger than half a side: reduced to that half.
    const std::vector<Point> wide = points_of(rounded_rect_path(0, 0, 10, 4, 100));
    const std::vector<Point> expected = {{2, 0}, {8, 0}, {10, 0}, {10, 2}, {10, 2}, {10, 4}, {8, 4},
                                         {2, 4}, {0, 4}, {0, 2},  {0, 2},  {0, 0},  {2, 0}};
    EXPECT_EQ(wide, expected);
    EXPECT_EQ(points_of(rounded_rect_path(0, 0, 4, 10, 100)).front(), (Point{2, 0}));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(rounded_rect_path(nan, 0, 10, 10, 2));
    EXPECT_FALSE(rounded_rect_path(0, 0, inf, 10, 2));
    EXPECT_FALSE(rounded_rect_path(0, 0, 10, 10, nan));
    EXPECT_FALSE(rounded_rect_path(0, 0, 0, 10, 2));
    EXPECT_FALSE(rounded_rect_path(0, 0, 10, -1, 2));
}

// The quadratic corners are drawn as their exact cubics, not as circular arcs.
TEST(Icon, CornersAreTheExactCubicsOfTheQuadratics) {
    auto a = Pixmap::create(64, 64);
    auto b = Pixmap::create(64, 64);
    ASSERT_TRUE(a && b);
    const Transform t = Transform::scaling(2, 2);
    const Paint paint{{0, 0, 0}};
    fill_path(*a, *rounded_rect_path(2, 3, 26, 20, 12), paint, FillRule::Winding, t);
    // r = 10: each corner's cubic controls lie 2/3 of the way from its ends to the corner.
    const float k = 10.0f / 3.0f;
    Path cubic;
    cubic.move_to(12, 3)
        .line_to(18, 3)
        .cubic_to(18 + 2 * k, 3, 28, 13 - 2 * k, 28, 13)
        .line_to(28, 13)
        .cubic_to(28, 13 + 2 * k, 18 + 2 * k, 23, 18, 23)
        .line_to(12, 23)
        .cubic_to(12 - 2 * k, 23, 2, 13 + 2 * k, 2, 13)
        .line_to(2, 13)
        .cubic_to(2, 13 - 2 * k, 12 - 2 * k, 3, 12, 3)
        .close();
    fill_path(*b, cubic, paint, FillRule::Winding, t);
    int differing = 0, max_diff = 0;
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            const int d = std::abs(int{a->pixel(x, y).a} - int{b->pixel(x, y).a});
            differing += d != 0;
            max_diff = std::max(max_diff, d);
        }
    }
    EXPECT_LE(max_diff, 1) << differing << " pixels differ";
}

TEST(Icon, InvalidRectanglesDrawNothing) {
    auto p = Pixmap::create(8, 8);
    ASSERT_TRUE(p);
    const Transform t = Transform::identity();
    fill_rect_rgb(*p, t, 0, 0, 0, 8, 0x0000FF);
    fill_rect_rgb(*p, t, 0, 0, 8, -2, 0x0000FF);
    fill_rect_rgb(*p, t, 0, 0, std::numeric_limits<float>::infinity(), 8, 0x0000FF);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) ASSERT_EQ(p->pixel(x, y), kClear);
    }
    // Red sits in the lowest byte.
    fill_rect_rgb(*p, t, 0, 0, 8, 8, 0x1E80E8);
    EXPECT_EQ(p->pixel(4, 4), kAccent);
}

}  // namespace
}  // namespace qb
