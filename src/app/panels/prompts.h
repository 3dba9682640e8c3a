// The two prompts the program offers by itself, in bars at the top: a newer version to
// install, and the program's own printer to install. They only set request flags, which the
// frame carries out after drawing.
#pragma once

#include <string>
#include <string_view>

#include "app/app.h"

namespace qb {

// The prompts' answers; they live for one frame.
struct PromptRequests {
    bool update_now = false;
    bool update_later = false;
    bool install_printer = false;
};

// "Quirebind 0.4.0 is available (you have 0.3.2)." and, with notes, ": " and the notes in
// place of the full stop.
std::string update_sentence(std::string_view version, std::string_view notes);

// The printer prompt's sentence, naming the program's own printer.
std::string install_printer_sentence();

// The update prompt's row: the sentence and the buttons "Update now" (or "Updating…" while
// the update runs) and "Later", both disabled while it runs.
void update_prompt(std::string_view version, std::string_view notes, bool update_running,
                   bool& update_now_requested, bool& update_later_requested);

// The printer prompt's row: the sentence and "Install printer" (or "Installing…", disabled,
// while the installation runs).
void install_printer_prompt(bool printer_setup_busy, bool& install_requested);

// The update bar's body, shown while an update is available.
void update_prompt_panel(const App& app, PromptRequests& requests);

// The printer bar's body, shown while the program's printer is not installed.
void install_prompt_panel(const App& app, PromptRequests& requests);

}  // namespace qb
