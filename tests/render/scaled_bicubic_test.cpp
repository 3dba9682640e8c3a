// The fast bicubic path against Cairo's own best filter over the same transforms.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/pixmap.h"
#include "render/scaled_bicubic.h"

namespace qb {
namespace {

Pixmap make(std::uint32_t w, std::uint32_t h, Rgba8 fill) {
    auto p = Pixmap::create(w, h);
    EXPECT_TRUE(p) << p.error();
    p->fill(fill);
    return std::move(*p);
}

// A page-like picture: white paper with hard black strokes, colour blocks and a gradient,
// the cases where filters differ most.
Pixmap page_picture(std::uint32_t w, std::uint32_t h) {
    Pixmap p = make(w, h, {255, 255, 255, 255});
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            if ((x / 3 + y / 5) % 7 == 0) p.set_pixel(x, y, {0, 0, 0, 255});
            if (x > w / 2 && y > h / 2) {
                p.set_pixel(x, y,
                            {static_cast<std::uint8_t>(x * 255 / w), 90,
                             static_cast<std::uint8_t>(y * 255 / h), 255});
            }
            if (x > 10 && x < 20 && y < h / 3) p.set_pixel(x, y, {200, 30, 30, 255});
        }
    }
    return p;
}

struct Diff {
    int max = 0;
    double mean = 0;
};

Diff compare(const Pixmap& a, const Pixmap& b) {
    Diff d;
    double sum = 0;
    for (std::uint32_t y = 0; y < a.height(); ++y) {
        for (std::uint32_t x = 0; x < a.width(); ++x) {
            const Rgba8 p = a.pixel(x, y), q = b.pixel(x, y);
            const int m = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b),
                                    std::abs(p.a - q.a)});
            d.max = std::max(d.max, m);
            sum += m;
        }
    }
    d.mean = sum / (static_cast<double>(a.width()) * a.height());
    return d;
}

TEST(ScaledBicubic, MatchesCairosBestFilterForScaleAndTranslate) {
    const Pixmap src = page_picture(160, 220);
    struct Case {
        float sx, sy, tx, ty;
        BlendMode blend;
        float opacity;
    };
    const Case cases[] = {
        {0.9993f, 0.9993f, 12.37f, 8.81f, BlendMode::SourceOver, 1},  // an untrimmed page
        {1, 1, 3.5f, 0.25f, BlendMode::SourceOver, 1},                // shifted only
        {0.62f, 0.62f, 5.2f, 40.7f, BlendMode::SourceOver, 1},        // trimmed and shrunk
        {0.23f, 0.23f, 1.1f, 2.9f, BlendMode::SourceOver, 1},         // a preview
        {1.33f, 1.33f, -7.6f, -3.3f, BlendMode::SourceOver, 1},       // picture to page
        {3.1f, 2.2f, -200.4f, -100.6f, BlendMode::SourceOver, 1},     // enlarged, beyond 2x
        {0.04f, 0.05f, 30.5f, 30.5f, BlendMode::SourceOver, 1},       // beyond a shrink of 16
        {0.81f, 1.17f, 9.9f, -4.4f, BlendMode::Multiply, 1},
        {0.81f, 0.81f, 9.9f, 4.4f, BlendMode::SourceOver, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << " x " << c.sy << " at " << c.tx << ", " << c.ty);
        const Transform t = Transform::scaling(c.sx, c.sy).then_translate(c.tx, c.ty);
        const PixmapPaint paint{c.opacity, c.blend, FilterQuality::Bicubic};
        ASSERT_TRUE(detail::scaled_bicubic_applies(paint, t));
        // A coloured backdrop, so that edges, coverage and the blend all count.
        Pixmap fast = make(180, 240, {40, 120, 200, 255});
        Pixmap cairo = make(180, 240, {40, 120, 200, 255});
        ASSERT_TRUE(draw_pixmap(fast, src, paint, t));
        ASSERT_TRUE(detail::draw_pixmap_cairo(cairo, src, paint, t));
        // Within a few levels at the hardest edges, and almost everywhere the same.
        const Diff d = compare(fast, cairo);
        EXPECT_LE(d.max, 3);
        EXPECT_LT(d.mean, 0.1);
    }
}

TEST(ScaledBicubic, LargeDrawingsSharedOutInBandsMatchCairoToo) {
    // Large enough to be split over threads: the rows at the bands' seams must be as good
    // as every other.
    const Pixmap src = page_picture(1100, 1500);
    const Transform t = Transform::scaling(0.9971f, 0.9971f).then_translate(3.3f, 7.6f);
    const PixmapPaint paint{1, BlendMode::SourceOver, FilterQuality::Bicubic};
    Pixmap fast = make(1110, 1510, {255, 255, 255, 255});
    Pixmap cairo = make(1110, 1510, {255, 255, 255, 255});
    ASSERT_TRUE(draw_pixmap(fast, src, paint, t));
    ASSERT_TRUE(detail::draw_pixmap_cairo(cairo, src, paint, t));
    const Diff d = compare(fast, cairo);
    // A few more pixels, a few more where the sub-pixel phases round apart.
    EXPECT_LE(d.max, 4);
    EXPECT_LT(d.mean, 0.1);
    // And the same picture every time.
    Pixmap again = make(1110, 1510, {255, 255, 255, 255});
    ASSERT_TRUE(draw_pixmap(again, src, paint, t));
    EXPECT_EQ(compare(fast, again).max, 0);
}

