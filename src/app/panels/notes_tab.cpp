#include "app/panels/notes_tab.h"

namespace qb {

void notes_tab_ui(App&) {}

}  // namespace qb
