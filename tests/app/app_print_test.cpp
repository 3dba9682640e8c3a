// Printing from the application state against a private print server: the sides reach the
// queue, the counters grow, the window stays open and goes on while the print is sent.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>

#include <memory>

#include "app/commands.h"
#include "app/panels/toolbar.h"
#include "app/run_command.h"
#include "app/shortcuts.h"
#include "app/startup.h"
#include "fixtures/cups_server.h"
#include "fixtures/finish_prints.h"

namespace qb {
namespace {

// A private print server with the queue "Office", and settings of the test's own.
class AppPrint : public ::testing::Test {
  protected:
    void SetUp() override {
        auto server = test::CupsServer::start({"Office"});
        ASSERT_TRUE(server) << server.error();
        server_ = std::move(*server);
        setenv("APPDATA", (server_->home() / "appdata").c_str(), 1);
    }
    void TearDown() override { unsetenv("APPDATA"); }

    std::unique_ptr<test::CupsServer> server_;
};

TEST_F(AppPrint, CtrlPSendsTheLayoutAndKeepsTheWindow) {
    App app = app_new(nullptr, StartOptions{});
    ASSERT_EQ(app.settings.printer, "Office");
    app.settings.layout = LayoutMode::FourUp;
    app.settings.copies = 2;
    bump(app);
    layout_rebuild(app);
    const std::size_t sides = app.sides.size();
    ASSERT_GT(sides, 0u);

    PressedKeys keys;
    keys.record(GLFW_KEY_P, GLFW_PRESS, GLFW_MOD_CONTROL);
    apply_shortcuts(app, keys, 100.0f, [&](Command c) { run_command(app, c, nullptr); });
    test::finish_prints(app);
    EXPECT_EQ(app.status, "Printing to Office: " + std::to_string(2 * sides) + " side(s) sent");
    EXPECT_EQ(app.sheets_printed, 2 * sides);
    EXPECT_EQ(app.pages_printed, 2 * total_pages(app.job_list));
    EXPECT_FALSE(app.closing_after_print);

    // The Jobs tab's print of one job: its sides, the whole layout in the counters.
    std::vector<std::uint64_t> first;
    for (const Page& page : app.job_list.jobs.front().pages) first.push_back(page.id);
    EXPECT_TRUE(print_all(app, first));
    test::finish_prints(app);
    EXPECT_EQ(app.sheets_printed, 4 * sides);
}

// The window goes on while a print is sent: with the print server held still, the command
// returns at once, and the status and counters change only when the print has gone out. "Print
// & Close" closes the window only then, and not after a print that failed.
TEST_F(AppPrint, TheWindowGoesOnWhileThePrintIsSent) {
    App app = app_new(nullptr, StartOptions{});
    ASSERT_EQ(app.settings.printer, "Office");
    layout_rebuild(app);
    const std::string status = app.status;

    server_->freeze();
    toolbar_action(app, ToolbarItem::PrintAndClose, nullptr, 100.0f);
    EXPECT_EQ(app.prints_running, 1u);
    EXPECT_EQ(app.status, status);
    EXPECT_EQ(app.sheets_printed, 0u);
    EXPECT_FALSE(app.closing_after_print);
    server_->thaw();
    test::finish_prints(app);
    EXPECT_EQ(app.prints_running, 0u);
    EXPECT_EQ(app.status,
              "Printing to Office: " + std::to_string(app.sides.size()) + " side(s) sent");
    EXPECT_EQ(app.sheets_printed, app.sides.size());
    EXPECT_TRUE(app.closing_after_print);

    app.closing_after_print = false;
    app.settings.printer = "Nowhere";
    toolbar_action(app, ToolbarItem::PrintAndClose, nullptr, 100.0f);
    test::finish_prints(app);
    EXPECT_EQ(app.status, "Could not open printer \"Nowhere\".");
    EXPECT_FALSE(app.closing_after_print);
    EXPECT_FALSE(app.close_when_printed);
}

// A print whose thread cannot be started says so and is not counted as running, and the prints
// after it are sent as usual: threads are made unstartable by a default stack no memory holds.
TEST_F(AppPrint, APrintWithoutAThreadFailsAndThoseAfterItGoOut) {
    App app = app_new(nullptr, StartOptions{});
    ASSERT_EQ(app.settings.printer, "Office");
    layout_rebuild(app);

    pthread_attr_t usual;
    ASSERT_EQ(pthread_getattr_default_np(&usual), 0);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, std::size_t{1} << 46);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    bool started = true;
    EXPECT_NO_THROW(started = print_all(app));
    pthread_setattr_default_np(&usual);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&usual);
    EXPECT_FALSE(started);
    EXPECT_EQ(app.prints_running, 0u);
    EXPECT_EQ(app.status,
              "Printing to \"Office\" failed (Resource temporarily unavailable, os error 11).");

    toolbar_action(app, ToolbarItem::PrintAndClose, nullptr, 100.0f);
    test::finish_prints(app);
    EXPECT_EQ(app.status,
              "Printing to Office: " + std::to_string(app.sides.size()) + " side(s) sent");
    EXPECT_EQ(app.sheets_printed, app.sides.size());
    EXPECT_TRUE(app.closing_after_print);
}

}  // namespace
}  // namespace qb
