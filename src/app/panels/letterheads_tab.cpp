#include "app/panels/letterheads_tab.h"

namespace qb {

void letterheads_tab_ui(App&) {}

}  // namespace qb
