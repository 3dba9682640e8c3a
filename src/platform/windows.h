// X11 details of top-level windows: the unobtrusive placement (not activated, kept below the
// other windows) and reading a window's title, class and states, which tests use to look at a
// running window from outside.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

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
