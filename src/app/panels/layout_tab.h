// The side panel's Layout tab: the printer, the paper and the layout settings.
#pragma once

#include "app/app.h"

namespace qb {

// The tab's body, drawn by side_panel_ui while the tab is selected.
void layout_tab_ui(App& app);

}  // namespace qb
