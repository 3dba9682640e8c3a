// The self-test values that live outside the application state: set by the start-up preset
// words, read by the frame, the preview and the scripted drag's input hook, which may run
// before the state exists for them.
#pragma once

#include <atomic>
#include <cstdint>

namespace qb {

inline std::atomic<bool> switch_booklet{false};  // "switchbooklet": booklet at frame 30
inline std::atomic<bool> drag_gap{false};        // "dndgap": the drag ends between thumbnails
inline std::atomic<std::uint64_t> drag_test_step{0};
inline std::atomic<bool> drag_test_done{false};

}  // namespace qb
