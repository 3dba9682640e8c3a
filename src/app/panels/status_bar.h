// The status bar along the bottom of the window: the side shown, the counts of pages, jobs
// and sheets, the last status text and the zoom.
#pragma once

#include "app/app.h"

namespace qb {

// The status bar's body.
void status_panel_contents(App& app);

}  // namespace qb