TEST(ScaledBicubic, DrawnStraightOverTheBackdropAsCairoCompositesTheResult) {
    // The result laid over a backdrop of every kind (opaque, translucent, empty) must be what
    // compositing the same result as a picture of its own gives, to the last level.
    Pixmap src = page_picture(120, 90);
    for (std::uint32_t y = 0; y < 90; y += 7) {
        for (std::uint32_t x = 0; x < 120; ++x) src.set_pixel(x, y, {0, 40, 80, 128});
    }
    const Transform t = Transform::scaling(0.71f, 0.83f).then_translate(6.3f, 4.6f);
    const PixmapPaint paint{1, BlendMode::SourceOver, FilterQuality::Bicubic};
    for (const Rgba8 backdrop : {Rgba8{40, 120, 200, 255}, Rgba8{20, 10, 60, 100}, Rgba8{}}) {
        SCOPED_TRACE(int(backdrop.a));
        Pixmap result = make(100, 90, {});
        ASSERT_TRUE(draw_pixmap(result, src, paint, t));
        Pixmap composited = make(100, 90, backdrop);
        ASSERT_TRUE(detail::draw_pixmap_cairo(composited, result,
                                              {1, BlendMode::SourceOver, FilterQuality::Nearest},
                                              Transform::identity()));
        Pixmap direct = make(100, 90, backdrop);
        ASSERT_TRUE(draw_pixmap(direct, src, paint, t));
        EXPECT_EQ(compare(direct, composited).max, 0);
    }
}

TEST(ScaledBicubic, WideAndNarrowVectorsGiveTheSamePixels) {
    Pixmap src = page_picture(700, 900);
    for (std::uint32_t y = 0; y < 900; y += 11) {
        for (std::uint32_t x = 0; x < 700; ++x) src.set_pixel(x, y, {0, 40, 80, 128});
    }
    struct Case {
        float sx, sy, tx, ty;
        BlendMode blend;
    };
    const Case cases[] = {
        {0.86f, 0.86f, 3.4f, 5.1f, BlendMode::SourceOver},      // a PDF page onto a 4-up side
        {0.31f, 0.33f, 0.6f, 0.2f, BlendMode::SourceOver},      // a preview texture
        {1.7f, 1.2f, -11.3f, -6.8f, BlendMode::Multiply},       // enlarged, through a picture
        {0.9993f, 0.9993f, 1.5f, 2.5f, BlendMode::SourceOver},  // banded over threads
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << " x " << c.sy);
        const Transform t = Transform::scaling(c.sx, c.sy).then_translate(c.tx, c.ty);
        const PixmapPaint paint{1, c.blend, FilterQuality::Bicubic};
        Pixmap wide = make(720, 920, {40, 120, 200, 255});
        Pixmap narrow = make(720, 920, {40, 120, 200, 255});
        ASSERT_TRUE(draw_pixmap(wide, src, paint, t));
        detail::set_wide_vectors(false);
        const bool drawn = draw_pixmap(narrow, src, paint, t);
        detail::set_wide_vectors(true);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(compare(wide, narrow).max, 0);
    }
}

TEST(ScaledBicubic, LeavesTurnsMirrorsWholePixelCopiesAndSourceBlendsToCairo) {
    const PixmapPaint best{1, BlendMode::SourceOver, FilterQuality::Bicubic};
    EXPECT_FALSE(detail::scaled_bicubic_applies(best, Transform::rotation(10)));
    EXPECT_FALSE(detail::scaled_bicubic_applies(best, Transform::scaling(-1, 1)));
    EXPECT_FALSE(detail::scaled_bicubic_applies(best, Transform::translation(3, 4)));
    EXPECT_FALSE(detail::scaled_bicubic_applies(best, Transform::scaling(0, 1)));
    EXPECT_FALSE(detail::scaled_bicubic_applies({1, BlendMode::Source, FilterQuality::Bicubic},
                                                Transform::scaling(2, 2)));
    EXPECT_TRUE(detail::scaled_bicubic_applies(best, Transform::translation(3.5f, 4)));
}

TEST(ScaledBicubic, APictureOutsideTheDestinationDrawsNothing) {
    const Pixmap src = make(10, 10, {0, 0, 0, 255});
    Pixmap dst = make(20, 20, {255, 255, 255, 255});
    const PixmapPaint best{1, BlendMode::SourceOver, FilterQuality::Bicubic};
    EXPECT_TRUE(draw_pixmap(dst, src, best, Transform::scaling(1.5f, 1.5f).then_translate(40, 2)));
    EXPECT_TRUE(
        draw_pixmap(dst, src, best, Transform::scaling(0.5f, 0.5f).then_translate(-5.5f, 2)));
    for (std::uint32_t y = 0; y < 20; ++y) {
        for (std::uint32_t x = 0; x < 20; ++x) ASSERT_EQ(dst.pixel(x, y).r, 255);
    }
}

}  // namespace
}  // namespace qb
