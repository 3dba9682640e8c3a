// Decoding UTF-8 into Unicode scalar values, one malformed sequence at a time as U+FFFD.
#pragma once

#include <cstdint>
#include <string_view>

namespace qb {

// The scalar value at text[i], advancing i past it; U+FFFD for a malformed sequence, whose
// first byte alone is consumed.
inline char32_t next_char(std::string_view text, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t len = (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > text.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

template <class F>
void for_each_char(std::string_view text, F&& f) {
    std::size_t i = 0;
    while (i < text.size()) f(next_char(text, i));
}

}  // namespace qb
