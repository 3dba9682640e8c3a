/*
 * Checks Pixmap and the calls that paint into it: size limits, the channel order shared with
 * Cairo, transforms, blending, filters, refused drawings and reading one source from several
 * threads. The drawing tests create pixmaps with make(), paint with fill_rect() or draw_pixmap(),
 * and read the result back with pixel(). Colours are premultiplied by alpha throughout, and where
 * blending rounds, the tests allow a difference of 1.
 */
#include "render/pixmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "render/draw.h"

namespace qb {
namespace {

// For sizes that create() accepts: a function that returns a value cannot use ASSERT, so execution
// runs on to the dereference. The default fill is fully transparent.
Pixmap make(std::uint32_t w, std::uint32_t h, Rgba8 fill = {}) {
    auto p = Pixmap::create(w, h);
    EXPECT_TRUE(p) << p.error();
    p->fill(fill);
    return std::move(*p);
}

// 32767 is the longest side accepted. 16385 × 16384 passes that limit on both sides and is refused
// for its area, just over 1 GiB at four bytes a pixel. For the last case width × height × 4 would
// overflow even 64 bits.
TEST(Pixmap, ZeroAndTooLargeSizesAreErrorsNotCrashes) {
    struct Case {
        std::uint32_t w, h;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{0, 0}, Case{32768, 1}, Case{1, 32768},
                          Case{16385, 16384}, Case{4294967295u, 4294967295u}}) {
        auto p = Pixmap::create(c.w, c.h);
        ASSERT_FALSE(p) << c.w << " x " << c.h;
        EXPECT_NE(p.error().find("cannot create"), std::string::npos) << p.error();
    }
    for (const Case& c : {Case{1, 1}, Case{32767, 1}, Case{1, 32767}}) {
        auto p = Pixmap::create(c.w, c.h);
        ASSERT_TRUE(p) << p.error();
        EXPECT_EQ(p->width(), c.w);
        EXPECT_EQ(p->height(), c.h);
        EXPECT_EQ(p->pixel(c.w - 1, c.h - 1), (Rgba8{0, 0, 0, 0}));  // starts transparent
    }
}

TEST(Pixmap, AccessorReadsAndWritesWhatCairoDrawsInRgbaOrder) {
    // Cairo draws, we read.
    Pixmap a = make(4, 4);
    ASSERT_TRUE(fill_rect(a, *Rect::from_xywh(0, 0, 4, 4), {{10, 20, 30}}, Transform::identity()));
    // Three different channel values, so a swap would show. Cairo keeps a pixel as one
    // native-endian ARGB word, which is not RGBA byte order.
    EXPECT_EQ(a.pixel(2, 1), (Rgba8{10, 20, 30, 255}));
    // We write, Cairo reads: as a source and as a destination.
    Pixmap src = make(4, 4);
    src.set_pixel(1, 2, {200, 0, 0, 255});
    // Premultiplied: no channel may exceed the alpha, here 100 against 128.
    src.set_pixel(3, 3, {0, 0, 100, 128});
    Pixmap dst = make(4, 4);
    dst.set_pixel(0, 0, {0, 0, 255, 255});
    ASSERT_TRUE(draw_pixmap(dst, src, {}, Transform::identity()));
    EXPECT_EQ(dst.pixel(1, 2), (Rgba8{200, 0, 0, 255}));
    EXPECT_EQ(dst.pixel(3, 3), (Rgba8{0, 0, 100, 128}));
    // A half-transparent paint over our own blue pixel blends with it.
    ASSERT_TRUE(
        fill_rect(dst, *Rect::from_xywh(0, 0, 1, 1), {{255, 0, 0}, 0.5f}, Transform::identity()));
    const Rgba8 p = dst.pixel(0, 0);
    EXPECT_EQ(p.a, 255);
    // Half of red 255 is 127.5 and the other half stays blue; the paper's opaque alpha is kept.
    EXPECT_NEAR(p.r, 128, 1);
    EXPECT_NEAR(p.b, 127, 1);
    // Filling and copying.
    Pixmap f = make(3, 2, Rgba8::premultiplied({255, 128, 0}, 128));
    // 255 × 128 / 255 = 128 and 128 × 128 / 255 = 64.
    EXPECT_EQ(f.pixel(2, 1), (Rgba8{128, 64, 0, 128}));
    auto copy = f.clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->pixel(0, 0), f.pixel(0, 0));
    // Clearing a pixel of the clone must not reach the original, so the two cannot share storage.
    copy->set_pixel(0, 0, {});
    EXPECT_EQ(f.pixel(0, 0), (Rgba8{128, 64, 0, 128}));
}

TEST(Pixmap, ScaleThenTranslateLandsAtTheTranslatedScaledSquare) {
    const Pixmap src = make(10, 10, {255, 0, 0, 255});
    Pixmap dst = make(40, 40);
    const Transform t = Transform::identity().then_scale(2, 2).then_translate(5, 7);
    ASSERT_TRUE(draw_pixmap(dst, src, {}, t));
    // Scaled first, moved after: [5, 25) × [7, 27). The other order would give [10, 30) × [14, 34).
    for (std::uint32_t y = 0; y < 40; ++y) {
        for (std::uint32_t x = 0; x < 40; ++x) {
            const bool inside = x >= 5 && x < 25 && y >= 7 && y < 27;
            ASSERT_EQ(dst.pixel(x, y).a, inside ? 255 : 0) << x << "," << y;
        }
    }
}

