// The side panel's Notes tab: the note kinds to place and the selected note's fields.
#pragma once

#include "app/app.h"

namespace qb {

// The tab's body, drawn by side_panel_ui while the tab is selected.
void notes_tab_ui(App& app);

}  // namespace qb
