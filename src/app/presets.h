// Start-up preset words (--preset): a prepared state for demonstrations and self-test runs.
// The words that reach beyond the state set the values of app/self_test.h.
#pragma once

#include <string_view>

#include "app/app.h"

namespace qb {

// Applies one preset word; words it does not know (any letter case but the listed one, the
// empty word) change nothing. Settings changes push no snapshot and leave `dirty` alone.
void apply_preset(App& app, std::string_view word);

}  // namespace qb
