// Sheet pictures decoded again by a second decoder (stb_image).
#include "export/sheet_picture.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>
#include <memory>

#include "export_fixture.h"

namespace qb {
namespace {

using namespace qb::test;

// Holds a picture file read back: its size in pixels and three bytes per pixel. rgb stays empty
// when decoding fails, so a comparison with real pixels fails too.
struct Decoded {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
};

Decoded decode(const fs::path& p) {
    Decoded d;
    int comp = 0;
    // The 3 makes the decoder deliver RGB whatever the file holds, so the bytes line up with those
    // of sheet_to_rgb; comp only receives the file's own channel count.
    std::unique_ptr<stbi_uc, void (*)(void*)> px(stbi_load(p.c_str(), &d.w, &d.h, &comp, 3),
                                                 stbi_image_free);
    // The cast comes first so that the product is computed in std::size_t rather than int.
    if (px) d.rgb.assign(px.get(), px.get() + static_cast<std::size_t>(d.w) * d.h * 3);
    return d;
}

// Average absolute difference per byte, for the lossy formats. b must be at least as long as a,
// since only a's length bounds the loop. An empty a gives 0/0, a NaN, which fails EXPECT_LT.
double mean_error(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double total = 0;
    for (std::size_t i = 0; i < a.size(); ++i) total += std::abs(int(a[i]) - int(b[i]));
    return total / static_cast<double>(a.size());
}

class SheetPictureTest : public ScratchDir {};

// A picture with few, well separated colours, as most sheets are.
RenderedSheet flat_sheet(std::uint32_t w, std::uint32_t h) {
    RenderedSheet s;
    s.width = w;
    s.height = h;
    s.width_pt = s.height_pt = 100;
    const std::uint8_t colours[][4] = {{255, 255, 255, 255}, {0, 0, 0, 255}, {232, 128, 30, 255},
                                       {30, 90, 200, 255},   {0, 0, 0, 0},   {60, 30, 0, 128}};
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // The colour changes every three pixels across and every two rows down: pixel (7, 3)
            // takes index (2 + 1) % 6 = 3, the blue.
            const auto& c = colours[(x / 3 + y / 2) % std::size(colours)];
            s.pixels.insert(s.pixels.end(), c, c + 4);
        }
    }
    return s;
}

TEST_F(SheetPictureTest, EachFormatDecodesToTheSidesPixels) {
    struct Case {
        const char* name;
        const char* magic;
        double tolerance;  // mean error per channel; 0: exact
    };
    const Case cases[] = {
        {"side.png", "\x89PNG", 0},       {"side.PNG", "\x89PNG", 0},
        {"side.apng", "\x89PNG", 0},      {"side.bmp", "BM", 0},
        {"side.Jpg", "\xFF\xD8\xFF", 3},  {"side.jpeg", "\xFF\xD8\xFF", 3},
        {"side.jfif", "\xFF\xD8\xFF", 3}, {"side.gif", "GIF8", 4},
    };
    // Odd width: BMP rows need padding.
    const RenderedSheet sheet = synthetic_sheet(301, 157, 100, 50);
    const std::vector<std::uint8_t> want = sheet_to_rgb(sheet);
    for (const Case& c : cases) {
        const fs::path p = dir_ / c.name;
        ASSERT_TRUE(save_sheet_picture(sheet, p)) << c.name;
        EXPECT_EQ(slurp(p).substr(0, std::string_view(c.magic).size()), c.magic) << c.name;
        const Decoded d = decode(p);
        // A wrong size stops the test here, before mean_error would index one buffer by the
        // other's length.
        ASSERT_EQ(d.w, 301) << c.name;
        ASSERT_EQ(d.h, 157) << c.name;
        if (c.tolerance == 0) {
            EXPECT_EQ(d.rgb, want) << c.name;
        } else {
            EXPECT_LT(mean_error(d.rgb, want), c.tolerance) << c.name;
        }
    }
    // One file per case: side.png and side.PNG count as two, and a save that left an extra file
    // behind would raise the total.
    EXPECT_EQ(files_in(dir_), std::size(cases));
}

// The rasteriser's pixmap and the same pixels as RGBA bytes make the same files.
TEST_F(SheetPictureTest, PixmapSidesGiveTheFilesOfTheirRgbaBytes) {
    const RenderedSheet rgba = synthetic_sheet(301, 157, 100, 50);  // partly translucent
    const RenderedSheet pixmap = as_pixmap_sheet(rgba);
    for (const char* ext : {".png", ".jpg", ".gif", ".bmp"}) {
        ASSERT_TRUE(save_sheet_picture(rgba, dir_ / (std::string("rgba") + ext))) << ext;
        ASSERT_TRUE(save_sheet_picture(pixmap, dir_ / (std::string("pixmap") + ext))) << ext;
        // Compared byte for byte, lossy formats included: the same input to the same encoder has
        // to give the same output.
        EXPECT_EQ(slurp(dir_ / (std::string("pixmap") + ext)),
                  slurp(dir_ / (std::string("rgba") + ext)))
            << ext;
    }
}

