// The sheet preview in the central panel: the current side as it will print, or every side
// as thumbnails, with the pointer's selection, note and page drags, zoom and pan.
#pragma once

#include "app/app.h"
#include "app/preview/preview_pointer.h"
#include "app/ui/gui_host.h"

namespace qb {

// Fills the rest of the current toolkit window; returns this frame's zoom percentage (100
// without sides and in the thumbnails view).
float preview_ui(App& app, GuiFrame& frame);

// The toolkit's clicks and drags on the item just added (the preview's area), told the way
// the preview asks: a drag starts once the pointer moved past the toolkit's threshold while
// pressed, and a release after a drag is no click. `time` is the frame's input time.
PreviewResponse read_preview_response(bool released_on_item, double time);

// The central panel's body: the preview, its percentage stored in `zoom_percent`.
void preview_panel(App& app, GuiFrame& frame, float& zoom_percent);

}  // namespace qb
