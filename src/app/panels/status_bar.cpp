#include "app/panels/status_bar.h"

#include "app/panels/widgets.h"

namespace qb {

void status_panel_contents(App&) { bar_placeholder(); }

}  // namespace qb
