// The pieces of a printed page: the drawing resolution, the fit on the paper, and the picture
// as it is sent (turned upright, over white, lossless).
#include "printing/print_job.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <limits>

#include "platform/print_device.h"

namespace qb {
namespace {

// The RGB rows of a page picture, decompressed by zlib itself.
std::vector<std::uint8_t> rgb_of(const PagePicture& pic) {
    std::vector<std::uint8_t> out(std::size_t{pic.width} * pic.height * 3);
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, pic.flate.data(), pic.flate.size()), Z_OK);
    EXPECT_EQ(size, out.size());
    return out;
}

Pixmap pixmap(std::uint32_t w, std::uint32_t h, Rgba8 (*colour)(std::uint32_t, std::uint32_t)) {
    auto p = Pixmap::create(w, h);
    EXPECT_TRUE(p);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) p->set_pixel(x, y, colour(x, y));
    }
    return std::move(*p);
}

Rgba8 pattern(std::uint32_t x, std::uint32_t y) {
    return {static_cast<std::uint8_t>(x % 251), static_cast<std::uint8_t>(y % 241),
            static_cast<std::uint8_t>((x * 7 + y * 3) % 239), 255};
}

TEST(PagePicture, AWidePictureIsTurnedAQuarterClockwise) {
    const Pixmap wide = pixmap(3000, 2000, pattern);
    const auto pic = page_picture(wide);
    ASSERT_TRUE(pic) << pic.error();
    EXPECT_EQ(pic->width, 2000u);
    EXPECT_EQ(pic->height, 3000u);
    const auto rgb = rgb_of(*pic);
    // The first row is the first column read from the bottom up; every pixel follows.
    for (std::uint32_t c = 0; c < 2000; ++c) {
        const Rgba8 want = pattern(0, 1999 - c);
        ASSERT_EQ(rgb[c * 3], want.r) << c;
        ASSERT_EQ(rgb[c * 3 + 1], want.g) << c;
        ASSERT_EQ(rgb[c * 3 + 2], want.b) << c;
    }
    std::size_t wrong = 0;
    for (std::uint32_t r = 0; r < 3000; r += 7) {
        for (std::uint32_t c = 0; c < 2000; c += 3) {
            const Rgba8 want = pattern(r, 1999 - c);
            const std::size_t i = (std::size_t{r} * 2000 + c) * 3;
            wrong += rgb[i] != want.r || rgb[i + 1] != want.g || rgb[i + 2] != want.b;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(PagePicture, UprightAndSquarePicturesKeepTheirRows) {
    for (auto [w, h] : {std::pair{40u, 60u}, std::pair{50u, 50u}}) {
        const auto pic = page_picture(pixmap(w, h, pattern));
        ASSERT_TRUE(pic);
        EXPECT_EQ(pic->width, w);
        EXPECT_EQ(pic->height, h);
        const auto rgb = rgb_of(*pic);
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::size_t i = (std::size_t{y} * w + x) * 3;
                ASSERT_EQ(rgb[i], pattern(x, y).r);
                ASSERT_EQ(rgb[i + 2], pattern(x, y).b);
            }
        }
    }
}

TEST(PagePicture, PixelsArePrintedOverWhite) {
    struct Case {
        Rgba8 premultiplied;
        std::array<std::uint8_t, 3> printed;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {255, 255, 255}},       // transparent: paper white
        {{12, 200, 99, 255}, {12, 200, 99}},   // opaque: its own colour
        {{0, 0, 0, 128}, {127, 127, 127}},     // half-transparent black: grey
        {{100, 20, 0, 128}, {227, 147, 127}},  // half-transparent colour
    };
    for (const Case& c : cases) {
        auto p = Pixmap::create(1, 2);
        ASSERT_TRUE(p);
        p->set_pixel(0, 0, c.premultiplied);
        p->set_pixel(0, 1, c.premultiplied);
        const auto pic = page_picture(*p);
        ASSERT_TRUE(pic);
        const auto rgb = rgb_of(*pic);
        EXPECT_EQ(rgb[0], c.printed[0]);
        EXPECT_EQ(rgb[1], c.printed[1]);
        EXPECT_EQ(rgb[2], c.printed[2]);
    }
}

TEST(PrintResolution, TheLowerOfPrinterAndCallerAndNeverBelow72) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float printer, request, want;
    };
    const Case cases[] = {
        {600, 200, 200}, {150, 200, 150}, {300, 300, 300}, {50, 200, 72},
        {600, 50, 72},   {600, nan, 72},  {nan, 200, 72},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(print_resolution(c.printer, c.request), c.want) << c.printer << " " << c.request;
    }
}

TEST(FitOnPaper, AsLargeAsTheShapeAllowsAndCentred) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::uint32_t w, h;
        std::int64_t paper_w, paper_h;
        PagePlacement want;
    };
    const Case cases[] = {
        // A4 at 600 dpi, an A4 side at 300 dpi: twice as large, filling the paper.
        {2480, 3508, 4960, 7016, {0, 0, 4960, 7016}},
        // Letter at 600 dpi, a Letter side at 200 dpi.
        {1700, 2200, 5100, 6600, {0, 0, 5100, 6600}},
        // A Letter side on A4 at 600 dpi: as wide as the paper, centred from top to bottom.
        {1700, 2200, 4960, 7016, {0, 298, 4960, 6419}},
        // An A4 side on Letter: as high as the paper, centred from side to side.
        {2480, 3508, 5100, 6600, {217, 0, 4666, 6600}},
        // Sizes beyond 32 bits saturate; the centring still does not overflow.
        {1,
         1,
         std::int64_t{1} << 40,
         std::int64_t{1} << 40,
         {((std::int64_t{1} << 40) - kMax) / 2, ((std::int64_t{1} << 40) - kMax) / 2, kMax, kMax}},
        // A sliver rounds to nothing rather than to a negative size.
        {32767, 1, 100, 7000, {0, 3500, 100, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit_on_paper(c.w, c.h, c.paper_w, c.paper_h), c.want)
            << c.w << "x" << c.h << " on " << c.paper_w << "x" << c.paper_h;
    }
}

TEST(JobName, CutAtACharacterBoundary) {
    EXPECT_EQ(cut_at_character("Report", 255), "Report");
    EXPECT_EQ(cut_at_character("Report", 3), "Rep");
    EXPECT_EQ(cut_at_character("a\xC3\xA9", 2), "a");  // "aé": é does not fit whole
    EXPECT_EQ(cut_at_character("a\xC3\xA9", 3), "a\xC3\xA9");
    const std::string euros = [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "\xE2\x82\xAC";  // 300 bytes
        return s;
    }();
    EXPECT_EQ(cut_at_character(euros, kMaxJobNameBytes).size(), 255u);
    EXPECT_EQ(cut_at_character(euros.substr(1), kMaxJobNameBytes).size(), 254u);
}

}  // namespace
}  // namespace qb
