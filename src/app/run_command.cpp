/*
 * Maps each Command to the function or window request that carries it out, and closes the window
 * once printing is over. Most commands work on App alone; only full screen and closing need the
 * window. close_after_print ends in the same CloseWindow command.
 */
#include "app/run_command.h"

#include "app/commands.h"

namespace qb {

// window may be null, and then the full-screen and close commands do nothing.
void run_command(App& app, Command command, GuiFrame* window) {
    switch (command) {
        case Command::NextSide:
            show_next_side(app);
            break;
        case Command::PreviousSide:
            show_previous_side(app);
            break;
        case Command::FirstSide:
            show_first_side(app);
            break;
        case Command::LastSide:
            show_last_side(app);
            break;
        case Command::DeleteSelection:
            delete_selection(app);
            break;
        case Command::Undo:
            undo(app);
            break;
        case Command::Redo:
            redo(app);
            break;
        case Command::Save:
            save_session_command(app, false);
            break;
        case Command::Open:
            open_dialog(app);
            break;
        case Command::Print:
            // Ctrl+P: every side, and the window stays open whatever the outcome.
            print_all(app);
            break;
        case Command::Rotate:
            rotate_selected_page(app);
            break;
        case Command::EnterFullScreen:
        case Command::LeaveFullScreen:
            // Both commands share this line; the comparison yields true for entering and false for
            // leaving.
            if (window) window->set_full_screen(command == Command::EnterFullScreen);
            break;
        case Command::CloseWindow:
            if (window) window->request_close();
            break;
        case Command::RefreshPrinters:
            refresh_printers(app);
            break;
        case Command::CreatePdf:
            create_pdf(app);
            break;
    }
}

void close_after_print(App& app, GuiFrame* window) {
    // While a print runs, the wish to close is only recorded and the window stays open.
    if (app.prints_running > 0) {
        app.close_when_printed = true;
        return;
    }
    // Set before the request, so that code run by request_close already sees it.
    app.closing_after_print = true;
    run_command(app, Command::CloseWindow, window);
}

}  // namespace qb
