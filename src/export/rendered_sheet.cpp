#include "export/rendered_sheet.h"

#include <algorithm>

namespace qb {
namespace {

std::uint8_t over_white(std::uint8_t c, std::uint8_t alpha) {
    return static_cast<std::uint8_t>(std::min(255, c + 255 - alpha));
}

// Works front to back, so `dst` may be `src` itself: every write lands at or before the
// bytes still to be read.
void composite(const std::uint8_t* src, std::uint8_t* dst, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, src += 4, dst += 3) {
        const std::uint8_t a = src[3];
        const std::uint8_t r = over_white(src[0], a);
        const std::uint8_t g = over_white(src[1], a);
        const std::uint8_t b = over_white(src[2], a);
        dst[0] = r;
        dst[1] = g;
        dst[2] = b;
    }
}

std::size_t pixel_count(const RenderedSheet& sheet) {
    return static_cast<std::size_t>(sheet.width) * sheet.height;
}

}  // namespace

bool has_whole_picture(const RenderedSheet& sheet) {
    return static_cast<std::uint64_t>(sheet.width) * sheet.height * 4 == sheet.pixels.size();
}

std::vector<std::uint8_t> sheet_to_rgb(const RenderedSheet& sheet) {
    const std::size_t n = pixel_count(sheet);
    // Pixels missing from a short buffer stay white.
    std::vector<std::uint8_t> rgb(n * 3, 255);
    composite(sheet.pixels.data(), rgb.data(), std::min(n, sheet.pixels.size() / 4));
    return rgb;
}

std::vector<std::uint8_t> sheet_to_rgb(RenderedSheet&& sheet) {
    const std::size_t n = pixel_count(sheet);
    std::vector<std::uint8_t> rgb = std::move(sheet.pixels);
    sheet.pixels.clear();
    const std::size_t have = std::min(n, rgb.size() / 4);
    composite(rgb.data(), rgb.data(), have);
    rgb.resize(n * 3, 255);
    if (have < n) std::fill(rgb.begin() + static_cast<std::ptrdiff_t>(have * 3), rgb.end(), 255);
    return rgb;
}

}  // namespace qb
