// The sheet preview in the central panel: the current side as it will print, or every side
// as thumbnails, with the pointer's selection, note and page drags, zoom and pan.
#pragma once

#include "app/app.h"
#include "app/ui/gui_host.h"

namespace qb {

// Fills the rest of the current toolkit window; returns this frame's zoom percentage (100
// without sides and in the thumbnails view).
float preview_ui(App& app, GuiFrame& frame);

// The central panel's body: the preview, its percentage stored in `zoom_percent`.
void preview_panel(App& app, GuiFrame& frame, float& zoom_percent);

}  // namespace qb
