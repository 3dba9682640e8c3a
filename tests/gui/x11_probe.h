// What the window tests do to and see of the X server from a connection of their own (kept
// apart: the Xlib headers define macros that clash with the test framework).
#pragma once

#include <cstdint>

namespace qb {

// The window that has the keyboard focus (0 when the display cannot be opened).
std::uint64_t x11_input_focus();

// Sends the key A pressed and released at once to `window`, with Ctrl held when `ctrl`.
void x11_tap_key(std::uint64_t window, bool ctrl);

}  // namespace qb
