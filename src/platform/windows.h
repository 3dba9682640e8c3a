// Top-level windows of the desktop: walking them with what tells the program's own window
// apart (class, title, process), bringing one to the front, the unobtrusive placement of a
// new window (not activated, kept below the others), and reading a window's title, class and
// states, which tests use to look at a running window from outside.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// A top-level window as the walk sees it. `id` names it to bring_window_forward().
struct TopLevelWindow {
    std::uint64_t id = 0;
    std::uint32_t process_id = 0;  // 0 when the window does not say
    std::string class_name;        // empty when the window has none
    std::string title;             // the whole title, UTF-8
};

// Calls `visit` for every top-level window (those the window manager lists, or every child
// of the root where no window manager runs) until it returns false. False when the desktop
// cannot be reached or `visit` stopped the walk. Safe on any thread.
bool enum_windows(const std::function<bool(const TopLevelWindow&)>& visit);

// The calling process, as windows report theirs.
std::uint32_t current_process_id();

// Shows the window (also when it was minimised or hidden), raises it and gives it the
// keyboard focus, through the window manager when one runs. Failures are not reported.
void bring_window_forward(std::uint64_t id);

// For a window that is not mapped yet: asks the window manager not to activate it when it is
// shown (_NET_WM_USER_TIME 0) and to keep it below others (_NET_WM_STATE_BELOW). `display` is
// the Xlib Display of the window.
void prepare_unobtrusive_x11_window(void* display, std::uint64_t window);

// For a mapped window: asks a running window manager again to keep it below others.
void keep_x11_window_below(void* display, std::uint64_t window);

struct X11WindowInfo {
    std::string title;                // _NET_WM_NAME, else WM_NAME
    std::string instance;             // WM_CLASS, first part
    std::string class_name;           // WM_CLASS, second part
    std::vector<std::string> states;  // names of the _NET_WM_STATE atoms
    int min_width = 0;                // minimum size of WM_NORMAL_HINTS, 0 when none
    int min_height = 0;
};

// Reads a window through a connection of its own to the display named by DISPLAY.
std::expected<X11WindowInfo, std::string> read_x11_window(std::uint64_t window);

// The windows below the root (searched a few levels deep, as window managers wrap top-level
// windows in frames) whose WM_CLASS class is `class_name`.
std::expected<std::vector<std::uint64_t>, std::string> find_x11_windows_by_class(
    std::string_view class_name);

}  // namespace qb
