// Screenshots that the program saved, read back for tests that count pixels of a colour.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "model/note.h"
#include "platform/codecs.h"

namespace qb::testing {

struct ScreenshotPicture {
    DecodedPicture p;
    // Pixels of exactly this colour in the columns [x0, x1).
    int count(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint32_t x0,
              std::uint32_t x1 = std::numeric_limits<std::uint32_t>::max()) const {
        int n = 0;
        for (std::uint32_t y = 0; y < p.height; ++y) {
            for (std::uint32_t x = x0; x < std::min(x1, p.width); ++x) {
                const std::uint8_t* px = &p.rgba[(std::size_t{y} * p.width + x) * 4];
                n += px[0] == r && px[1] == g && px[2] == b;
            }
        }
        return n;
    }
    int count(Rgb c, std::uint32_t x0,
              std::uint32_t x1 = std::numeric_limits<std::uint32_t>::max()) const {
        return count(c.r, c.g, c.b, x0, x1);
    }
};

inline ScreenshotPicture load_screenshot(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    auto decoded = decode_picture(bytes);
    EXPECT_TRUE(decoded.has_value()) << path;
    return {decoded ? std::move(*decoded) : DecodedPicture{}};
}

}  // namespace qb::testing
