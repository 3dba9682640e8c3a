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
        std::ofstream old(file);
        old << "an older file";
    }
    ASSERT_TRUE(save_png(file, p).has_value());

    int w = 0, h = 0, n = 0;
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
    const WindowScreenshot p{2, 3, std::vector<std::uint8_t>(24, 9)};
    const auto missing = save_png(dir_ / "no" / "such" / "folder.png", p);
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();

    const auto mismatched = save_png(dir_ / "bad.png", WindowScreenshot{4, 4, {1, 2, 3}});
    EXPECT_FALSE(mismatched.has_value());
    EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace qb
