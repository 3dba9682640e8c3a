// The Settings window: the appearance, preferences, the program's own printer, the printers,
// updates and the file exports.
#pragma once

#include "app/app.h"
#include "app/ui/gui_host.h"

namespace qb {

// The window's body; sets `settings_changed` when it changed the layout settings, so that
// the frame bumps the generation. `window` is null without a window.
void settings_window(App& app, GuiFrame* window, bool& settings_changed);

}  // namespace qb
