// The toolbar's two print buttons through the real print command, printing into a PDF file
// (the "Create PDF file" printer) with a zenity stand-in for the save dialog: only a written
// file closes the window.
#include <gtest/gtest.h>

#include "app/commands_fixture.h"
#include "app/panels/toolbar.h"

namespace qb::test {
namespace {

using ToolbarPrintTest = CommandsTest;

TEST_F(ToolbarPrintTest, OnlyAWrittenFileClosesTheWindow) {
    struct Case {
        const char* name;
        ToolbarItem button;
        bool print_job_mode;
        bool dialog_answers;  // else the dialog is cancelled
        bool closes;
    };
    const Case cases[] = {
        {"print & close, written", ToolbarItem::PrintAndClose, false, true, true},
        {"print & close, cancelled", ToolbarItem::PrintAndClose, false, false, false},
        {"print, written, normal start", ToolbarItem::Print, false, true, false},
        {"print, written, print job", ToolbarItem::Print, true, true, true},
        {"print, cancelled, print job", ToolbarItem::Print, true, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        App app;
        add_job(app, "doc", 2);
        app.settings.printer = "Create PDF file";
        app.print_job_mode = c.print_job_mode;
        layout_rebuild(app);
        const fs::path out = dir_ / ("out" + std::to_string(n++) + ".pdf");
        if (c.dialog_answers) {
            stub_zenity(out.string() + "\\n", 0);
        } else {
            stub_zenity("", 1);
        }
        toolbar_action(app, c.button, nullptr, 100.0f);
        EXPECT_EQ(fs::exists(out), c.dialog_answers) << c.name;
        EXPECT_EQ(app.closing_after_print, c.closes) << c.name;
    }
}

TEST_F(ToolbarPrintTest, AFailedExportKeepsTheWindowOpen) {
    App app;
    add_job(app, "doc", 1);
    app.settings.printer = "Create PDF file";
    layout_rebuild(app);
    // A folder that does not exist: the file cannot be written.
    stub_zenity((dir_ / "missing" / "out.pdf").string() + "\\n", 0);
    toolbar_action(app, ToolbarItem::PrintAndClose, nullptr, 100.0f);
    EXPECT_FALSE(app.closing_after_print);
    EXPECT_TRUE(app.status.starts_with("Unable to create the file")) << app.status;
}

}  // namespace
}  // namespace qb::test
