// The printer settings dialog on screen, as the application state holds it; the window that
// draws it and answers its worker: app/panels/printer_settings_window.h.
#pragma once

#include <optional>

#include "printing/printer_dialog.h"

namespace qb {

struct PrinterSettingsDialog {
    std::optional<PrinterDialogRequest> request;
    // Centres of the OK and Cancel buttons as last drawn, in window pixels, for scripted
    // input.
    float ok_x = 0, ok_y = 0, cancel_x = 0, cancel_y = 0;
};

}  // namespace qb
