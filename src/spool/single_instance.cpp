/*
 * Decides whether a new start should give way to a running instance, and walks the desktop's
 * windows to bring the program's window forward or to find its own. Both walks hand each window to
 * a step function through a lambda; the step returns true to go on and false to stop.
 */
#include "spool/single_instance.h"

#include <string_view>

#include "platform/instance_lock.h"

namespace qb {

namespace {

constexpr std::string_view kWindowClass = "Window Class";

bool is_main_window(const TopLevelWindow& w) {
    return w.class_name == kWindowClass && w.title.find("Quirebind") != std::string::npos;
}

}  // namespace

bool single_instance() {
    if (acquire_instance_lock(kInstanceLockName) != InstanceLock::HeldElsewhere) return false;
    activate_windows(WindowScope::AnyProcess);
    return true;
}

bool activate_window_proc(const TopLevelWindow& window, WindowScope scope) {
    if (scope != WindowScope::AnyProcess && window.process_id != current_process_id()) {
        return true;
    }
    if (is_main_window(window)) bring_window_forward(window.id);
    return true;
}

void activate_windows(WindowScope scope) {
    enum_windows([scope](const TopLevelWindow& w) { return activate_window_proc(w, scope); });
}

bool own_window_proc(const TopLevelWindow& window, std::uint64_t& found) {
    if (window.process_id != current_process_id()) return true;
    // The title plays no part here, unlike in is_main_window(), so a window of this process counts
    // whatever its title says.
    if (window.class_name != kWindowClass) return true;
    found = window.id;
    return false;
}

std::uint64_t find_own_window() {
    std::uint64_t found = 0;
    // Stopping early makes the walk report failure; that is no failure here.
    enum_windows([&found](const TopLevelWindow& w) { return own_window_proc(w, found); });
    return found;
}

}  // namespace qb
