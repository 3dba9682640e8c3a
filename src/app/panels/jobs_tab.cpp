#include "app/panels/jobs_tab.h"

namespace qb {

void jobs_tab_ui(App&) {}

}  // namespace qb
