// The self-test runs' values: the record the application state holds, and the values that
// live outside the state.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/drag_test.h"

namespace qb {

// A screenshot run and the scripted page drag, as the state holds them.
struct SelfTestRun {
    std::optional<std::filesystem::path> screenshot_path;
    bool screenshot_requested = false;
    std::uint32_t frame_count = 0;  // held back while a drag test runs
    // Every frame of a screenshot run, never held back: the run's time limit.
    std::uint32_t screenshot_frames = 0;
    std::shared_ptr<SharedDragTest> drag_test;
};

// Set by the start-up preset words, read by the frame, the preview and the scripted drag's
// input hook, which may run before the state exists for them.

inline std::atomic<bool> switch_booklet{false};  // "switchbooklet": booklet at frame 30
inline std::atomic<bool> drag_gap{false};        // "dndgap": the drag ends between thumbnails
inline std::atomic<std::uint64_t> drag_test_step{0};
inline std::atomic<bool> drag_test_done{false};

}  // namespace qb
