// The toolbar: the row of icon buttons along the top of the window.
#pragma once

#include "app/app.h"
#include "app/ui/gui_host.h"

namespace qb {

// The toolbar's body, given the zoom percentage the preview showed in the previous frame;
// `window` takes the window requests (close, full screen), null without a window.
void toolbar_panel_contents(App& app, GuiFrame* window, float previous_zoom);

}  // namespace qb
