// Start-up preset words (--preset): a prepared state for demonstrations and self-test runs,
// and the self-test values that live outside the application state.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "app/app.h"

namespace qb {

// Process-wide, reached without the application state.
inline std::atomic<bool> switch_booklet{false};  // "switchbooklet": booklet at frame 30
inline std::atomic<bool> drag_gap{false};        // "dndgap": the drag ends between thumbnails
inline std::atomic<std::uint64_t> drag_test_step{0};
inline std::atomic<bool> drag_test_done{false};

// Applies one preset word; words it does not know (any letter case but the listed one, the
// empty word) change nothing. Settings changes push no snapshot and leave `dirty` alone.
void apply_preset(App& app, std::string_view word);

}  // namespace qb
