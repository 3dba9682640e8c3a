// The printer settings dialog: the program's own modal window "Printer settings for {}",
// with one combo per option the printer supports, OK and Cancel. The dialog's worker asks
// the printer and waits; the frame function draws the window and gives it the answer.
#pragma once

#include <string>
#include <string_view>

#include "app/printer_settings_dialog.h"

namespace qb {

struct App;

// The "…" button of the printer row: starts the dialog's worker for the chosen printer with
// its stored settings and sets `printer_dialog_open`. Does nothing, and returns false, while
// a dialog is open or when no real printer is chosen.
bool open_printer_settings(App& app);

// Drawn by the frame function in every frame: shows a dialog that a worker handed over, and
// answers the worker when the user chooses OK or Cancel.
void printer_settings_window(App& app);

// "Printer settings for {}" with the printer's name in a form that is safe to show.
std::string printer_settings_title(std::string_view printer);

// An outside text as a toolkit label: shown safely, and never read as a label's hidden
// "##" part.
std::string ui_label_text(std::string_view text);

}  // namespace qb
