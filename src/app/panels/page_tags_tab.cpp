#include "app/panels/page_tags_tab.h"

namespace qb {

void page_tags_tab_ui(App&) {}

}  // namespace qb
