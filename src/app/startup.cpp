#include "app/startup.h"

#include "app/commands.h"
#include "app/drag_test_input.h"
#include "app/frame.h"
#include "app/panels/settings_window.h"
#include "app/presets.h"
#include "app/update_start.h"
#include "model/page_tag.h"
#include "model/sample.h"
#include "spool/inbox_watcher.h"
#include "update/location.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

namespace qb {

bool starts_background_workers(const StartOptions& options) {
    return !options.screenshot_path || std::getenv("QUIREBIND_INBOX") != nullptr;
}

std::string start_printer(const std::vector<std::string>& printers,
                          const std::string& default_name) {
    if (!default_name.empty() && std::ranges::find(printers, default_name) != printers.end()) {
        return default_name;
    }
    return printers.empty() ? std::string() : printers.front();
}

App app_new(GuiContext* ui, const StartOptions& options) {
    App app;
    if (ui) {
        app.ui_context.emplace(*ui);
        app.redraw = std::make_shared<HostRedrawRequester>(ui->redraw_requester());
        app.textures.uploader = make_gl_texture_uploader();
    }
    // The light and dark visuals with the house colours are the host's own (visuals_for).

    app.theme = read_appearance_file();
    if (ui) ui->set_theme_preference(theme_preference_of(app.theme));

    // Printers: the list without the program's own; the session's printer is the default
    // printer when it is listed, else the first one.
    PrinterList installed = list_printers();
    app.own_printer_installed = std::ranges::any_of(installed.names, is_own_printer);
    filter_own_printer(installed.names);
    app.printers = std::move(installed.names);
    app.settings =
        LayoutSettings::with_printer(start_printer(app.printers, installed.default_name));
    app.print_job_mode = options.print_job_mode;
    if (!options.print_job_mode) add_start_samples(app.job_list);

    // The watcher needs the window it reports to; a state built without one (tests) has none.
    if (ui && starts_background_workers(options)) start_inbox_watcher(app.worker_tx, app.redraw);

    app.page_tags = default_page_tags();
    app.fonts = load_render_fonts();
    app.generation = 1;
    app.selected_job = 0;
    app.selected_tab = SideTab::Layout;
    app.zoom = ZoomMode::fit_page();
    app.status = "Ready";
    app.self_test.screenshot_path = options.screenshot_path;
    app.update_location = load_update_location();

    // The quiet check only speaks up when there is a newer version.
    if (ui && starts_background_workers(options)) start_quiet_update_check(app);

    // The built-in letterhead's page takes the identifier after the sample pages.
    app.letterheads.push_back(builtin_letterhead(app.job_list));

    // The files named on the command line, each as if opened by the user.
    for (const std::filesystem::path& file : options.files) open_path(app, file);

    for (const std::string& word : options.presets) apply_preset(app, word);

    // Whatever happened before, the first frame builds the sheet sides.
    app.generation += 1;
    return app;
}

AppCreator app_creator(StartOptions options) {
    return [options = std::move(options)](GuiContext& ctx) -> AppCallbacks {
        auto app = std::make_shared<App>(app_new(&ctx, options));
        return AppCallbacks{[app](GuiFrame& frame) { app_update(*app, frame); },
                            TestInputHook(app)};
    };
}

}  // namespace qb
