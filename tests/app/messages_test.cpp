// The worker messages that the frame function applies: a loaded PDF arriving as a new job,
// status texts, the printer's installation and settings, and updates.
#include "app/messages.h"

#include <gtest/gtest.h>

#include "app/commands.h"
#include "commands_fixture.h"

namespace qb {
namespace {

using test::add_job;

// Builds the message that a loaded PDF arrives as. Each page carries a 1 by 1 image, since these
// tests look at counts, names and placement rather than at pixels. The skipped count stands for
// pages that could not be drawn; they are not in the page list.
NewJob job_of(const std::string& name, std::size_t pages, std::size_t skipped = 0) {
    NewJob job{name, "/in/" + name, {}, skipped};
    for (std::size_t i = 0; i < pages; ++i) {
        job.pages.push_back(PdfPageImage{612, 792, make_page_image(1, 1, {0, 0, 0, 255}),
                                         static_cast<std::uint32_t>(i)});
    }
    return job;
}

// Names are copied out in list order, so one comparison checks which jobs exist, how many there
// are and how they are ordered.
std::vector<std::string> job_names(const App& app) {
    std::vector<std::string> names;
    for (const Job& job : app.job_list.jobs) names.push_back(job.name);
    return names;
}

// The samples go unless the user already has a job with pages, and this is decided even when the
// new job brings none. A job without pages is not added, but its arrival is still reported,
// snapshotted and bumped. The selection goes to the last job in the list. When the list ends up
// empty the selection is 0, not unset, so code that uses it must check it against the list's size.
TEST(AcceptNewJob, SamplesMakeWayForTheFirstRealJob) {
    struct Case {
        const char* what;
        std::function<void(App&)> before;
        std::size_t pages;
        std::vector<std::string> names;
        std::uint32_t selected;
        std::string status;
    };
    const Case cases[] = {
        {"the two samples",
         [](App& app) { add_start_samples(app.job_list); },
         2,
         {"in.pdf"},
         0,
         "New print job \"in.pdf\" (2 pages)"},
        {"samples and a job without pages",
         [](App& app) {
             add_start_samples(app.job_list);
             // A job without pages does not count as the user's own, so it is cleared away
             // together with the samples.
             app.job_list.jobs.push_back(Job{"empty", {}});
         },
         1,
         {"in.pdf"},
         0,
         "New print job \"in.pdf\" (1 pages)"},
        {"the user's own job",
         [](App& app) {
             add_start_samples(app.job_list);
             // This job has a page, which is enough to keep both samples as well. The new job is
             // then fourth, at index 3.
             add_job(app, "mine.png", 1);
         },
         1,
         {"Quarterly Report", "Meeting Notes", "mine.png", "in.pdf"},
         3,
         "New print job \"in.pdf\" (1 pages)"},
        {"no jobs (print-job mode)",
         [](App&) {},
         3,
         {"in.pdf"},
         0,
         "New print job \"in.pdf\" (3 pages)"},
        {"no pages, no jobs", [](App&) {}, 0, {}, 0, "New print job \"in.pdf\" (0 pages)"},
        {"no pages after own jobs",
         [](App& app) {
             add_job(app, "a", 1);
             add_job(app, "b", 1);
         },
         0,
         {"a", "b"},
         1,
         "New print job \"in.pdf\" (0 pages)"},
        {"no pages after samples: they still go",
         [](App& app) { add_start_samples(app.job_list); },
         0,
         {},
         0,
         "New print job \"in.pdf\" (0 pages)"},
    };
    for (const Case& c : cases) {
        App app;
        c.before(app);
        const JobList earlier = app.job_list;
        // Something has to be on the redo stack beforehand, or the check that the arrival clears
        // it would prove nothing.
        app.redo_stack.push_back(earlier);
        const auto generation = app.generation;
        handle_message(app, nullptr, job_of("in.pdf", c.pages));
        EXPECT_EQ(job_names(app), c.names) << c.what;
        EXPECT_EQ(app.selected_job, std::optional<std::uint32_t>(c.selected)) << c.what;
        EXPECT_EQ(app.status, c.status) << c.what;
        // One snapshot undoes the whole arrival.
        ASSERT_EQ(app.undo_stack.size(), 1u) << c.what;
        // A new change makes the earlier redo states invalid, as they belong to a list that no
        // longer exists.
        EXPECT_TRUE(app.redo_stack.empty()) << c.what;
        EXPECT_EQ(app.generation, generation + 1) << c.what;
        EXPECT_TRUE(app.dirty) << c.what;
        // The sides are laid out again while the message is handled, not on a later frame. The
        // stamp equals the generation only if the layout was rebuilt after the bump.
        EXPECT_EQ(app.layout_stamp, app.generation) << c.what;
        // The samples that were cleared must come back with the same undo that takes the new job
        // away, so the snapshot has to be taken before either change.
        undo(app);
        EXPECT_EQ(app.job_list.jobs.size(), earlier.jobs.size()) << c.what;
    }
}

TEST(AcceptNewJob, ShowsTheSideOfTheNewJobsFirstPage) {
    App app;
    add_job(app, "mine", 5);
    app.settings.layout = LayoutMode::TwoUp;
    handle_message(app, nullptr, job_of("second.pdf", 2));
    // The page is looked up by the id it has in the job list after arrival, since the message
    // itself carries no such id.
    const std::uint64_t first = app.job_list.jobs[1].pages[0].id;
    ASSERT_LT(app.current_side, app.sides.size());
    EXPECT_EQ(app.current_side, 2u);  // pages 1-2, 3-4, then 5 beside the new job's first
    bool holds = false;
    // A side may hold pages of two jobs, so the new page can be in any cell and not just the
    // first: here page 5 of "mine" is beside it.
    for (const SideCell& cell : app.sides[app.current_side].cells) holds |= cell.page_id == first;
    EXPECT_TRUE(holds);
    // Pages that could not be drawn are reported with the job.
    handle_message(app, nullptr, job_of("third.pdf", 1, 2));
    EXPECT_EQ(app.status, "New print job \"third.pdf\" (1 pages) (2 pages could not be drawn)");
}

TEST(HandleMessage, StatusTextsInArrivalOrder) {
    App app;
    app.worker_tx.send(Status{"first"});
    app.worker_tx.send(Status{"second"});
    // drain() hands over what is waiting in sending order, and each message is moved into the
    // handler. A status text replaces the one before it, so the last one sent is what stays.
    for (WorkerMessage& m : app.worker_rx.drain()) handle_message(app, nullptr, std::move(m));
    EXPECT_EQ(app.status, "second");
    EXPECT_FALSE(app.dirty);
    EXPECT_TRUE(app.undo_stack.empty());
}

// A file name can contain format placeholders. It must go into the status as an argument, never as
// part of the format string, where "{:>9}" would be read as an instruction.
TEST(HandleMessage, JobNamesAreShownNotFormatted) {
    App app;
    handle_message(app, nullptr, job_of("{} {:>9} %s", 1));
    EXPECT_EQ(app.status, "New print job \"{} {:>9} %s\" (1 pages)");
    EXPECT_EQ(app.job_list.jobs.back().name, "{} {:>9} %s");
}

// An empty result means success. The error text has two uses: the exact word "removed" reports a
// finished removal and gets its own sentence, while other text is shown unchanged. The busy flag
// is cleared in all cases, or a failed set-up would leave the state busy.
TEST(HandleMessage, PrinterSetupResults) {
    struct Case {
        std::expected<void, std::string> result;
        std::string status;
    };
    const Case cases[] = {
        {{}, "The Quirebind printer is installed. Print to it from any program."},
        {std::unexpected("removed"), "The Quirebind printer was removed."},
        {std::unexpected("Removed"), "Removed"},  // only the exact word reports a removal
        {std::unexpected("pkexec: not authorised"), "pkexec: not authorised"},
    };
    for (const Case& c : cases) {
        App app;
        app.printer_setup_busy = true;
        handle_message(app, nullptr, PrinterSetupResult{c.result});
        EXPECT_FALSE(app.printer_setup_busy);
        EXPECT_EQ(app.status, c.status);
        EXPECT_FALSE(app.dirty);
    }
}

// With a data folder of the test's own: new settings are written to the printer's file.
using HandleSettingsMessage = test::CommandsTest;

TEST_F(HandleSettingsMessage, PrinterSettingsWithAndWithoutBytes) {
    App app;
    app.printer_dialog_open = true;
    // Older bytes are in place first, so the check shows that new settings replace them and are
    // not appended. The braces in the printer's name test that it is not read as a format.
    app.device_settings["Office {}"] = {1, 2};
    handle_message(app, nullptr, PrinterSettings{"Office {}", std::vector<std::uint8_t>{7, 8, 9}});
    EXPECT_FALSE(app.printer_dialog_open);
    EXPECT_EQ(app.device_settings.at("Office {}"), (std::vector<std::uint8_t>{7, 8, 9}));
    EXPECT_EQ(app.status, "Printer settings for Office {} saved");
    // The file holds the bare bytes, with no header or length before them.
    EXPECT_EQ(test::read_bytes(printer_settings_path("Office {}")), "\x07\x08\x09");

    // Cancelled: only the dialog flag changes.
    app.printer_dialog_open = true;
    app.status = "before";
    // No bytes means the dialog was cancelled, which differs from an empty byte list. The stored
    // settings and the status must both survive it.
    handle_message(app, nullptr, PrinterSettings{"Office {}", std::nullopt});
    EXPECT_FALSE(app.printer_dialog_open);
    EXPECT_EQ(app.device_settings.at("Office {}"), (std::vector<std::uint8_t>{7, 8, 9}));
    EXPECT_EQ(app.device_settings.size(), 1u);
    EXPECT_EQ(app.status, "before");
}

TEST(HandleMessage, UpdatesAvailableAndTheirProgress) {
    App app;
    handle_message(app, nullptr, UpdateAvailable{{"0.4.0", "/srv/setup-0.4.0.run", ""}});
    handle_message(app, nullptr, UpdateAvailable{{"0.5.0", "/srv/setup-0.5.0.run", "notes"}});
    ASSERT_TRUE(app.update_info.has_value());
    EXPECT_EQ(app.update_info->version, "0.5.0");  // a newer offer replaces the earlier one
    EXPECT_EQ(app.update_info->notes, "notes");
    EXPECT_EQ(app.status, "Quirebind 0.5.0 is available");

    struct Case {
        std::string text;
        std::string status;
        bool still_running;
    };
    // "UPDATING" in capitals is a marker that is swapped for a readable sentence; the same word in
    // small letters is ordinary text and shown as it is. Progress texts leave the update running,
    // and a failure text ends it.
    const Case cases[] = {
        {"Downloading the update\u2026", "Downloading the update\u2026", true},
        {"UPDATING", "Installing the update\u2026", true},
        {"updating", "updating", true},
        {"The update failed: no signature", "The update failed: no signature", false},
    };
    for (const Case& c : cases) {
        // The flag is set anew for each case, so that no case depends on what the one before it
        // left behind.
        app.update_running = true;
        handle_message(app, nullptr, UpdateProgress{c.text});
        EXPECT_EQ(app.status, c.status) << c.text;
        EXPECT_EQ(app.update_running, c.still_running) << c.text;
    }
    // Updates concern the program and not the document, so none of these messages may mark it as
    // changed or fill the undo stack.
    EXPECT_FALSE(app.dirty);
    EXPECT_TRUE(app.undo_stack.empty());
}

}  // namespace
}  // namespace qb
