#include "app/panels/settings_window.h"

namespace qb {

void settings_window(App&, GuiFrame*, bool&) {}

}  // namespace qb
