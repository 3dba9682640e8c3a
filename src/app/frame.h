// The frame function: once per frame it takes the workers' messages, opens dropped files,
// brings the sheet sides up to date, sets the window title, lays out the window's regions,
// answers the keyboard and drives the screenshot run.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/ui/gui_host.h"
#include "app/ui/screenshot.h"
#include "app/ui/theme.h"

namespace qb {

void app_update(App& app, GuiFrame& frame);

// "*" when dirty, the session file's stem (else "untitled"), then " - Quirebind".
std::string window_title(bool dirty, const std::optional<std::filesystem::path>& session_path);

// The window's regions, in the order the frame adds them.
enum class Region { Toolbar, StatusBar, UpdateBar, PrinterBar, SidePanel, Central };

struct RegionFrame {
    Rgb fill;
    std::optional<Rgb> outline;  // 1 px
    float margin_x = 0;          // inner margin, left and right
    float margin_y = 0;          // inner margin, top and bottom
};

RegionFrame region_frame(Region region, bool dark);

// Whether this frame's keys go to the shortcuts: no widget has the keyboard focus, that is
// no text field takes typed text. A held button or a drag does not count.
bool shortcuts_have_keyboard();

inline constexpr float kSidePanelDefaultWidth = 300.0f;
inline constexpr float kSidePanelMinWidth = 260.0f;
inline constexpr float kSidePanelMaxWidth = 440.0f;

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

// Saves a window picture to `path` in the format its extension names (PNG), every alpha
// 255, creating the folder first.
std::expected<void, std::string> save_screenshot(const std::filesystem::path& path,
                                                 WindowScreenshot picture);

}  // namespace qb
