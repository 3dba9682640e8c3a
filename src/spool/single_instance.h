// At most one instance of the program keeps a window open: a second start finds the first
// through the instance lock and brings its window to the front. The same window search
// brings the program's own window forward when a print job arrives.
//
// The program's main window is the one whose class is exactly "Window Class" and whose title
// contains "Quirebind" (both case-sensitive).
#pragma once

#include <cstdint>

#include "platform/windows.h"

namespace qb {

inline constexpr const char* kInstanceLockName = "QuirebindSingleInstance.lock";

// True when another instance already runs; its window has then been asked to come forward.
// Every failure leans towards running: false when the lock cannot be taken or checked.
bool single_instance();

// Which windows activate_window_proc() looks at.
enum class WindowScope : std::uint8_t { OwnProcess = 0, AnyProcess = 1 };

// One step of the window walk: brings the window forward when it is the program's main
// window (of this process only, unless `scope` says any). Always goes on with the walk.
bool activate_window_proc(const TopLevelWindow& window, WindowScope scope);

// Brings every matching window forward; a failed walk is ignored.
void activate_windows(WindowScope scope);

// One step of find_own_window(): stores the first window of this process whose class is
// "Window Class" in `found` and stops the walk there.
bool own_window_proc(const TopLevelWindow& window, std::uint64_t& found);

// The program's own main window, 0 while there is none.
std::uint64_t find_own_window();

}  // namespace qb
