// The side panel's Page tags tab: the page tags, the one in use and its lines.
#pragma once

#include "app/app.h"

namespace qb {

// The tab's body, drawn by side_panel_ui while the tab is selected.
void page_tags_tab_ui(App& app);

}  // namespace qb
