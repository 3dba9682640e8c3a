// The two prompts the program offers by itself, in bars at the top: a newer version to
// install, and the program's own printer to install. They only set request flags, which the
// frame carries out after drawing.
#pragma once

#include "app/app.h"

namespace qb {

// The prompts' answers; they live for one frame.
struct PromptRequests {
    bool update_now = false;
    bool update_later = false;
    bool install_printer = false;
};

// The update bar's body, shown while an update is available.
void update_prompt_panel(const App& app, PromptRequests& requests);

// The printer bar's body, shown while the program's printer is not installed.
void install_prompt_panel(const App& app, PromptRequests& requests);

}  // namespace qb
