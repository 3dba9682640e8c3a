#include "app/frame.h"

#include "app/commands.h"
#include "app/messages.h"
#include "app/panels/about_window.h"
#include "app/panels/printer_settings_window.h"
#include "app/panels/prompts.h"
#include "app/panels/regions.h"
#include "app/panels/settings_window.h"
#include "app/panels/side_panel.h"
#include "app/panels/status_bar.h"
#include "app/panels/toolbar.h"
#include "app/preview/preview.h"
#include "app/run_command.h"
#include "app/screenshot_run.h"
#include "app/shortcuts.h"
#include "app/update_start.h"

#include <imgui.h>

#include <utility>

namespace qb {

std::string window_title(bool dirty, const std::optional<std::filesystem::path>& session_path) {
    std::string title = dirty ? "*" : "";
    std::string stem;
    if (session_path) stem = session_path->stem().string();
    title += stem.empty() ? "untitled" : stem;
    title += " - Quirebind";
    return title;
}

bool shortcuts_have_keyboard() {
    // Only a text field holds the keyboard: the toolkit's wider capture flag is also set
    // while any item is held, which would lose keys pressed during a drag.
    return !ImGui::GetIO().WantTextInput;
}

void app_update(App& app, GuiFrame& frame) {
    // Messages of the worker threads, in arrival order.
    for (WorkerMessage& message : app.worker_rx.drain()) {
        handle_message(app, &frame, std::move(message));
    }

    // The colours of this frame.
    const bool dark = frame.dark();

    // Files dropped on the window, in order; items without a path are passed over.
    for (const std::filesystem::path& path : frame.dropped_files()) {
        if (!path.empty()) open_path(app, path);
    }

    // Sheet sides.
    layout_rebuild(app);

    // Window title, sent only when it changed.
    if (std::string title = window_title(app.dirty, app.session_path); title != app.last_title) {
        frame.set_title(title);
        app.last_title = std::move(title);
    }

    // The zoom the preview showed in the previous frame (the toolbar's percentage).
    const float toolbar_zoom = stored_zoom_percent();

    // Bars and the side panel; the prompts' answers live for one frame.
    WindowRegions regions(dark);
    PromptRequests requests;
    regions.top_bar(Region::Toolbar, [&] { toolbar_panel_contents(app, &frame, toolbar_zoom); });
    regions.bottom_bar(Region::StatusBar, [&] { status_panel_contents(app); });
    if (app.update_info) {
        regions.top_bar(Region::UpdateBar, [&] { update_prompt_panel(app, requests); });
    }
    if (requests.update_now && app.update_info) start_update_now(app);
    if (requests.update_later) app.update_info.reset();
    if (!app.own_printer_installed) {
        regions.top_bar(Region::PrinterBar, [&] { install_prompt_panel(app, requests); });
    }
    if (requests.install_printer) start_printer_install(app);
    if (!app.full_screen) regions.side_panel([&] { side_panel_contents(app, dark); });

    // The booklet switch of a screenshot run.
    screenshot_booklet_switch(app);

    // The central panel with the preview; its zoom goes to the next frame's toolbar.
    float effective_zoom = 100.0f;
    regions.central([&] { preview_panel(app, frame, effective_zoom); });
    store_zoom_percent(effective_zoom);

    // Settings and About.
    bool settings_changed = false;
    if (app.show_settings) {
        floating_window("Settings", &app.show_settings,
                        [&] { settings_window(app, &frame, settings_changed); });
    }
    if (settings_changed) bump(app);
    if (app.show_about) floating_window("About", &app.show_about, [&] { about_window(app); });

    // The printer settings dialog, modal over the whole window.
    printer_settings_window(app);

    // Keyboard, unless a widget has it or the printer settings dialog is open.
    if (shortcuts_have_keyboard() && !app.printer_dialog.request) {
        apply_shortcuts(app, frame.keys(), effective_zoom,
                        [&](Command command) { run_command(app, command, &frame); });
    }

    // Screenshot run.
    if (app.self_test.screenshot_path) screenshot_frame(app, frame);
}

}  // namespace qb
