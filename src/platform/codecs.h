// Picture codecs: decoding PNG, JPEG, GIF and BMP files into RGBA pixels.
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

}  // namespace qb
