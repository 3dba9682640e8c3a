// The tabs of the side panel; the selected one lives in the application state.
#pragma once

#include <cstdint>

namespace qb {

enum class SideTab : std::uint8_t { Layout, Jobs, Notes, Letterheads, PageTags };

}  // namespace qb
