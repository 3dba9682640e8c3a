#include "app/panels/about_window.h"

namespace qb {

void about_window(App&) {}

}  // namespace qb
