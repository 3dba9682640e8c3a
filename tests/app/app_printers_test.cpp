// The application state's printers at start-up and the printer settings message, against a
// private print server of the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/messages.h"
#include "app/panels/printer_settings_window.h"
#include "app/startup.h"
#include "fixtures/cups_server.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

// Gives each test a print server of its own with three queues. The server is held in server_ until
// the fixture is destroyed, so it outlives the App objects that are local to the test bodies.
class AppPrinters : public ::testing::Test {
  protected:
    void SetUp() override {
        auto started = test::CupsServer::start({"Zeta", "Office", "quirebind"});
        ASSERT_TRUE(started) << started.error();
        server_ = std::move(*started);
        // Settings files go below the server's own folder, away from the user's. This has to be
        // set before a test calls app_new or asks for printer_settings_path.
        setenv("APPDATA", (server_->home() / "appdata").c_str(), 1);
    }
    void TearDown() override { unsetenv("APPDATA"); }

    std::unique_ptr<test::CupsServer> server_;
};

TEST_F(AppPrinters, StartUpListsThePrintersAndChoosesTheDefault) {
    {
        const App app = app_new(nullptr, StartOptions{});
        // The server was given "Zeta" first and has a third queue, "quirebind". The list comes
        // back sorted and without that queue, which only own_printer_installed reports.
        EXPECT_EQ(app.printers, (std::vector<std::string>{"Office", "Zeta"}));
        EXPECT_TRUE(app.own_printer_installed);
        EXPECT_EQ(app.settings.printer, "Office");  // no default: the first
    }
    ASSERT_TRUE(set_default_printer("Zeta"));
    // Each check builds a new App, because the printer is chosen at start-up from the default of
    // that moment.
    EXPECT_EQ(app_new(nullptr, StartOptions{}).settings.printer, "Zeta");
    // The program's own printer as the default is not a destination: the first other one.
    ASSERT_TRUE(set_default_printer());
    EXPECT_EQ(app_new(nullptr, StartOptions{}).settings.printer, "Office");
}

TEST_F(AppPrinters, SettingsMessageStoresTheSettingsAndSaysSo) {
    App app = app_new(nullptr, StartOptions{});
    app.printer_dialog_open = true;
    const std::string text = "media=iso_a4_210x297mm";
    handle_message(app, nullptr,
                   PrinterSettings{"Office", std::vector<std::uint8_t>(text.begin(), text.end())});
    EXPECT_EQ(app.status, "Printer settings for Office saved");
    EXPECT_FALSE(app.printer_dialog_open);
    // Reading the file back shows that the bytes were stored unchanged, with nothing added around
    // them.
    std::ifstream in(printer_settings_path("Office"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);

    app.printer_dialog_open = true;
    // No bytes means that the dialog was cancelled. The flag must still fall, or the button would
    // stay blocked, while the status keeps the text of the first message.
    handle_message(app, nullptr, PrinterSettings{"Office", std::nullopt});
    EXPECT_EQ(app.status, "Printer settings for Office saved");  // unchanged
    EXPECT_FALSE(app.printer_dialog_open);
}

TEST_F(AppPrinters, TheSettingsButtonNeedsARealPrinterAndNoOpenDialog) {
    App app = app_new(nullptr, StartOptions{});
    for (const char* printer : {"", "Create PDF file"}) {
        app.settings.printer = printer;
        EXPECT_FALSE(open_printer_settings(app));
        EXPECT_FALSE(app.printer_dialog_open);
    }
    app.settings.printer = "Office";
    app.printer_dialog_open = true;
    EXPECT_FALSE(open_printer_settings(app));

    // Without a window nothing can show the dialog: the worker answers "cancelled".
    app.printer_dialog_open = false;
    EXPECT_TRUE(open_printer_settings(app));
    EXPECT_TRUE(app.printer_dialog_open);
    // The answer comes from another thread and takes effect only when handle_message gets it, so
    // the test drains the queue itself. It gives up after 500 rounds of 20 ms, about 10 seconds.
    for (int i = 0; i < 500 && app.printer_dialog_open; ++i) {
        for (WorkerMessage& m : app.worker_rx.drain()) handle_message(app, nullptr, std::move(m));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(app.printer_dialog_open);
    // The status is still the one from start-up, so a cancelled dialog leaves no message behind.
    EXPECT_EQ(app.status, "Ready");
}

}  // namespace
}  // namespace qb
