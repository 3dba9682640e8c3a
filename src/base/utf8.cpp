/*
 * Converts between bytes, UTF-16 units, paths and code points, with UTF-8 as the common form.
 * Checking and lossy decoding step through the input with utf8_step, which finds a sequence's
 * length or its offending byte. Counting and cutting look only at single bytes, not whole
 * sequences, so they need text that is already valid; decode_utf8_lossy produces such text.
 */
#include "base/utf8.h"

#include <algorithm>

namespace qb {

namespace {

// Trusts the lead byte and checks nothing after it; a stray continuation byte counts as 1, so the
// caller still moves forward.
std::size_t lead_length(unsigned char c) {
    return c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

}  // namespace

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Step st = utf8_step(s, i);
        if (st.len == 0) return false;
        i += st.len;
    }
    return true;
}

// Each byte after the first carries six bits: U+20AC gives E2 82 AC. Surrogates are not refused
// here, so callers must filter them, as decode_utf16_lossy does.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string decode_utf16_lossy(std::span<const char16_t> units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t u = units[i];
        const bool high = u >= 0xD800 && u <= 0xDBFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // U+1F600.
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else {
            append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? char32_t{0xFFFD} : u);
        }
    }
    return out;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Utf8Step st = utf8_step(bytes, i);
        if (st.len > 0) {
            out.append(bytes.substr(i, st.len));
            i += st.len;
        } else {
            // One replacement for the maximal ill-formed part: the bytes before the offending
            // one, or the lead byte alone when it is the offending one.
            out += "\xEF\xBF\xBD";
            // For E2 82 41, st.bad is the index of 41, so one U+FFFD is written and the A is kept.
            // A wrong lead byte has st.bad == i, and only i + 1 gets past it.
            i = std::max(st.bad, i + 1);
        }
    }
    return out;
}

std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes) {
    return decode_utf8_lossy(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::size_t utf8_count(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::size_t utf8_prefix_bytes(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < text.size(); ++k) {
        i += lead_length(static_cast<unsigned char>(text[i]));
    }
    // A sequence cut off at the end of the text can carry i past it.
    return i < text.size() ? i : text.size();
}

std::vector<std::string> utf8_chunks(std::string_view text, std::size_t n) {
    std::vector<std::string> pieces;
    // With n at 0 no piece would take any bytes and the loop below would never end.
    if (n == 0) n = 1;
    do {
        const std::size_t len = utf8_prefix_bytes(text, n);
        pieces.emplace_back(text.substr(0, len));
        text.remove_prefix(len);
    } while (!text.empty());
    return pieces;
}

std::string path_to_text(const std::filesystem::path& path) {
    return decode_utf8_lossy(std::string_view(path.native()));
}

std::string file_name_text(const std::filesystem::path& path) {
    // The last real component: "a/b/" and "a/b/." both end in "b"; "a/.." and "/" in none.
    std::filesystem::path last;
    bool found = false;
    for (const auto& part : path.relative_path()) {
        if (part.empty() || part == ".") continue;
        last = part;
        found = true;
    }
    if (!found || last == "..") return {};
    return path_to_text(last);
}

bool unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string trim_unicode_space(std::string_view s) {
    // Here s.size() means that no visible character was found yet. For " a b ", begin becomes 1
    // and end 4; text of spaces only leaves begin above end and gives the empty text.
    std::size_t begin = s.size(), end = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t at = i;
        if (!unicode_space(next_char(s, i))) {
            if (begin == s.size()) begin = at;
            end = i;
        }
    }
    return begin < end ? std::string(s.substr(begin, end - begin)) : std::string{};
}

}  // namespace qb
