/*
 * Checks the way of a window picture from OpenGL's pixels to a file. Rows are first turned
 * top-down and made opaque, then written by save_png or, with the format taken from the extension,
 * by save_screenshot. Written files are decoded again with stb_image, so the checks do not rest on
 * the code that wrote them. The fixture gives each test an empty folder, which also lets a test
 * count what a save leaves behind.
 */
#include "app/ui/screenshot.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qb {
namespace {

namespace fs = std::filesystem;

class ScreenshotFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = fs::path(::testing::TempDir()) / ("qb_shot_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// Three rows of two pixels, bottom row first as OpenGL gives them, alpha left at 0.
WindowScreenshot bottom_up_picture() {
    WindowScreenshot p{2, 3, {}};
    for (std::uint8_t row = 0; row < 3; ++row) {
        for (std::uint8_t x = 0; x < 2; ++x) {
            // Red holds the stored row and green the column, so a pixel tells where it came from
            // after the flip.
            p.rgba.insert(p.rgba.end(), {row, x, 7, 0});
        }
    }
    return p;
}

TEST(Screenshot, RowsFlippedAndOpaque) {
    WindowScreenshot p = bottom_up_picture();
    flip_rows_opaque(p.rgba, p.width, p.height);
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 2; ++x) {
            const std::uint8_t* px = &p.rgba[(y * 2 + x) * 4];
            // The stored rows 0, 1, 2 must come out as 2, 1, 0: the top row, y = 0, has red 2.
            EXPECT_EQ(px[0], 2 - y) << "row " << y;
            EXPECT_EQ(px[1], x);
            EXPECT_EQ(px[3], 255);
        }
    }
}

TEST_F(ScreenshotFiles, SavedPngReadsBackTheSame) {
    WindowScreenshot p = bottom_up_picture();
    flip_rows_opaque(p.rgba, p.width, p.height);
    const fs::path file = dir_ / "shot.png";
    {
        // The target already exists with other content, so the save has to replace it.
        std::ofstream old(file);
        old << "an older file";
    }
    ASSERT_TRUE(save_png(file, p).has_value());

    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels whatever the file holds, to match the RGBA bytes of
    // p. The buffer belongs to the caller until stbi_image_free.
    unsigned char* px = stbi_load(file.c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    EXPECT_TRUE(std::equal(p.rgba.begin(), p.rgba.end(), px));
    stbi_image_free(px);
    // Only the picture is left: the temporary file was renamed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ScreenshotFiles, FailuresAreReportedAndLeaveNothing) {
    // 2 × 3 pixels of 4 bytes are 24, so the picture is well formed and only the missing folder
    // can make the save fail.
    const WindowScreenshot p{2, 3, std::vector<std::uint8_t>(24, 9)};
    const auto missing = save_png(dir_ / "no" / "such" / "folder.png", p);
    ASSERT_FALSE(missing.has_value());
    // Error 2 is ENOENT on Linux; the message has to carry the system's reason.
    EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();

    // A 4 × 4 picture needs 64 bytes and has three, so it must be refused.
    const auto mismatched = save_png(dir_ / "bad.png", WindowScreenshot{4, 4, {1, 2, 3}});
    EXPECT_FALSE(mismatched.has_value());
    EXPECT_TRUE(fs::is_empty(dir_));
}

// The screenshot mode's save: the extension picks the format in any letter case, the folder
// is made first, and the file decodes as that format with the picture's colours.
TEST_F(ScreenshotFiles, ExtensionPicksTheFormatAndTheFolderIsMade) {
    // 16 × 8 in four flat quarters, so that JPEG keeps the colours close.
    WindowScreenshot p{16, 8, {}};
    const std::uint8_t colours[4][3] = {
        {200, 30, 40}, {20, 160, 60}, {30, 40, 210}, {250, 250, 250}};
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            // y / 4 picks the upper or lower half and x / 8 the left or right: x = 13, y = 6 gives
            // 1 * 2 + 1 = 3, the last colour.
            const std::uint8_t* c = colours[(y / 4) * 2 + x / 8];
            p.rgba.insert(p.rgba.end(), {c[0], c[1], c[2], 0});  // alpha as OpenGL may leave it
        }
    }
    struct Case {
        const char* name;
        std::string magic;
        // The largest difference allowed in a channel. JPEG is lossy; the others must match
        // exactly, GIF too, as four colours fit in its palette.
        int tolerance;
    };
    const Case cases[] = {
        {"new/folder/shot.jpg", "\xFF\xD8\xFF", 12},
        {"shot.JPEG", "\xFF\xD8\xFF", 12},
        {"deeper/still/shot.bmp", "BM", 0},
        {"shot.Gif", "GIF8", 0},
        {"shot.PNG", "\x89PNG", 0},
    };
    for (const Case& c : cases) {
        const fs::path file = dir_ / c.name;
        const auto saved = save_screenshot(file, p);
        ASSERT_TRUE(saved.has_value()) << c.name << ": " << saved.error();
        std::ifstream in(file, std::ios::binary);
        std::string head(c.magic.size(), '\0');
        // The first bytes show which format was really written, whatever the name says.
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(head, c.magic) << c.name;

        int w = 0, h = 0, n = 0;
        unsigned char* px = stbi_load(file.c_str(), &w, &h, &n, 4);
        ASSERT_NE(px, nullptr) << c.name;
        EXPECT_EQ(w, 16);
        EXPECT_EQ(h, 8);
        // One point in each quarter, away from the borders at x = 8 and y = 4, where JPEG may
        // blend neighbouring colours.
        for (std::uint32_t y : {1u, 6u}) {
            for (std::uint32_t x : {2u, 13u}) {
                const std::uint8_t* c0 = colours[(y / 4) * 2 + x / 8];
                const unsigned char* got = px + (y * 16 + x) * 4;
                for (int k = 0; k < 3; ++k) {
                    EXPECT_NEAR(got[k], c0[k], c.tolerance) << c.name << " at " << x << "," << y;
                }
                EXPECT_EQ(got[3], 255);
            }
        }
        stbi_image_free(px);
    }
}

TEST_F(ScreenshotFiles, OtherExtensionsMakeNoFile) {
    // The picture is well formed, so the extension is the only reason to refuse it.
    const WindowScreenshot p{2, 3, std::vector<std::uint8_t>(24, 9)};
    for (const char* name : {"shot.tiff", "shot.txt", "shot"}) {
        EXPECT_FALSE(save_screenshot(dir_ / name, p).has_value()) << name;
    }
    EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace qb
