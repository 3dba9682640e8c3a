#include "app/panels/layout_tab.h"

namespace qb {

void layout_tab_ui(App&) {}

}  // namespace qb
