// The About window: the program's name, version and what it is for.
#pragma once

#include "app/app.h"

namespace qb {

// The window's body.
void about_window(App& app);

}  // namespace qb
