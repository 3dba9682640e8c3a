// The printer settings dialog in a real window: opened for a queue of a private print server
// and drawn by the frame function, then closed with its Cancel button.
#include "app/panels/printer_settings_window.h"
#include "app/app.h"
#include "app/command_line.h"
#include "app/frame.h"
#include "app/startup.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/cups_server.h"
#include "printing/printer_list.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

TEST(PrinterSettingsWindow, OpensForAQueueOfTheServerAndClosesWithCancel) {
    auto server = test::CupsServer::start({"Office"});
    ASSERT_TRUE(server) << server.error();
    setenv("APPDATA", ((*server)->home() / "appdata").c_str(), 1);
    unsetenv("QUIREBIND_INBOX");

    StartOptions options;
    options.presets = {"idletest"};
    std::shared_ptr<App> app;
    int frames = 0;
    int dialog_frames = 0;  // frames in which the dialog was on screen
    int click_at = -1;      // the frame the pointer went down on Cancel
    int closed_at = -1;     // the frame the open flag was cleared
    bool opened = false;
    bool title_shown = false;  // the modal window under its title
    std::vector<std::string> papers;
    PointerInput pointer;
    const std::string title = "Printer settings for Office###printer-settings";

    const auto result = run_gui_host(window_options(options), [&](GuiContext& ctx) -> AppCallbacks {
        app = std::make_shared<App>(app_new(&ctx, options));
        return {[&](GuiFrame& f) {
                    app_update(*app, f);
                    ++frames;
                    if (frames == 5) opened = open_printer_settings(*app);
                    if (app->printer_dialog.request) {
                        ++dialog_frames;
                        title_shown = title_shown || ImGui::IsPopupOpen(title.c_str());
                        if (papers.empty()) {
                            for (const PrinterOption& o : app->printer_dialog.request->options) {
                                if (o.name != "media") continue;
                                for (const PrinterChoice& c : o.choices) papers.push_back(c.label);
                            }
                        }
                        // Once it has been drawn and settled, click Cancel.
                        if (dialog_frames == 10) click_at = frames;
                    }
                    if (closed_at < 0 && frames > 5 && !app->printer_dialog_open)
                        closed_at = frames;
                    if ((closed_at > 0 && frames > closed_at + 5) || frames > 3000) {
                        f.request_close();  // done, or the test's own guard
                    }
                    f.request_frame();
                },
                [&](PointerInput& p) {
                    p.has_position = true;
                    p.x = 640;
                    p.y = 700;
                    p.primary_down = false;
                    if (click_at > 0 && frames >= click_at) {
                        p.x = app->printer_dialog.cancel_x;
                        p.y = app->printer_dialog.cancel_y;
                        p.primary_down = frames < click_at + 3;
                    }
                    pointer = p;
                }};
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(opened);
    EXPECT_EQ(app->printers, std::vector<std::string>{"Office"});
    EXPECT_EQ(app->settings.printer, "Office");
    EXPECT_TRUE(title_shown);
    for (const char* paper : {"Letter", "A4", "A5"}) {
        EXPECT_NE(std::ranges::find(papers, paper), papers.end()) << paper;
    }
    ASSERT_GT(click_at, 0) << "the dialog never showed";
    EXPECT_GT(closed_at, click_at);
    // Cancel changed nothing but the open flag.
    EXPECT_FALSE(app->printer_dialog.request);
    EXPECT_FALSE(app->printer_dialog_open);
    EXPECT_EQ(app->status, "Ready");
    EXPECT_TRUE(app->device_settings.empty());
    EXPECT_FALSE(fs::exists(printer_settings_path("Office")));
    app.reset();
    unsetenv("APPDATA");
}

}  // namespace
}  // namespace qb
