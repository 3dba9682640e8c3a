#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/utf8.h"
#include "update/update_info.h"

namespace qb {

const std::string_view CURRENT_VERSION = QB_VERSION;

namespace {

// An optional "+" and ASCII digits that fit in 64 bits; 0 for anything else.
std::uint64_t version_part(std::string_view part) {
    if (part.starts_with('+')) part.remove_prefix(1);
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9') return 0;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, because unsigned arithmetic would wrap silently instead of
        // failing.
        if (value > (UINT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

std::vector<std::uint64_t> version_parts(std::string_view text) {
    const std::string trimmed = trim_unicode_space(text);
    std::string_view rest = trimmed;
    while (rest.starts_with('v')) rest.remove_prefix(1);
    std::vector<std::uint64_t> parts;
    for (;;) {
        const std::size_t sep = rest.find_first_of(".-");
        // At the last part sep is npos, and substr then takes all that remains, so the list has at
        // least one entry.
        parts.push_back(version_part(rest.substr(0, sep)));
        if (sep == std::string_view::npos) break;
        rest.remove_prefix(sep + 1);
    }
    return parts;
}

}  // namespace

bool version_newer(std::string_view a, std::string_view b) {
    const std::vector<std::uint64_t> pa = version_parts(a), pb = version_parts(b);
    for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const std::uint64_t x = i < pa.size() ? pa[i] : 0;
        const std::uint64_t y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

}  // namespace qb
