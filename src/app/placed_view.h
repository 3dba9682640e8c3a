// Where a page landed on a drawn sheet side, as the preview's hit tests read it: the
// rasteriser's own record.
#pragma once

#include "render/sheet_renderer.h"

namespace qb {

using SideRect = RectPt;
using PlacedView = PlacedPage;

}  // namespace qb
