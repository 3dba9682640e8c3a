#include "app/panels/toolbar.h"

#include "app/panels/widgets.h"

namespace qb {

void toolbar_panel_contents(App&, GuiFrame*, float) { bar_placeholder(); }

}  // namespace qb
