// The Settings window's printer rows against a private print server of the test's own:
// making the program's printer the default, and the printer count after a refresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/panels/settings_window.h"
#include "app/run_command.h"
#include "fixtures/cups_server.h"
#include "platform/printers.h"

namespace qb {
namespace {

TEST(SettingsPrinters, DefaultPrinterAndCount) {
    auto server = test::CupsServer::start({"Office"});
    ASSERT_TRUE(server) << server.error();
    App app;
    run_command(app, Command::RefreshPrinters, nullptr);
    EXPECT_FALSE(app.own_printer_installed);
    EXPECT_EQ(printers_found_text(app.printers.size()), "1 printer(s) found");

    // Not there yet: the default cannot move to it.
    make_own_printer_default(app);
    EXPECT_EQ(app.status, "Could not change the default printer.");

    ASSERT_TRUE((*server)->add_queue("Quirebind")) << (*server)->error_log();
    run_command(app, Command::RefreshPrinters, nullptr);
    EXPECT_TRUE(app.own_printer_installed);
    // The program's own printer is not counted among the destinations.
    EXPECT_EQ(printers_found_text(app.printers.size()), "1 printer(s) found");
    make_own_printer_default(app);
    EXPECT_EQ(app.status, "Quirebind is now the default printer");
    EXPECT_EQ(list_printers().default_name, "Quirebind");
}

TEST(SettingsPrinters, NoPrintersButTheProgramsOwn) {
    auto server = test::CupsServer::start({"Quirebind"});
    ASSERT_TRUE(server) << server.error();
    App app;
    run_command(app, Command::RefreshPrinters, nullptr);
    EXPECT_TRUE(app.own_printer_installed);
    EXPECT_EQ(printers_found_text(app.printers.size()), "0 printer(s) found");
}

}  // namespace
}  // namespace qb
