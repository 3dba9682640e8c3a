// The command dispatcher without a window: what the commands do to the state, and that the
// keyboard's commands reach it.
#include "app/run_command.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/shortcuts.h"
#include "fixtures/finish_prints.h"
#include "model/sample.h"

namespace qb {
namespace {

// Runs commands on an App of the test's own, directly or through recorded keys and
// apply_shortcuts, and checks the state they leave. The window argument is null in each call, so a
// command has only that state to work on. The two printer tests set CUPS_SERVER before the command
// and clear it at the end, because the environment belongs to the whole test process.
TEST(RunCommand, MovesBetweenSidesLikeTheKeys) {
    struct Case {
        Command command;
        std::size_t sides, current, expected;
    };
    // Steps stop at the ends and do not wrap: with 3 sides, next from 2 stays at 2 and previous
    // from 0 stays at 0. With no sides the index stays 0, where an unsigned 0 - 1 would become a
    // huge number.
    const Case cases[] = {
        {Command::NextSide, 3, 1, 2},     {Command::NextSide, 3, 2, 2},
        {Command::NextSide, 0, 0, 0},     {Command::PreviousSide, 3, 1, 0},
        {Command::PreviousSide, 3, 0, 0}, {Command::FirstSide, 3, 2, 0},
        {Command::LastSide, 3, 0, 2},     {Command::LastSide, 0, 0, 0},
    };
    for (const Case& c : cases) {
        App app;
        app.sides.resize(c.sides);
        app.current_side = c.current;
        run_command(app, c.command, nullptr);
        EXPECT_EQ(app.current_side, c.expected) << static_cast<int>(c.command) << " " << c.current;
    }
}

TEST(RunCommand, CtrlPPrintsAndSaysWhenThePrinterIsNotThere) {
    // A print server that is not there: the failure is the status, the counters stay.
    setenv("CUPS_SERVER", "/nonexistent/qb-no-server.sock", 1);
    App app;
    sample_job(app.job_list, "Doc", 2, 1, PaperSize::A4);
    app.settings.printer = "Office";
    layout_rebuild(app);
    // Taken after the layout is built, so a difference later can only come from the print command.
    const std::uint64_t generation = app.generation;
    PressedKeys keys;
    keys.record(GLFW_KEY_P, GLFW_PRESS, GLFW_MOD_CONTROL);
    apply_shortcuts(app, keys, 100.0f, [&](Command c) { run_command(app, c, nullptr); });
    test::finish_prints(app);
    EXPECT_EQ(app.status, "Could not open printer \"Office\".");
    EXPECT_EQ(app.sheets_printed, 0u);
    EXPECT_EQ(app.pages_printed, 0u);
    EXPECT_FALSE(app.closing_after_print);
    EXPECT_EQ(app.generation, generation);
    EXPECT_FALSE(app.dirty);
    unsetenv("CUPS_SERVER");
}

TEST(RunCommand, F5ListsThePrintersAgainAndKeepsTheChosenOne) {
    // A print server that is not there: the list empties, the choice stays.
    setenv("CUPS_SERVER", "/nonexistent/qb-no-server.sock", 1);
    App app;
    // Both values are the opposite of what the refresh must find, so the checks cannot pass on an
    // untouched state.
    app.printers = {"Gone"};
    app.own_printer_installed = true;
    app.settings.printer = "Gone";
    const std::uint64_t generation = app.generation;
    PressedKeys keys;
    keys.record(GLFW_KEY_F5, GLFW_PRESS, 0);
    apply_shortcuts(app, keys, 100.0f, [&](Command c) { run_command(app, c, nullptr); });
    EXPECT_TRUE(app.printers.empty());
    EXPECT_FALSE(app.own_printer_installed);
    // The chosen name outlives its entry in the list, so an unreachable server does not cost the
    // user the setting.
    EXPECT_EQ(app.settings.printer, "Gone");
    EXPECT_EQ(app.generation, generation);
    EXPECT_EQ(app.status, "Ready");
    unsetenv("CUPS_SERVER");
}

TEST(RunCommand, DocumentCommandsChangeTheJobs) {
    App app;
    sample_job(app.job_list, "Doc", 2, 1, PaperSize::A4);
    layout_rebuild(app);
    // The test selects no page first, and the turn shows on the first page: rotation goes from 0
    // to 1, back to 0 with Undo and to 1 again with Redo.
    run_command(app, Command::Rotate, nullptr);
    EXPECT_EQ(app.job_list.jobs[0].pages[0].rotation, 1);
    run_command(app, Command::Undo, nullptr);
    EXPECT_EQ(app.job_list.jobs[0].pages[0].rotation, 0);
    run_command(app, Command::Redo, nullptr);
    EXPECT_EQ(app.job_list.jobs[0].pages[0].rotation, 1);
    // The selection holds a page id, not an index. Here it is the second of two pages, so one is
    // left.
    app.selected_page = app.job_list.jobs[0].pages[1].id;
    run_command(app, Command::DeleteSelection, nullptr);
    EXPECT_EQ(app.job_list.jobs[0].pages.size(), 1u);
    EXPECT_EQ(app.status, "Page deleted");
}

TEST(RunCommand, WindowRequestsWithoutAWindowChangeNothing) {
    for (Command c : {Command::EnterFullScreen, Command::LeaveFullScreen, Command::CloseWindow}) {
        // A new App for each command, so that a change made by one is not mistaken for another's.
        App app;
        run_command(app, c, nullptr);
        EXPECT_FALSE(app.full_screen);
        EXPECT_EQ(app.status, "Ready");
        EXPECT_FALSE(app.dirty);
    }
}

}  // namespace
}  // namespace qb
