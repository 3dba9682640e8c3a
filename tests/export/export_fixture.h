// Helpers of the export tests: synthetic rendered sides, a scratch folder per test, reading
// files and running the command-line tools that check our files independently.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "export/rendered_sheet.h"
#include "render/pixmap.h"

namespace qb::test {

namespace fs = std::filesystem;

// A side with paper-white background, grey and coloured bands and rows of small dark marks
// like lines of text. Opaque except a translucent block, premultiplied like the rasteriser's.
inline RenderedSheet synthetic_sheet(std::uint32_t w, std::uint32_t h, float w_pt, float h_pt,
                                     std::uint32_t seed = 1) {
    RenderedSheet s;
    s.width = w;
    s.height = h;
    s.width_pt = w_pt;
    s.height_pt = h_pt;
    s.pixels.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &s.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            std::uint8_t r = 255, g = 255, b = 255, a = 255;
            if (y < h / 8) {  // coloured heading band, a smooth gradient
                r = static_cast<std::uint8_t>(40 + 150 * x / w);
                g = static_cast<std::uint8_t>(90 + (seed * 37) % 100);
                b = static_cast<std::uint8_t>(200 - 120 * y / (h / 8 + 1));
            } else if (y % 24 < 14 && x > w / 12 && x < w - w / 12) {
                // A "word" is a run of marks; the gaps between words come from the generator.
                const std::uint32_t word = (x + (y / 24) * 7 + seed * 13) / 11;
                const bool gap = ((word * 2246822519u) >> 28) < 3;
                if (!gap && x % 6 < 4) r = g = b = 30;  // letters four pixels wide
            }
            if (x > w / 2 && x < w / 2 + w / 6 && y > h / 2 && y < h / 2 + h / 10) {
                a = 128;  // translucent block: premultiplied colour over nothing
                r = static_cast<std::uint8_t>(r / 4);
                g = static_cast<std::uint8_t>(g / 2);
                b = static_cast<std::uint8_t>(b / 2);
            }
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        }
    }
    return s;
}

// The same side held as the rasteriser hands sides over: in a pixmap, without RGBA bytes.
inline RenderedSheet as_pixmap_sheet(const RenderedSheet& rgba) {
    auto px = Pixmap::create(rgba.width, rgba.height);
    if (!px) throw std::runtime_error(px.error());
    for (std::uint32_t y = 0; y < rgba.height; ++y) {
        for (std::uint32_t x = 0; x < rgba.width; ++x) {
            const std::uint8_t* p =
                &rgba.pixels[(static_cast<std::size_t>(y) * rgba.width + x) * 4];
            px->set_pixel(x, y, {p[0], p[1], p[2], p[3]});
        }
    }
    RenderedSheet s = rgba;
    s.pixels.clear();
    s.pixmap = std::make_shared<Pixmap>(std::move(*px));
    return s;
}

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::size_t files_in(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Standard output of a command, and whether it exited with 0.
struct CommandResult {
    bool ok = false;
    std::string out;
};

inline CommandResult run(const std::string& command) {
    CommandResult r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    r.ok = ::pclose(p) == 0;
    return r;
}

class ScratchDir : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        dir_ = fs::temp_directory_path() / ("qb-export-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

}  // namespace qb::test
