// The keyboard shortcuts of the main window, as a function of one frame's key presses and the
// application state, so that they can be exercised without a window.
#pragma once

#include <functional>

#include "app/app.h"
#include "app/run_command.h"
#include "app/ui/key_set.h"

namespace qb {

// What a shortcut asks of the rest of the program (commands, the window) is one of the
// program's commands, handed to the caller in table order, between the effects the
// shortcuts have on the state themselves.
using ShortcutCommand = Command;

// Runs every shortcut pressed in this frame, in table order. `effective_zoom` is the
// percentage the preview showed in this frame (the base of zooming when `zoom` is fitted).
// Call only while no widget has the keyboard.
void apply_shortcuts(App& app, const PressedKeys& keys, float effective_zoom,
                     const std::function<void(Command)>& run);

// Multiplies the selected note's size by `factor` (after a snapshot, then a bump), each side
// then brought within the Notes tab's limits.
void resize_selected_note(App& app, float factor);

}  // namespace qb
