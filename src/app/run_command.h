// The program's commands, whichever control gives them: the keyboard table, the toolbar and
// the side panel's tabs all run them here, so that each exists once.
#pragma once

#include <cstdint>

#include "app/app.h"
#include "app/ui/gui_host.h"

namespace qb {

enum class Command : std::uint8_t {
    NextSide,
    PreviousSide,
    FirstSide,
    LastSide,
    DeleteSelection,
    Undo,
    Redo,
    Save,
    Open,
    Print,
    Rotate,
    EnterFullScreen,
    LeaveFullScreen,
    CloseWindow,
    RefreshPrinters,
    CreatePdf,
};

// Runs one command. `window` takes the window requests (full screen, close); null without a
// window, when they are passed over.
void run_command(App& app, Command command, GuiFrame* window);

// Closes the window after printing: at once when no print is being sent, else once every
// print has gone out; a failed one keeps the window open.
void close_after_print(App& app, GuiFrame* window);

}  // namespace qb
