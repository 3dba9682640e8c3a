// The side panel's Letterheads tab: the letterheads, the one in use and its texts.
#pragma once

#include "app/app.h"

namespace qb {

// The tab's body, drawn by side_panel_ui while the tab is selected.
void letterheads_tab_ui(App& app);

}  // namespace qb
