// Finding the program's main window from a window test.
#pragma once

#include <cstdint>

#include "platform/windows.h"

namespace qb {

// The main window of the process `pid`; 0 when it has none (yet).
inline std::uint64_t main_window_of(int pid) {
    std::uint64_t found = 0;
    enum_windows([&](const TopLevelWindow& w) {
        if (w.class_name == "Window Class" && w.process_id == std::uint32_t(pid)) found = w.id;
        return found == 0;
    });
    return found;
}

}  // namespace qb
