// The program's own version: shown to the user and compared with the version an update
// location offers.
#pragma once

#include <string_view>

namespace qb {

inline constexpr std::string_view CURRENT_VERSION = "0.3.2";

}  // namespace qb
