// What the window tests do to and see of the X server from a connection of their own (kept
// apart: the Xlib headers define macros that clash with the test framework).
#pragma once

#include <cstdint>
#include <vector>

namespace qb {

// The window that has the keyboard focus (0 when the display cannot be opened).
std::uint64_t x11_input_focus();

// Sends a key (by its X name: "a", "o", "s") pressed and released at once to `window`, with
// Ctrl held when `ctrl`.
void x11_tap_key(std::uint64_t window, bool ctrl, const char* key = "a");

// Whether the window is mapped and visible on the screen.
bool x11_viewable(std::uint64_t window);

// Hides the window and puts the keyboard focus on the root, as if the user had gone
// elsewhere.
void x11_hide_and_unfocus(std::uint64_t window);

// The window's _NET_WM_ICON: width, height, then width × height pixels as 0xAARRGGBB, for
// each icon in turn; empty when the window has none.
std::vector<std::uint32_t> x11_window_icon(std::uint64_t window);

}  // namespace qb