TEST(Pixmap, OpacityBlendModesAndFilters) {
    const Pixmap grey = make(4, 4, {128, 128, 128, 255});
    Pixmap over = make(4, 4);
    ASSERT_TRUE(draw_pixmap(over, grey, {0.5f}, Transform::identity()));
    EXPECT_NEAR(over.pixel(1, 1).a, 128, 1);
    // Premultiplied red falls with the opacity as well: 128 × 0.5 = 64.
    EXPECT_NEAR(over.pixel(1, 1).r, 64, 1);

    Pixmap mul = make(4, 4, {200, 100, 50, 255});
    ASSERT_TRUE(draw_pixmap(mul, grey, {1, BlendMode::Multiply}, Transform::identity()));
    const Rgba8 m = mul.pixel(2, 2);
    // Multiply gives 200 × 128 / 255 = 100, and likewise 50 and 25.
    EXPECT_NEAR(m.r, 100, 1);
    EXPECT_NEAR(m.g, 50, 1);
    EXPECT_NEAR(m.b, 25, 1);
    EXPECT_EQ(m.a, 255);

    // Black and white enlarged eight times: nearest keeps two values, bilinear ramps
    // between the pixel centres, bicubic (Cairo's best) at least smooths the edge.
    Pixmap two = make(2, 1);
    two.set_pixel(0, 0, {0, 0, 0, 255});
    two.set_pixel(1, 0, {255, 255, 255, 255});
    for (FilterQuality q :
         {FilterQuality::Nearest, FilterQuality::Bilinear, FilterQuality::Bicubic}) {
        Pixmap big = make(16, 8);
        ASSERT_TRUE(draw_pixmap(big, two, {1, BlendMode::SourceOver, q}, Transform::scaling(8, 8)));
        int between = 0;
        for (std::uint32_t x = 0; x < 16; ++x) {
            const std::uint8_t r = big.pixel(x, 4).r;
            // The source centres land at 4 and 12, so bilinear ramps over pixels 4 to 11, from
            // about 16 to 239. All eight count as between; asking for six leaves room for
            // rounding.
            between += r > 10 && r < 245;
        }
        EXPECT_EQ(big.pixel(0, 4).r, 0);
        EXPECT_EQ(big.pixel(15, 4).r, 255);
        const int want = q == FilterQuality::Nearest ? 0 : q == FilterQuality::Bilinear ? 6 : 1;
        EXPECT_GE(between, want) << static_cast<int>(q);
        if (q == FilterQuality::Nearest) {
            EXPECT_EQ(between, 0);
        }
    }
}

TEST(Pixmap, AnUnusableTransformDrawsNothingAndSpoilsNothingAfter) {
    const Pixmap src = make(4, 4, {0, 255, 0, 255});
    Pixmap dst = make(8, 8);
    // Neither a zero scale nor NaN can be inverted. Cairo keeps an error in the context or surface
    // it struck, so the good drawing at the end shows that none was left behind.
    EXPECT_FALSE(draw_pixmap(dst, src, {}, Transform::scaling(0, 1)));
    EXPECT_FALSE(draw_pixmap(dst, src, {}, Transform::translation(NAN, 0)));
    EXPECT_FALSE(
        fill_rect(dst, *Rect::from_xywh(0, 0, 8, 8), {{0, 0, 0}}, Transform::scaling(1, 0)));
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) ASSERT_EQ(dst.pixel(x, y).a, 0);
    }
    EXPECT_TRUE(draw_pixmap(dst, src, {}, Transform::translation(2, 2)));
    EXPECT_EQ(dst.pixel(3, 3), (Rgba8{0, 255, 0, 255}));
}

TEST(Pixmap, OneSourceDrawnFromManyThreadsAtOnce) {
    Pixmap src = make(64, 64);
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            src.set_pixel(
                x, y, {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 0, 255});
        }
    }
    const Transform t = Transform::rotation(17).then_scale(1.7f, 1.3f).then_translate(30, 10);
    Pixmap expected = make(128, 128);
    ASSERT_TRUE(draw_pixmap(expected, src, {1, BlendMode::SourceOver, FilterQuality::Bicubic}, t));
    // One counter a thread, so no two threads write the same element. The vector must not grow
    // while they hold references into it.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int& bad : mismatches) {
        threads.emplace_back([&] {
            for (int n = 0; n < 10; ++n) {
                Pixmap out = make(128, 128);
                // The result needs no check here: a failed drawing leaves `out` empty and shows up
                // as mismatches.
                draw_pixmap(out, src, {1, BlendMode::SourceOver, FilterQuality::Bicubic}, t);
                for (std::uint32_t y = 0; y < 128; ++y) {
                    for (std::uint32_t x = 0; x < 128; ++x)
                        bad += out.pixel(x, y) != expected.pixel(x, y);
                }
            }
        });
    }
    // Joining comes before the counters are read, and before the locals the threads refer to go
    // away.
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace qb