TEST_F(SheetPictureTest, BmpRowsArePaddedAndBottomUp) {
    const RenderedSheet sheet = flat_sheet(7, 5);  // 21 bytes a row, padded to 24
    const fs::path p = dir_ / "odd.bmp";
    ASSERT_TRUE(save_sheet_picture(sheet, p));
    const std::string f = slurp(p);
    // 54 bytes of headers (14 + 40), then five rows of 24: 174 in all.
    EXPECT_EQ(f.size(), 54u + 24 * 5);
    // First stored row is the bottom one; its first pixel is colour index (0 + 4/2) = orange,
    // stored blue, green, red.
    EXPECT_EQ(f.substr(54, 3), "\x1E\x80\xE8");
    // The padding after the row's 21 bytes of pixels. The string is built by count, as a literal
    // of zeros would compare as empty.
    EXPECT_EQ(f.substr(54 + 21, 3), std::string(3, '\0'));
    EXPECT_EQ(decode(p).rgb, sheet_to_rgb(sheet));
}

TEST_F(SheetPictureTest, GifKeepsFewColoursExactly) {
    // At most six distinct pixel values, far fewer than the 256 entries of a GIF colour table, so
    // no colour has to be approximated.
    const RenderedSheet sheet = flat_sheet(64, 40);
    const fs::path p = dir_ / "flat.gif";
    ASSERT_TRUE(save_sheet_picture(sheet, p));
    EXPECT_EQ(decode(p).rgb, sheet_to_rgb(sheet));  // white paper stays 255, 255, 255
}

TEST_F(SheetPictureTest, UnwritableOrUnknownExtensionsMakeNoFile) {
    const RenderedSheet sheet = flat_sheet(4, 4);
    struct Case {
        const char* name;
        const char* error;
    };
    // Three kinds of refusal: a picture type that is known but not written, no extension at all,
    // and an extension that is no picture type. The message repeats the extension as typed, and
    // only the last one counts in side.png.old.
    const Case cases[] = {
        {"side.tiff", "pictures of the type .tiff cannot be written"},
        {"side.TIF", "pictures of the type .TIF cannot be written"},
        {"side.webp", "pictures of the type .webp cannot be written"},
        {"side.qoi", "pictures of the type .qoi cannot be written"},
        {"side", "the file name has no picture extension"},
        {".png", "the file name has no picture extension"},  // a hidden file without extension
        {"side.txt", ".txt is not a picture extension"},
        {"side.png.old", ".old is not a picture extension"},
    };
    for (const Case& c : cases) {
        auto r = save_sheet_picture(sheet, dir_ / c.name);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(files_in(dir_), 0u);
}

TEST_F(SheetPictureTest, AFailedSaveKeepsThePreviousFile) {
    const fs::path p = dir_ / "keep.gif";
    ASSERT_TRUE(save_sheet_picture(flat_sheet(4, 4), p));
    const std::string old = slurp(p);
    // Wider than GIF allows: the encoder fails after the file was opened.
    RenderedSheet wide = synthetic_sheet(70000, 1, 100, 1);
    auto r = save_sheet_picture(wide, p);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the picture is too large for GIF");
    // The old bytes must survive, and the count of one shows that no partial or temporary file
    // stays beside them.
    EXPECT_EQ(slurp(p), old);
    EXPECT_EQ(files_in(dir_), 1u);

    // The directory "no" does not exist, so this save fails with the system's error instead of the
    // encoder's.
    auto missing = save_sheet_picture(flat_sheet(4, 4), dir_ / "no" / "x.png");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST_F(SheetPictureTest, LargeSidesGoThroughTheBufferWhole) {
    // Bigger than the write buffer many times over, in every format.
    const RenderedSheet sheet = synthetic_sheet(1240, 1754, 595.2756f, 841.88983f);
    const std::vector<std::uint8_t> want = sheet_to_rgb(sheet);
    for (const char* name : {"big.png", "big.bmp"}) {
        ASSERT_TRUE(save_sheet_picture(sheet, dir_ / name));
        EXPECT_EQ(decode(dir_ / name).rgb, want) << name;
    }
    ASSERT_TRUE(save_sheet_picture(sheet, dir_ / "big.jpg"));
    EXPECT_LT(mean_error(decode(dir_ / "big.jpg").rgb, want), 3.0);
}

}  // namespace
}  // namespace qb
