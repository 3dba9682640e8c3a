// The side panel on the left edge: the tab bar and the body of the selected tab. Not shown
// in full screen.
#pragma once

#include "app/app.h"

namespace qb {

// The side panel's body.
void side_panel_contents(App& app);

// The body of the selected tab (`selected_tab`); its deferred actions are applied after its
// last row.
void side_panel_ui(App& app);

}  // namespace qb
