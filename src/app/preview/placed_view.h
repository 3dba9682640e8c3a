// Where a page landed on a drawn sheet side, as the preview's hit tests read it.
#pragma once

#include <cstdint>

#include "render/geometry.h"

namespace qb {

// x, y, width, height in side points.
struct SideRect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
};

struct PlacedView {
    SideRect cell_rect;
    SideRect page_rect;
    std::uint64_t page_id = 0;
    Transform to_sheet;  // page points of the unrotated page to side points
};

}  // namespace qb
