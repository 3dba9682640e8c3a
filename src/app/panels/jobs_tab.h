// The side panel's Jobs tab: the job list, its order and names, and the paper saved.
#pragma once

#include "app/app.h"

namespace qb {

// The tab's body, drawn by side_panel_ui while the tab is selected.
void jobs_tab_ui(App& app);

}  // namespace qb
