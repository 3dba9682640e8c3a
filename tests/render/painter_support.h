// Shared by the painter tests: the render fonts, white page pixmaps, a text sink that
// records every call (and draws it too), ink boxes, and PNG files for a person to look at.
#pragma once

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/placeholders.h"
#include "render/font.h"
#include "render/pixmap.h"
#include "render/text_sink.h"

namespace qb::test {

inline const RenderFonts& fonts() {
    static const RenderFonts f = load_render_fonts();
    return f;
}

// 7 March 2025, 2:05 PM, user "kim" on "workstation".
inline PlaceholderSources march7() {
    PlaceholderSources s;
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 14;
    t.tm_min = 5;
    s.local_time = t;
    s.env = [](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "USER") return "kim";
        return std::nullopt;
    };
    s.host_name = [] { return std::string("workstation"); };
    return s;
}

inline constexpr Rgba8 kWhite{255, 255, 255, 255};

inline Pixmap white_page(std::uint32_t w, std::uint32_t h) {
    auto p = Pixmap::create(w, h);
    EXPECT_TRUE(p) << p.error();
    p->fill(kWhite);
    return std::move(*p);
}

struct TextCall {
    bool rotated = false;
    const Font* font = nullptr;
    float size = 0;
    std::string text;
    float x = 0;  // pen x, or the centre when rotated
    float y = 0;  // baseline, or the centre when rotated
    float angle = 0;
    Rgb color;
    float opacity = 0;
};

class RecordingSink final : public TextSink {
  public:
    std::vector<TextCall> calls;

    void text(Pixmap& pixmap, const Font& font, float size, std::string_view text, float x, float y,
              Rgb color, float opacity) override {
        calls.push_back({false, &font, size, std::string(text), x, y, 0, color, opacity});
        glyph_text().text(pixmap, font, size, text, x, y, color, opacity);
    }
    void text_rotated(Pixmap& pixmap, const Font& font, float size, std::string_view text, float cx,
                      float cy, float angle, Rgb color, float opacity) override {
        calls.push_back({true, &font, size, std::string(text), cx, cy, angle, color, opacity});
        glyph_text().text_rotated(pixmap, font, size, text, cx, cy, angle, color, opacity);
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const TextCall& c : calls) out.push_back(c.text);
        return out;
    }
};

// The box, right and bottom exclusive, of the pixels that differ from white.
struct InkBox {
    std::uint32_t left = 0, top = 0, right = 0, bottom = 0;
    std::uint32_t width() const { return right - left; }
    std::uint32_t height() const { return bottom - top; }
};

inline bool is_ink(Rgba8 p, int threshold = 0) {
    return 255 - p.r > threshold || 255 - p.g > threshold || 255 - p.b > threshold;
}

// The box of the pixels for which `wanted` holds.
template <class Pred>
std::optional<InkBox> box_of(const Pixmap& p, Pred wanted) {
    InkBox box{p.width(), p.height(), 0, 0};
    bool any = false;
    for (std::uint32_t y = 0; y < p.height(); ++y) {
        for (std::uint32_t x = 0; x < p.width(); ++x) {
            if (!wanted(p.pixel(x, y))) continue;
            any = true;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    if (!any) return std::nullopt;
    return box;
}

inline std::optional<InkBox> ink_box(const Pixmap& p, int threshold = 0) {
    return box_of(p, [threshold](Rgba8 px) { return is_ink(px, threshold); });
}

inline int channel_distance(Rgba8 a, Rgba8 b) {
    return std::max(
        {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

// Where the test pictures go: pictures/ beside the test executable's working folder.
inline std::filesystem::path picture_folder() {
    return std::filesystem::current_path() / "pictures";
}

// Writes the pixmap as a PNG file (through a temporary file renamed over the target).
inline void write_png(const Pixmap& p, const std::string& name) {
    std::vector<std::uint8_t> rgba(std::size_t{p.width()} * p.height() * 4);
    for (std::uint32_t y = 0; y < p.height(); ++y) {
        for (std::uint32_t x = 0; x < p.width(); ++x) {
            const Rgba8 px = p.pixel(x, y);
            std::uint8_t* o = &rgba[(std::size_t{y} * p.width() + x) * 4];
            const unsigned a = px.a;
            o[0] = a ? static_cast<std::uint8_t>(std::min(255u, (px.r * 255u + a / 2) / a)) : 0;
            o[1] = a ? static_cast<std::uint8_t>(std::min(255u, (px.g * 255u + a / 2) / a)) : 0;
            o[2] = a ? static_cast<std::uint8_t>(std::min(255u, (px.b * 255u + a / 2) / a)) : 0;
            o[3] = px.a;
        }
    }
    const std::filesystem::path dir = picture_folder();
    std::filesystem::create_directories(dir);
    const std::filesystem::path target = dir / (name + ".png");
    const std::filesystem::path tmp = dir / (name + ".png.tmp");
    ASSERT_TRUE(stbi_write_png(tmp.c_str(), static_cast<int>(p.width()),
                               static_cast<int>(p.height()), 4, rgba.data(),
                               static_cast<int>(p.width() * 4)))
        << tmp;
    std::filesystem::rename(tmp, target);
}

}  // namespace qb::test
