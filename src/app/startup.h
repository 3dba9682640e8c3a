// Start-up: the application state built once the window exists (theme, samples, fonts, the
// files and preset words of the command line), and the GUI host's creator that pairs it with
// the frame function. The top of the application: it knows the state, the commands, the
// presets, the frame and the scripted drag's input hook.
#pragma once

#include "app/app.h"
#include "app/ui/gui_host.h"

#include <string>
#include <vector>

namespace qb {

// The session's printer at start: the default printer when it is one of `printers` (exactly),
// else the first of them, else none (the empty text).
std::string start_printer(const std::vector<std::string>& printers,
                          const std::string& default_name);

// Builds the state once the window and its context exist; `ui` may be null (no window).
App app_new(GuiContext* ui, const StartOptions& options);

// The GUI host's creator: builds the state with app_new and returns the frame function.
AppCreator app_creator(StartOptions options);

// Whether the inbox watcher and the quiet update check run: always, except in a screenshot
// run without QUIREBIND_INBOX in the environment (any value, also an empty one, counts).
bool starts_background_workers(const StartOptions& options);

}  // namespace qb
