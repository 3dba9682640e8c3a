// The screenshot run of the self-tests (--screenshot): frames follow each other without
// input, the booklet switch of "switchbooklet" comes at frame 30, the window's picture is
// taken at frame 120 (later while a drag test runs) and saved, and the run ends at the latest
// after 900 frames.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/ui/gui_host.h"
#include "app/ui/screenshot.h"

namespace qb {

// Frames of a screenshot run. The picture is asked for from frame 120 on; a run ends at the
// latest after 900 frames, counted without the hold of a running drag test.
inline constexpr std::uint32_t kScreenshotFrame = 120;
inline constexpr std::uint32_t kScreenshotLastFrame = 900;
inline constexpr std::uint32_t kDragTestHoldFrame = 100;
inline constexpr std::uint32_t kSwitchBookletFrame = 30;

struct ScreenshotStep {
    bool sleep = false;               // wait 15 ms: a drag test is running
    bool request_screenshot = false;  // ask the window for its picture
    bool close = false;               // out of time
};

// The counting part of a screenshot frame (call only in a screenshot run); the caller asks
// for the next frame, and saves the picture when one arrived before acting on `close`.
ScreenshotStep screenshot_step(App& app);

// The booklet switch of a screenshot run with "switchbooklet", in its frame.
void screenshot_booklet_switch(App& app);

// The screenshot run's part of a frame, at its end: count, ask for the picture, save it when
// it came, and close the window when done or out of time.
void screenshot_frame(App& app, GuiFrame& frame);

}  // namespace qb
