// The Jobs tab: its reports applied to the state (selection, moves, deletion, the name editor
// tied to its job, printing) and the savings numbers; then the tab drawn with scripted input.
#include "app/panels/jobs_tab.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands.h"
#include "side_tab_fixture.h"

namespace qb {
namespace {

using test::add_job;
using testing::job_names;

// Jobs "A", "B", "C" of one, two and three pages.
void add_three_jobs(App& app) {
    // add_job leaves the generation, the dirty flag and the undo stack alone. The tests below rely
    // on that when they count from generation 1 and an empty stack.
    add_job(app, "A", 1);
    add_job(app, "B", 2);
    add_job(app, "C", 3);
}

App three_jobs() {
    App app;
    add_three_jobs(app);
    return app;
}

// The first two flags are the move buttons: up is off for the first job and down for the last. The
// other three need only a selection that lies within the list. A stale index such as 3 gives the
// same as no selection, all off.
TEST(JobsTab, RowTextsAndEnabledButtons) {
    App app = three_jobs();
    EXPECT_EQ(job_row_text(app.job_list.jobs[0]), "A\n1 page");
    EXPECT_EQ(job_row_text(app.job_list.jobs[1]), "B\n2 pages");
    app.job_list.jobs[2].name = "%s {} ##x";
    EXPECT_EQ(job_row_text(app.job_list.jobs[2]), "%s {} ##x\n3 pages");

    struct Case {
        std::optional<std::uint32_t> selected;
        JobButtons enabled;
    };
    const Case cases[] = {
        {0, {false, true, true, true, true}},
        {1, {true, true, true, true, true}},
        {2, {true, false, true, true, true}},
        {3, {}},  // stale: past the list
        {std::nullopt, {}},
    };
    for (const Case& c : cases) {
        app.selected_job = c.selected;
        // The 99 only labels the case without a selection when a check fails.
        EXPECT_EQ(job_buttons_enabled(app), c.enabled) << c.selected.value_or(99);
    }
    App one;
    add_job(one, "only", 1);
    EXPECT_EQ(job_buttons_enabled(one), (JobButtons{false, false, true, true, true}));
}

// The selection is an index, so a move has to change it together with the list; otherwise it would
// come to mean the neighbour that changed places with the job.
TEST(JobsTab, MovesTakeTheSelectionAlong) {
    App app = three_jobs();
    app.selected_job = 1;
    apply_job_action(app, {JobActionWord::Up, 1});
    EXPECT_EQ(job_names(app), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(app.selected_job, 0u);
    EXPECT_EQ(app.undo_stack.size(), 1u);
    EXPECT_EQ(app.generation, 2u);
    EXPECT_FALSE(job_buttons_enabled(app).move_up);

    // Past the ends nothing happens, not even a snapshot.
    apply_job_action(app, {JobActionWord::Up, 0});
    apply_job_action(app, {JobActionWord::Down, 2});
    apply_job_action(app, {JobActionWord::Delete, 3});
    EXPECT_EQ(app.undo_stack.size(), 1u);
    EXPECT_EQ(app.generation, 2u);

    // From B, A, C with B selected, the first move gives A, B, C and the second A, C, B, which
    // takes the selection from 0 to 1 to 2. Each move has its own snapshot, so the undo below
    // takes back the second one only.
    apply_job_action(app, {JobActionWord::Down, 0});
    apply_job_action(app, {JobActionWord::Down, 1});
    EXPECT_EQ(job_names(app), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(app.selected_job, 2u);
    EXPECT_EQ(app.undo_stack.size(), 3u);
    undo(app);
    EXPECT_EQ(job_names(app), (std::vector<std::string>{"A", "B", "C"}));
}

// The selection keeps its index unless that is now past the end: removing 2 of three jobs leaves
// two, so 2 becomes 1, while removing 1 leaves 1. Without jobs it is unset. The selected page and
// note belonged to the deleted job and are cleared, since their ids would lead nowhere.
TEST(JobsTab, DeletingKeepsTheSelectionInTheList) {
    struct Case {
        std::size_t jobs;
        std::size_t removed;
        std::optional<std::uint32_t> selected_after;
    };
    const Case cases[] = {
        {3, 2, 1},  // the last of three: the new last
        {3, 1, 1},  // the middle one: the one that took its place
        {3, 0, 0},
        {1, 0, std::nullopt},  // the only one: no selection
    };
    for (const Case& c : cases) {
        App app;
        std::vector<std::uint64_t> first_page;
        for (std::size_t i = 0; i < c.jobs; ++i) {
            // add_job returns the ids of the new job's pages, and the first one is kept so that
            // the page and note selections below can point into the job to be removed.
            first_page.push_back(add_job(app, std::to_string(i), 2).front());
        }
        app.selected_job = static_cast<std::uint32_t>(c.removed);
        app.selected_page = first_page[c.removed];
        app.selected_note = NoteSelection{first_page[c.removed], 0};
        apply_job_action(app, {JobActionWord::Delete, c.removed});
        EXPECT_EQ(app.job_list.jobs.size(), c.jobs - 1);
        EXPECT_EQ(app.selected_job, c.selected_after) << c.jobs << " " << c.removed;
        EXPECT_FALSE(app.selected_page.has_value());
        EXPECT_FALSE(app.selected_note.has_value());
        EXPECT_EQ(app.undo_stack.size(), 1u);
        EXPECT_TRUE(app.dirty);
    }
}

// The editor opens with the job's present name, and the commit carries the job's identity along
// with the text. Spaces and tabs at both ends are removed before the check for an empty name, so
// three spaces count as empty. A refused name takes no snapshot and does not bump.
TEST(JobsTab, RenameTrimsAndRefusesAnEmptyName) {
    App app = three_jobs();
    open_rename_editor(app, 1);
    ASSERT_EQ(app.rename_text, "B");
    apply_rename_commit(app, {app.renaming_job, "  Report \t"});
    EXPECT_EQ(app.job_list.jobs[1].name, "Report");
    EXPECT_FALSE(app.rename_text.has_value());
    EXPECT_EQ(app.undo_stack.size(), 1u);
    EXPECT_EQ(app.generation, 2u);

    open_rename_editor(app, 1);
    apply_rename_commit(app, {app.renaming_job, "   "});
    EXPECT_EQ(app.status, "Value cannot be empty.");
    EXPECT_EQ(app.job_list.jobs[1].name, "Report");
    EXPECT_FALSE(app.rename_text.has_value());  // closed all the same
    EXPECT_EQ(app.undo_stack.size(), 1u);
    EXPECT_EQ(app.generation, 2u);
}

// The editor belongs to the job it was opened on, wherever the job goes while it is open.
TEST(JobsTab, TheNameEditorFollowsItsJob) {
    // While the editor is open on "C" at index 2, each case changes the list, and then the commit
    // "New" arrives. The job is found by identity and not by index: in the first case C has moved
    // to index 1 and must still be the one renamed.
    struct Case {
        const char* name;
        void (*meanwhile)(App&);
        std::vector<std::string> names_after;  // empty: the commit is dropped
    };
    const Case cases[] = {
        {"an earlier job deleted",
         [](App& a) {
             apply_job_action(a, {JobActionWord::Delete, 0});
         },
         {"B", "New"}},
        {"moved up",
         [](App& a) {
             apply_job_action(a, {JobActionWord::Up, 2});
         },
         {"A", "New", "B"}},
        {"a job added in front",
         [](App& a) {
             Job arrived;
             arrived.name = "Arrived";
             // This goes straight into the list, without an action that could adjust an index.
             // Only a lookup by identity still finds C, now at 3.
             a.job_list.jobs.insert(a.job_list.jobs.begin(), arrived);
         },
         {"Arrived", "A", "B", "New"}},
        {"deleted and undone",
         [](App& a) {
             apply_job_action(a, {JobActionWord::Delete, 2});
             // The job that comes back is a copy from the snapshot. It is still the same job to
             // the editor, so snapshots must keep the identity.
             undo(a);
         },
         {"A", "B", "New"}},
        {"deleted",
         [](App& a) {
             apply_job_action(a, {JobActionWord::Delete, 2});
         },
         {}},
        {"another job in its place",
         [](App& a) {
             push_undo(a);
             a.job_list.jobs.pop_back();
             // Index 2 is valid again here, so a check of the range alone would give the new name
             // to "Later".
             add_job(a, "Later", 1);  // a different job at the same place
         },
         {}},
    };
    for (const Case& c : cases) {
        App app = three_jobs();
        open_rename_editor(app, 2);
        c.meanwhile(app);
        // Names and snapshots are read after the change, because some of the changes take
        // snapshots of their own. Only what the commit itself adds is measured.
        const std::vector<std::string> before = job_names(app);
        const std::size_t snapshots = app.undo_stack.size();
        apply_rename_commit(app, {app.renaming_job, "New"});
        EXPECT_FALSE(app.rename_text.has_value()) << c.name;
        if (c.names_after.empty()) {
            EXPECT_EQ(job_names(app), before) << c.name;
            EXPECT_EQ(app.status, "The job is no longer there; no name was changed.") << c.name;
            EXPECT_EQ(app.undo_stack.size(), snapshots) << c.name;
        } else {
            EXPECT_EQ(job_names(app), c.names_after) << c.name;
            // A commit that finds its job adds exactly one snapshot, whatever happened to the list
            // before it.
            EXPECT_EQ(app.undo_stack.size(), snapshots + 1) << c.name;
        }
    }
}

// The order in which the reports are listed does not decide: the action stands first here, yet the
// commit has to run first. A commit closes the editor, so if it ran after the action it would
// close the one just opened for C.
TEST(JobsTab, TheCommitIsAppliedBeforeTheAction) {
    App app = three_jobs();
    open_rename_editor(app, 0);
    // In one frame: "OK" for A's editor, and a double click on C's row.
    apply_jobs_reports(app,
                       {JobAction{JobActionWord::Rename, 2}, RenameCommit{app.renaming_job, "A2"}});
    EXPECT_EQ(app.job_list.jobs[0].name, "A2");
    EXPECT_EQ(app.rename_text, "C");  // the new editor stays open
    EXPECT_EQ(app.renaming_job, app.job_list.jobs[2].identity);
}

// With one page on a side, the four pages of A take sides 0 to 3, so B starts at side 4. Selecting
// is not an edit of the document: it sets no dirty flag and takes no snapshot.
TEST(JobsTab, SelectingShowsTheJobsFirstSide) {
    App app;
    app.settings.layout = LayoutMode::OneUp;
    add_job(app, "A", 4);
    add_job(app, "B", 2);
    add_job(app, "empty", 0);
    apply_job_action(app, {JobActionWord::Select, 1});
    EXPECT_EQ(app.selected_job, 1u);
    EXPECT_EQ(app.current_side, 4u);
    EXPECT_FALSE(app.dirty);
    EXPECT_TRUE(app.undo_stack.empty());
    // A job without pages is selected and the side stays.
    apply_job_action(app, {JobActionWord::Select, 2});
    EXPECT_EQ(app.selected_job, 2u);
    EXPECT_EQ(app.current_side, 4u);
}

TEST(JobsTab, PrintThisJobPrintsItsPagesInOrder) {
    App app = three_jobs();
    // Swapping the first and last page puts the ids out of the order they were given in. A result
    // sorted by id would then differ from the order of the pages in the job.
    std::swap(app.job_list.jobs[2].pages[0], app.job_list.jobs[2].pages[2]);
    const std::vector<Page>& pages = app.job_list.jobs[2].pages;
    EXPECT_EQ(job_page_ids(app.job_list.jobs[2]),
              (std::vector<std::uint64_t>{pages[0].id, pages[1].id, pages[2].id}));
    EXPECT_TRUE(job_page_ids(Job{}).empty());
}

// The numbers are pages, sheets used, sheets saved and percent. Pages are counted once, but the
// savings compare all copies: 7 pages at 4-up need 2 sheets, so 3 copies use 6 in place of 21,
// which saves 15, and 15 / 21 is 71 percent, rounded down. Zero copies count as one.
TEST(JobsTab, SavingsNumbers) {
    struct Case {
        const char* name;
        std::size_t pages;
        LayoutMode layout;
        std::uint32_t copies;
        Savings expected;
    };
    const Case cases[] = {
        {"6 pages 2-up", 6, LayoutMode::TwoUp, 1, {6, 3, 3, 50}},
        {"6 pages 2-up, 2 copies", 6, LayoutMode::TwoUp, 2, {6, 6, 6, 50}},
        {"no copies counts as one", 6, LayoutMode::TwoUp, 0, {6, 3, 3, 50}},
        {"no jobs", 0, LayoutMode::TwoUp, 1, {0, 0, 0, 0}},
        {"7 pages 4-up", 7, LayoutMode::FourUp, 3, {7, 6, 15, 71}},
        {"1-up saves nothing", 5, LayoutMode::OneUp, 1, {5, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        App app;
        // For the case without jobs the list stays empty, so the percentage has no pages to divide
        // by and must come out as 0.
        if (c.pages > 0) add_job(app, "job", c.pages);
        app.settings.layout = c.layout;
        app.settings.copies = c.copies;
        // The savings are read from app.sides, so the layout has to be built after the settings
        // change and before the call.
        layout_rebuild(app);
        EXPECT_EQ(paper_savings(app), c.expected) << c.name;
    }
    // More sheets than pages (a sheet index the sides may skip to) saves nothing.
    App app;
    add_job(app, "job", 2);
    app.settings.copies = 2;
    app.sides.resize(1);
    // The sheet count comes from the index and not from the number of sides: index 4 means 5
    // sheets, and 2 copies make 10. Two pages in 2 copies need only 4, and in unsigned arithmetic
    // 4 - 10 would wrap round, so the saving has to stop at 0. The sides are set by hand, and a
    // layout_rebuild here would replace them.
    app.sides[0].sheet_index = 4;
    EXPECT_EQ(paper_savings(app), (Savings{2, 10, 0, 0}));
}

// ---- The tab drawn, with scripted input ----

class JobsTabUi : public testing::SideTabUi {
  protected:
    void SetUp() override {
        SideTabUi::SetUp();
        add_three_jobs(app_);
        app_.selected_tab = SideTab::Jobs;
        rest();
    }
};

// The buttons act on the selected job rather than on a fixed row. B moves to index 0 and stays
// selected, so Delete removes B. The two snapshots at the end are that move and that deletion; the
// click on the disabled button adds none.
TEST_F(JobsTabUi, ButtonsMoveAndDeleteTheSelectedJob) {
    app_.selected_job = 1;
    rest();
    click("Move up");
    EXPECT_EQ(job_names(app_), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(app_.selected_job, 0u);
    // Disabled now: a click changes nothing.
    click("Move up");
    EXPECT_EQ(job_names(app_), (std::vector<std::string>{"B", "A", "C"}));
    click("Delete");
    EXPECT_EQ(job_names(app_), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(app_.undo_stack.size(), 2u);
}

TEST_F(JobsTabUi, RenameTypedAndConfirmed) {
    // No selection is set here, so the button works on the one a fresh App starts with, the first
    // job.
    click("Rename");
    ASSERT_EQ(app_.rename_text, "A");
    *app_.rename_text = "Typed";
    // The new text was written straight into the editor's buffer in place of key presses. It has
    // to survive being drawn before "OK" turns it into a commit.
    rest();
    click("OK");
    EXPECT_EQ(app_.job_list.jobs[0].name, "Typed");
    EXPECT_FALSE(app_.rename_text.has_value());
}

// The names hold what ImGui treats specially: "##" hides the rest of a label, "###" replaces its
// id, and a "%n" used as a printf format would write to memory. Names must therefore be drawn as
// plain text, with widget ids that do not come from them.
TEST_F(JobsTabUi, DrawingChangesNothing) {
    app_.job_list.jobs[1].name = "%s%n##hidden";
    app_.job_list.jobs[2].name = "line\nbreak ###id";
    open_rename_editor(app_, 1);
    // The pointer wanders over the tab so that hovering over rows, buttons and the open editor is
    // drawn too. The remainders keep x below 300 and y below 800.
    for (int i = 0; i < 30; ++i) {
        frame(ImVec2(static_cast<float>(i * 11 % 300), static_cast<float>(i * 23 % 800)));
    }
    EXPECT_FALSE(app_.dirty);
    EXPECT_EQ(app_.generation, 1u);
    // The editor's buffer must also come through 30 frames unchanged, markers included.
    EXPECT_EQ(app_.rename_text, "%s%n##hidden");
}

}  // namespace
}  // namespace qb
