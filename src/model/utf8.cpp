/*
 * Converts raw bytes, UTF-16 and paths to UTF-8, and measures or cuts text by scalar values. The
 * decoders check their input and put U+FFFD where it is malformed. The counting and cutting
 * functions look only at the bits that mark lead and continuation bytes, so they expect valid text
 * such as the decoders return.
 */
#include "model/utf8.h"

namespace qb {

namespace {

// Length of the valid sequence at `i`, or 0 when it is ill-formed; `bad` then gets the
// length of its maximal ill-formed part (at least 1).
std::size_t sequence_at(std::span<const std::uint8_t> s, std::size_t i, std::size_t& bad) {
    const std::uint8_t c = s[i];
    bad = 1;
    if (c < 0x80) return 1;
    std::size_t len;
    std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out because they could only begin overlong forms; they end in the last
    // branch with stray continuation bytes and F5 to FF.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;  // overlong
        if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;  // overlong
        if (c == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) {
            // Input that ends inside a sequence is replaced as one part: a final E2 82 gives `bad`
            // = 2.
            bad = k;
            return 0;
        }
        const std::uint8_t cc = s[i + k];
        const std::uint8_t l = k == 1 ? lo : 0x80;
        const std::uint8_t h = k == 1 ? hi : 0xBF;
        if (cc < l || cc > h) {
            // The offending byte is not counted, so decoding resumes on it: in E2 41 only E2 is
            // replaced and the "A" survives.
            bad = k;
            return 0;
        }
    }
    return len;
}

// Never returns 0, even for a stray continuation byte, so callers that step by it move forward.
std::size_t lead_length(unsigned char c) {
    return c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

}  // namespace

// Does no checking: surrogates and values above 10FFFF must be filtered out by the caller.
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
            // Each half carries 10 bits: D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600, all in
            // hex.
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else {
            // A high surrogate without its partner consumes one unit only, so the unit after it is
            // still decoded on its own.
            append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? char32_t{0xFFFD} : u);
        }
    }
    return out;
}

std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 1;
        const std::size_t len = sequence_at(bytes, i, bad);
        if (len > 0) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
            i += len;
        } else {
            // U+FFFD in UTF-8. One bad byte can grow to three, so the result may exceed the
            // reserved size.
            out += "\xEF\xBF\xBD";
            i += bad;
        }
    }
    return out;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    return decode_utf8_lossy(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::size_t utf8_count(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) {
        // Continuation bytes have the form 10xxxxxx; counting all the others counts one per
        // character.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::size_t utf8_prefix_bytes(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < text.size(); ++k) {
        i += lead_length(static_cast<unsigned char>(text[i]));
    }
    // A sequence cut off at the end can carry `i` past the text, so the result is capped.
    return i < text.size() ? i : text.size();
}

std::vector<std::string> utf8_chunks(std::string_view text, std::size_t n) {
    std::vector<std::string> pieces;
    // With 0 the prefix would be empty and the loop would never finish.
    if (n == 0) n = 1;
    // "abcde" with `n` = 2 gives "ab", "cd" and "e". Testing at the end lets empty text yield its
    // one piece.
    do {
        const std::size_t len = utf8_prefix_bytes(text, n);
        pieces.emplace_back(text.substr(0, len));
        text.remove_prefix(len);
    } while (!text.empty());
    return pieces;
}

std::string path_to_text(const std::filesystem::path& path) {
    // On POSIX a native path is plain bytes that need not be valid UTF-8, hence the lossy
    // decoding.
    return decode_utf8_lossy(std::string_view(path.native()));
}

std::string file_name_text(const std::filesystem::path& path) {
    // The last real component: "a/b/" and "a/b/." both end in "b"; "a/.." and "/" in none.
    std::filesystem::path last;
    bool found = false;
    // relative_path drops the root, so "/" has no parts to visit. A trailing slash shows up as an
    // empty part, which is skipped.
    for (const auto& part : path.relative_path()) {
        if (part.empty() || part == ".") continue;
        last = part;
        found = true;
    }
    if (!found || last == "..") return {};
    return path_to_text(last);
}

}  // namespace qb
