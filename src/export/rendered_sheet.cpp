#include "export/rendered_sheet.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "render/pixmap.h"

namespace qb {
namespace {

std::uint8_t over_white(std::uint32_t c, std::uint32_t alpha) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, c + 255 - alpha));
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

// The same from Cairo's native-endian 0xAARRGGBB words.
void composite_words(const std::uint8_t* src, std::uint8_t* dst, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, src += 4, dst += 3) {
        std::uint32_t v;
        std::memcpy(&v, src, 4);
        const std::uint32_t a = v >> 24;
        dst[0] = over_white((v >> 16) & 0xFFu, a);
        dst[1] = over_white((v >> 8) & 0xFFu, a);
        dst[2] = over_white(v & 0xFFu, a);
    }
}

std::size_t pixel_count(const RenderedSheet& sheet) {
    return static_cast<std::size_t>(sheet.width) * sheet.height;
}

// The pixmap's pixels in row order, as many as `rgb` has room for, as if they were the
// sheet's RGBA bytes.
void composite_pixmap(const Pixmap& px, std::vector<std::uint8_t>& rgb) {
    std::uint8_t* dst = rgb.data();
    std::size_t room = rgb.size() / 3;
    for (std::uint32_t y = 0; y < px.height() && room > 0; ++y) {
        const std::size_t n = std::min<std::size_t>(px.width(), room);
        composite_words(px.data() + std::size_t{y} * px.stride(), dst, n);
        dst += n * 3;
        room -= n;
    }
}

}  // namespace

bool has_whole_picture(const RenderedSheet& sheet) {
    if (sheet.pixmap) {
        return sheet.pixmap->width() == sheet.width && sheet.pixmap->height() == sheet.height;
    }
    return static_cast<std::uint64_t>(sheet.width) * sheet.height * 4 == sheet.pixels.size();
}

bool is_opaque(const RenderedSheet& sheet) {
    if (const Pixmap* px = sheet.pixmap.get()) {
        std::uint32_t all = 0xFFFFFFFFu;
        for (std::uint32_t y = 0; y < px->height(); ++y) {
            const std::uint8_t* row = px->data() + std::size_t{y} * px->stride();
            for (std::uint32_t x = 0; x < px->width(); ++x) {
                std::uint32_t v;
                std::memcpy(&v, row + std::size_t{x} * 4, 4);
                all &= v;
            }
        }
        return (all >> 24) == 255;
    }
    const std::uint8_t* p = sheet.pixels.data();
    const std::size_t n = sheet.pixels.size();
    std::uint8_t all = 255;
    for (std::size_t i = 3; i < n; i += 4) all &= p[i];
    return all == 255;
}

std::vector<std::uint8_t> sheet_to_rgb(const RenderedSheet& sheet) {
    const std::size_t n = pixel_count(sheet);
    // Pixels missing from a short buffer stay white.
    std::vector<std::uint8_t> rgb(n * 3, 255);
    if (sheet.pixmap) {
        composite_pixmap(*sheet.pixmap, rgb);
    } else {
        composite(sheet.pixels.data(), rgb.data(), std::min(n, sheet.pixels.size() / 4));
    }
    return rgb;
}

std::vector<std::uint8_t> sheet_to_rgb(RenderedSheet&& sheet) {
    if (sheet.pixmap) {
        // Cairo's rows cannot become the result; the pixmap goes once it is read.
        std::vector<std::uint8_t> rgb = sheet_to_rgb(std::as_const(sheet));
        sheet.pixmap.reset();
        return rgb;
    }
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
