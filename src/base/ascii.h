// ASCII-only case and white-space helpers, for extensions, keywords and settings values: they
// leave every other byte alone, so UTF-8 text stays intact, and they do not depend on the
// locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qb {

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool ascii_letter(char c) { return ascii_lower(c) != ascii_upper(c); }

inline std::string ascii_lowercase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// Equality ignoring the case of ASCII letters.
constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

constexpr bool ascii_iends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && ascii_iequals(s.substr(s.size() - tail.size()), tail);
}

// The text without leading and trailing ASCII white space.
constexpr std::string_view trim_space(std::string_view s) {
    constexpr std::string_view space = " \t\r\n\f\v";
    const auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(space);
    return s.substr(first, last - first + 1);
}

}  // namespace qb
