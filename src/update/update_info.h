// The update information ("latest.json") and the comparison of versions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qb {

// The program's own version, the project's version in the build.
extern const std::string_view CURRENT_VERSION;

// The string member `name` of the JSON object in `text`: leading U+FEFF characters are
// skipped, and only spaces, tabs, line feeds and carriage returns may follow the object. None
// for anything else (not an object, no such member, not a string, a syntax error). When a
// member appears twice the last one counts.
std::optional<std::string> json_string_field(std::string_view text, std::string_view name);

// Whether version a is newer than b: trimmed, leading lower-case "v"s dropped, split at "."
// and "-", each part a number (an optional "+" and ASCII digits that fit in 64 bits) or 0,
// compared position by position with missing positions as 0.
bool version_newer(std::string_view a, std::string_view b);

}  // namespace qb
