// Picture codecs: decoding PNG, JPEG, GIF and BMP files into RGBA pixels, and resizing them.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace qb {

// Rows from the top, four bytes a pixel (red, green, blue, alpha), alpha not premultiplied.
struct DecodedPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Recognises the format by its content; an error text for anything it cannot decode.
std::expected<DecodedPicture, std::string> decode_picture(std::span<const std::uint8_t> bytes);

// Resizes RGBA pixels (alpha not premultiplied, `width` × `height`, tightly packed) to
// `new_width` × `new_height` with a triangle (linear) filter; colours are weighted by their
// alpha, so transparent pixels do not bleed into their neighbours. An error text for a size
// that is zero or too large, pixels that do not match the size, or too little memory.
std::expected<std::vector<std::uint8_t>, std::string> resize_rgba_triangle(
    std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
    std::uint32_t new_width, std::uint32_t new_height);
// The same for premultiplied pixels, whose colours are already weighted; the four channels may
// come in any order as long as alpha is the fourth.
std::expected<std::vector<std::uint8_t>, std::string> resize_premultiplied_triangle(
    std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
    std::uint32_t new_width, std::uint32_t new_height);

}  // namespace qb
