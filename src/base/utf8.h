// UTF-8 text helpers: checking and stepping through sequences, lossy decoding of bytes and
// paths, appending code points, and counting and cutting text by Unicode scalar values
// rather than bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// Where the UTF-8 sequence at `i` ends, or where it goes wrong.
struct Utf8Step {
    std::size_t len = 0;  // bytes of the valid sequence; 0 when it is not valid
    std::size_t bad = 0;  // when not valid: the offending byte, or s.size() when the text
                          // ends inside the sequence
};

// One sequence of strict UTF-8 at s[i] (i < s.size()): no overlong forms, no encoded
// surrogates, nothing beyond U+10FFFF.
inline Utf8Step utf8_step(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned b0 = byte(i);
    if (b0 < 0x80) return {1, 0};
    std::size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 == 0xE0) {
        len = 3, lo = 0xA0;  // overlong
    } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
        len = 3;
    } else if (b0 == 0xED) {
        len = 3, hi = 0x9F;  // no encoded surrogates
    } else if (b0 == 0xF0) {
        len = 4, lo = 0x90;  // overlong
    } else if (b0 >= 0xF1 && b0 <= 0xF3) {
        len = 4;
    } else if (b0 == 0xF4) {
        len = 4, hi = 0x8F;  // beyond U+10FFFF
    } else {
        return {0, i};
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) return {0, s.size()};
        const unsigned b = byte(i + k);
        if (b < lo || b > hi) return {0, i + k};
        lo = 0x80, hi = 0xBF;
    }
    return {len, 0};
}

// Whether the whole text is strict UTF-8.
bool valid_utf8(std::string_view s);

// Appends the code point (at most U+10FFFF) as UTF-8.
void append_utf8(std::string& out, char32_t cp);

// The bytes as UTF-8 text; every invalid sequence (each maximal ill-formed part) becomes
// one U+FFFD.
std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);
std::string decode_utf8_lossy(std::string_view bytes);

// UTF-16 code units as UTF-8 text; every unpaired surrogate becomes U+FFFD.
std::string decode_utf16_lossy(std::span<const char16_t> units);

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
    const Utf8Step st = utf8_step(text, i);
    if (st.len == 0) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = b0 & (0x7F >> st.len);
    for (std::size_t k = 1; k < st.len; ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += st.len;
    return cp;
}

// Unicode's White_Space property.
bool unicode_space(char32_t c);

// The text without Unicode white space at either end.
std::string trim_unicode_space(std::string_view s);

template <class F>
void for_each_char(std::string_view text, F&& f) {
    std::size_t i = 0;
    while (i < text.size()) f(next_char(text, i));
}

}  // namespace qb
