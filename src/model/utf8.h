// UTF-8 text helpers: lossy decoding of bytes and paths, and counting and cutting text by
// Unicode scalar values rather than bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// The bytes as UTF-8 text; every invalid sequence (each maximal ill-formed part) becomes
// one U+FFFD.
std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);
std::string decode_utf8_lossy(std::string_view bytes);

// UTF-16 code units as UTF-8 text; every unpaired surrogate becomes U+FFFD.
std::string decode_utf16_lossy(std::span<const char16_t> units);

// Appends one scalar value as UTF-8.
void append_utf8(std::string& out, char32_t cp);

// Number of Unicode scalar values in valid UTF-8 text.
std::size_t utf8_count(std::string_view text);

// Byte length of the first `n` scalar values of valid UTF-8 text (all of it when shorter).
std::size_t utf8_prefix_bytes(std::string_view text, std::size_t n);

// The text cut into pieces of at most `n` scalar values each, in order; the empty text
// gives one empty piece. `n` must be at least 1.
std::vector<std::string> utf8_chunks(std::string_view text, std::size_t n);

// A path as text, invalid characters replaced.
std::string path_to_text(const std::filesystem::path& path);

// The last component of a path (the file name with its extension) as text; the empty text
// when the path has none (empty, a root, or ending in "..").
std::string file_name_text(const std::filesystem::path& path);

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

// The text without leading and trailing ASCII white space.
inline std::string_view trim_space(std::string_view s) {
    constexpr std::string_view space = " \t\r\n\f\v";
    const auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(space);
    return s.substr(first, last - first + 1);
}

}  // namespace qb
