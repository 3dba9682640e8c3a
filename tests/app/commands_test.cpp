// The document commands: undo and redo, opening and saving, deleting, moving, rotating and
// adding notes, on a state built without a window.
#include "app/commands.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <variant>

#include "app/frame.h"
#include "app/messages.h"
#include "app/startup.h"
#include "commands_fixture.h"
#include "loaders/file_jobs.h"
#include "session/session_io.h"

namespace qb {
namespace {

using test::add_job;
using test::CommandsTest;
using test::job_names;
using test::layout_of;
using test::read_bytes;
using test::wait_for_messages;
using test::write_bytes;
using test::write_jpeg_file;
using test::write_png_file;
namespace fs = std::filesystem;
using Layout = std::vector<std::vector<std::uint64_t>>;

template <class T>
bool holds(const Page& page) {
    return std::holds_alternative<T>(page.content.value);
}

// ---- Undo and redo ----

TEST(Undo, KeepsTheLast100SnapshotsOf150Edits) {
    App app;
    const auto ids = add_job(app, "A", 1);
    // Each edit first stores the state before it, so edit n leaves a snapshot with n - 1 notes. Of
    // the 150 snapshots the last 100 remain, holding 50 to 149 notes, and 100 undos therefore end
    // at 50.
    for (int i = 0; i < 150; ++i) add_note(app, "Text Note", ids[0], std::nullopt);
    ASSERT_EQ(app.job_list.jobs[0].pages[0].notes.size(), 150u);
    EXPECT_EQ(app.undo_stack.size(), kMaxUndoSnapshots);
    for (int i = 0; i < 100; ++i) undo(app);
    // The state after the 50th edit; the older snapshots are gone.
    EXPECT_EQ(app.job_list.jobs[0].pages[0].notes.size(), 50u);
    EXPECT_TRUE(app.undo_stack.empty());
    EXPECT_EQ(app.redo_stack.size(), 100u);
    const auto generation = app.generation;
    undo(app);
    EXPECT_EQ(app.job_list.jobs[0].pages[0].notes.size(), 50u);
    EXPECT_EQ(app.generation, generation);  // nothing to undo: no bump
    // Each redo puts a snapshot back on the undo stack, so the 100 steps lead from 50 notes to 150
    // and fill that stack again.
    for (int i = 0; i < 100; ++i) redo(app);
    EXPECT_EQ(app.job_list.jobs[0].pages[0].notes.size(), 150u);
    EXPECT_EQ(app.undo_stack.size(), 100u);
}

TEST(Undo, AnEditAfterUndoEndsRedo) {
    App app;
    const auto ids = add_job(app, "A", 2);
    rotate_selected_page(app);  // no sides, nothing selected: nothing happens
    EXPECT_TRUE(app.undo_stack.empty());
    app.selected_page = ids[0];
    rotate_selected_page(app);
    rotate_selected_page(app);
    undo(app);
    ASSERT_EQ(app.redo_stack.size(), 1u);
    EXPECT_EQ(app.job_list.jobs[0].pages[0].rotation, 1);
    // Set by hand so that there is a note selection for redo to end; no note needs to exist for
    // this.
    app.selected_note = NoteSelection{ids[0], 0};
    redo(app);
    EXPECT_EQ(app.job_list.jobs[0].pages[0].rotation, 2);
    EXPECT_FALSE(app.selected_note);  // undo and redo end the note selection
    // Puts an entry back on the redo stack, so that the move below has something to clear. Page 1
    // already stands to the left of page 2, so that move leaves the layout as it is.
    undo(app);
    // Any new edit, even one that changes nothing in the end, ends the redo history.
    move_page(app, ids[0], ids[1], false);
    EXPECT_TRUE(app.redo_stack.empty());
    // The move left no snapshot of its own, so this takes back the first rotation and fills the
    // redo stack once more for the next edit to clear.
    undo(app);
    rotate_selected_page(app);
    EXPECT_TRUE(app.redo_stack.empty());
    const auto generation = app.generation;
    redo(app);
    EXPECT_EQ(app.generation, generation);
    // Undo keeps the selection of the page, and restores the identifier counter.
    EXPECT_EQ(app.selected_page, ids[0]);
    add_note(app, "Text Note", ids[1], std::nullopt);
    // Issued after the snapshot of add_note was taken. The snapshot holds the whole job list with
    // its counter, so undo takes the counter back by this one step.
    app.job_list.issue_page_id();
    const auto counter = app.job_list.next_page_id;
    undo(app);
    EXPECT_EQ(app.job_list.next_page_id, counter - 1);
}

TEST(Undo, SelectedJobStaysWithinTheJobs) {
    App app;
    add_job(app, "A", 1);
    // B and C are added without snapshots of their own, so a single undo removes both and leaves
    // index 2 pointing past the one remaining job.
    push_undo(app);
    add_job(app, "B", 1);
    add_job(app, "C", 1);
    app.selected_job = 2;
    undo(app);  // back to one job
    EXPECT_EQ(app.selected_job, std::optional<std::uint32_t>(0));
    push_undo(app);
    app.job_list.jobs.clear();
    redo(app);  // nothing to redo: the push cleared it
    undo(app);
    EXPECT_EQ(app.selected_job, std::optional<std::uint32_t>(0));
    redo(app);
    EXPECT_TRUE(app.job_list.jobs.empty());
    // With no jobs left the selection is still index 0, not empty. Code that indexes the job list
    // with it must check for an empty list first.
    EXPECT_EQ(app.selected_job, std::optional<std::uint32_t>(0));
}

// ---- Deleting ----

TEST(DeleteSelection, PagesNotesAndNothing) {
    struct Case {
        const char* what;
        std::vector<std::size_t> jobs;  // pages of each job
        std::optional<std::uint64_t> page;
        std::optional<NoteSelection> note;
        Layout after;
        std::optional<std::uint64_t> selected_after;
        std::size_t notes_after;  // on page 1
        // One flag for three effects that go together here: an undo snapshot, a generation bump
        // and the dirty flag.
        bool snapshot;
        std::string status;
    };
    // After a deletion the selection goes to the page that takes the place, or to the one before
    // it in the same job: deleting 1 of {1, 2, 3} selects 2, deleting 3 also selects 2. When the
    // job is emptied it is removed, and the next job's page is selected; with no job after it,
    // nothing is. A selected note takes precedence over a selected page, and an index past the
    // notes still costs a snapshot although nothing is removed.
    const Case cases[] = {
        {"first page of three", {3}, 1, {}, {{2, 3}}, 2, 0, true, "Page deleted"},
        {"last page of three", {3}, 3, {}, {{1, 2}}, 2, 1, true, "Page deleted"},
        {"only page of the last job", {2, 1}, 3, {}, {{1, 2}}, {}, 1, true, "Page deleted"},
        {"only page of the first job", {1, 2}, 1, {}, {{2, 3}}, 2, 0, true, "Page deleted"},
        {"page that is gone", {2}, 9, {}, {{1, 2}}, {}, 1, false, "Ready"},
        {"note", {2}, 2, NoteSelection{1, 0}, {{1, 2}}, 2, 0, true, "Ready"},
        {"note past the count", {2}, {}, NoteSelection{1, 4}, {{1, 2}}, {}, 1, true, "Ready"},
        {"nothing", {2}, {}, {}, {{1, 2}}, {}, 1, false, "Click a page first, then delete it."},
    };
    for (const Case& c : cases) {
        App app;
        for (std::size_t n : c.jobs) add_job(app, "job", n);
        add_note(app, "Text Note", 1, std::nullopt);
        // add_note has just left a snapshot, a dirty flag, a status and a selection. They are
        // reset so that the checks below see the effects of delete_selection alone.
        app.undo_stack.clear();
        app.dirty = false;
        app.status = "Ready";
        app.selected_page = c.page;
        app.selected_note = c.note;
        const auto generation = app.generation;
        delete_selection(app);
        EXPECT_EQ(layout_of(app), c.after) << c.what;
        EXPECT_EQ(app.selected_page, c.selected_after) << c.what;
        EXPECT_FALSE(app.selected_note) << c.what;
        // The lookup gives null in the rows that delete page 1 itself; they count as zero notes.
        const Page* first = page_by_id(app.job_list, 1);
        EXPECT_EQ(first ? first->notes.size() : 0u, c.notes_after) << c.what;
        EXPECT_EQ(app.undo_stack.size(), c.snapshot ? 1u : 0u) << c.what;
        EXPECT_EQ(app.generation, generation + (c.snapshot ? 1 : 0)) << c.what;
        EXPECT_EQ(app.dirty, c.snapshot) << c.what;
        EXPECT_EQ(app.status, c.status) << c.what;
        // The lower bound of 1 lets index 0 pass for an empty job list, where 0 is the resting
        // value.
        EXPECT_LT(*app.selected_job, std::max<std::size_t>(app.job_list.jobs.size(), 1)) << c.what;
    }
}

TEST(DeleteSelection, SelectedJobFollowsTheJobsAndStaysInRange) {
    App app;
    add_job(app, "A", 1);
    const auto b = add_job(app, "B", 1);
    add_job(app, "C", 1);
    app.selected_job = 2;  // C
    // Page identifiers run across the jobs, so 1 is A's page, 2 is B's and 3 is C's. Removing A
    // shifts C from index 2 to 1, and the selected index has to shift with it.
    app.selected_page = 1;
    delete_selection(app);  // removes job A
    EXPECT_EQ(app.selected_job, std::optional<std::uint32_t>(1));
    EXPECT_EQ(app.job_list.jobs[*app.selected_job].name, "C");
    app.selected_page = 3;
    delete_selection(app);  // removes C, the selected job itself
    // The list is now just B, so the old index 1 would be out of range and falls back to 0.
    EXPECT_EQ(app.selected_job, std::optional<std::uint32_t>(0));
    app.selected_page = b[0];
    delete_selection(app);
    EXPECT_TRUE(app.job_list.jobs.empty());
    EXPECT_EQ(app.selected_job, std::optional<std::uint32_t>(0));
}

// ---- Moving ----

TEST(MovePage, EveryCase) {
    // Jobs A = [1, 2, 3], B = [4], C = [5, 6].
    struct Case {
        const char* what;
        std::uint64_t page, target;
        bool after;
        Layout expected;
        // Snapshot and bump are separate because a drop that ends where the page already was takes
        // no snapshot but still raises the generation.
        bool snapshot;
        bool bump;
        std::string status;
    };
    const std::string already =
        "The page is already there: drop it to the left or right of another page";
    const Layout same = {{1, 2, 3}, {4}, {5, 6}};
    // Targets are named by page, not by position. Putting 2 to the right of 5 takes it out of A,
    // giving {1, 3}, and makes C {5, 2, 6}; moving 4 away empties B, which is removed. The last
    // two rows use 99, an identifier that no page has: a vanished target leaves the status alone,
    // while a vanished page gets the "already there" text.
    const Case cases[] = {
        {"onto itself", 2, 2, true, same, false, false, already},
        {"left of its right neighbour", 1, 2, false, same, false, true, already},
        {"right of its left neighbour", 3, 2, true, same, false, true, already},
        {"to the front", 3, 1, false, {{3, 1, 2}, {4}, {5, 6}}, true, true, "Page moved"},
        {"after the last", 1, 3, true, {{2, 3, 1}, {4}, {5, 6}}, true, true, "Page moved"},
        {"into another job", 2, 5, true, {{1, 3}, {4}, {5, 2, 6}}, true, true, "Page moved"},
        {"emptying its job", 4, 1, false, {{4, 1, 2, 3}, {5, 6}}, true, true, "Page moved"},
        {"emptying its job, to the right",
         4,
         6,
         true,
         {{1, 2, 3}, {5, 6, 4}},
         true,
         true,
         "Page moved"},
        // Beside the same neighbours but in the next job: a move all the same.
        {"across the job boundary",
         3,
         4,
         false,
         {{1, 2}, {3, 4}, {5, 6}},
         true,
         true,
         "Page moved"},
        {"target that vanished", 2, 99, false, same, false, false, "Ready"},
        {"page that vanished", 99, 2, false, same, false, false, already},
    };
    for (const Case& c : cases) {
        App app;
        add_job(app, "A", 3);
        add_job(app, "B", 1);
        add_job(app, "C", 2);
        app.selected_job = 2;
        // The order matters: push_undo clears the redo stack, so the redo entry has to be put in
        // by hand after it.
        push_undo(app);  // an older snapshot, and something to redo
        app.redo_stack.push_back(app.job_list);
        app.dirty = false;
        app.status = "Ready";
        const auto generation = app.generation;
        move_page(app, c.page, c.target, c.after);
        EXPECT_EQ(layout_of(app), c.expected) << c.what;
        // One entry is the older snapshot from the set-up, so a real move makes two and a drop in
        // place leaves that one alone.
        EXPECT_EQ(app.undo_stack.size(), c.snapshot ? 2u : 1u) << c.what;
        EXPECT_EQ(app.generation, generation + (c.bump ? 1 : 0)) << c.what;
        EXPECT_EQ(app.status, c.status) << c.what;
        // A real attempt ends the redo history; the two that never start keep it.
        const bool attempted = c.page != c.target && c.page != 99 && c.target != 99;
        EXPECT_EQ(app.redo_stack.empty(), attempted) << c.what;
        if (c.bump) {
            // The dragged page becomes the selected one even when the drop changed nothing.
            EXPECT_EQ(app.selected_page, c.page) << c.what;
        }
        EXPECT_LT(*app.selected_job, app.job_list.jobs.size()) << c.what;
        if (c.snapshot) {
            // In the rows that emptied a job, undo must also bring that job back at its old
            // position.
            undo(app);
            EXPECT_EQ(layout_of(app), same) << c.what << ": undo";
        }
    }
}

TEST(MovePage, EmptiedJobBeforeTheSelectedOneKeepsTheSelection) {
    App app;
    const auto a = add_job(app, "A", 1);
    add_job(app, "B", 1);
    const auto c = add_job(app, "C", 2);
    app.selected_job = 2;
    // A's only page goes to C, so A disappears and C slides from index 2 to 1. An index left at 2
    // would point past the end of the two jobs.
    move_page(app, a[0], c[0], true);
    ASSERT_EQ(app.job_list.jobs.size(), 2u);
    EXPECT_EQ(app.job_list.jobs[*app.selected_job].name, "C");
}

TEST(MovePage, ANoOpMoveAtTheUndoLimitKeepsEverySnapshot) {
    App app;
    const auto ids = add_job(app, "A", 2);
    // Fills the stack exactly to its limit, so the oldest snapshot is the one from before the
    // first note, with zero notes. A no-op move that pushed a snapshot and then took it back would
    // have pushed that oldest one out, and the front would hold one note instead.
    for (std::size_t i = 0; i < kMaxUndoSnapshots; ++i) add_note(app, "Text Note", ids[0], {});
    const std::size_t oldest_notes = app.undo_stack.front().jobs[0].pages[0].notes.size();
    move_page(app, ids[0], ids[1], false);
    ASSERT_EQ(app.undo_stack.size(), kMaxUndoSnapshots);
    EXPECT_EQ(app.undo_stack.front().jobs[0].pages[0].notes.size(), oldest_notes);
}

// ---- Rotating ----

TEST(RotateSelectedPage, FourTurnsComeBackWithFourSnapshots) {
    App app;
    add_job(app, "A", 2);
    // Builds the sides, which must exist before current_side can choose a page. With the default
    // settings each side shows one page here, so side 1 shows page 2.
    layout_rebuild(app);
    app.current_side = 1;
    for (int i = 1; i <= 4; ++i) {
        rotate_selected_page(app);  // the first page of the current side: page 2
        // The rotation counts quarter turns and wraps: 1, 2, 3, 0.
        EXPECT_EQ(app.job_list.jobs[0].pages[1].rotation, i % 4);
    }
    EXPECT_EQ(app.undo_stack.size(), 4u);
    EXPECT_EQ(app.job_list.jobs[0].pages[0].rotation, 0);
    // A selected page takes precedence over the page on the current side, which is still page 2.
    app.selected_page = 1;
    rotate_selected_page(app);
    EXPECT_EQ(app.job_list.jobs[0].pages[0].rotation, 1);
    // A selected page that is gone still costs a snapshot and a bump, and changes nothing.
    app.selected_page = 42;
    const auto generation = app.generation;
    rotate_selected_page(app);
    // Four turns of page 2, one of page 1 and the one for the missing page make six.
    EXPECT_EQ(app.undo_stack.size(), 6u);
    EXPECT_EQ(app.generation, generation + 1);
}

// ---- Notes ----

TEST(AddNote, TargetsAndPlace) {
    App app;
    // Without a page to take the note the command stops before its snapshot, unlike the case of a
    // missing identifier at the end of this test.
    add_note(app, "Text Note", std::nullopt, std::nullopt);
    EXPECT_EQ(app.status, "There is no page to add the note to.");
    EXPECT_TRUE(app.undo_stack.empty());

    const auto ids = add_job(app, "A", 3);
    bump(app);
    app.current_side = 2;
    add_note(app, "Confidential", std::nullopt, std::nullopt);
    const Page& third = app.job_list.jobs[0].pages[2];
    ASSERT_EQ(third.notes.size(), 1u);
    // The default place is the middle of the width and a third of the height, here 306 and 264 on
    // a Letter page.
    EXPECT_EQ(third.notes[0].x, 612 * 0.5f);
    EXPECT_EQ(third.notes[0].y, 792 / 3.0f);
    EXPECT_EQ(app.selected_note, (NoteSelection{ids[2], 0}));
    app.selected_page = ids[0];
    // The target is chosen in order: the page given by the caller, then the selected page, then
    // the one on the current side. This call shows the second rule, the next one the first.
    add_note(app, "Sticky Note", std::nullopt, PagePoint{10, 20});
    EXPECT_EQ(app.job_list.jobs[0].pages[0].notes.at(0).x, 10);
    add_note(app, "Sticky Note", ids[1], PagePoint{1, 2});
    EXPECT_EQ(app.selected_note, (NoteSelection{ids[1], 0}));
    // A page that is gone: the snapshot and the bump stay, nothing is added.
    const auto generation = app.generation;
    add_note(app, "Sticky Note", 77, std::nullopt);
    // Three notes that were added and the one for page 77. The very first call, without any page,
    // left none.
    EXPECT_EQ(app.undo_stack.size(), 4u);
    EXPECT_EQ(app.generation, generation + 1);
}

// ---- Opening ----

TEST_F(CommandsTest, OpensByExtension) {
    // The upper-case endings check that the type is chosen without regard to case. A name without
    // an extension and one with an unknown ending such as PDFX are both read as text; the %PDF at
    // the start of the latter does not make it a PDF.
    write_jpeg_file(dir_ / "scan.JPG", 40, 20);
    write_png_file(dir_ / "tall.png", 10, 30);
    file("notes", "first line\nsecond \xFF line\n");
    file("report.PDFX", "%PDF-1.4 not really");
    file("table.CSV", "a,b\n");
    {
        JobList saved;
        // The session holds an A4 page while the App that opens it uses Letter, so the expected
        // 595.2756 by 841.88983 shows that a saved page keeps its own size.
        text_file_job(saved, "week.txt", "one\ntwo", PaperSize::A4);
        LayoutSettings settings;
        settings.copies = 3;
        ASSERT_TRUE(save_session(saved, settings, dir_ / "week.QBS").has_value());
    }
    struct Case {
        const char* file;
        std::string job;
        std::size_t content;  // variant index of the page content
        float w, h;
        std::string status;
    };
    // The paper follows the shape of the picture: 40 by 20 pixels gives a turned Letter page of
    // 792 by 612, 10 by 30 an upright one. The content index is 1 for pictures and 2 for text.
    const Case cases[] = {
        {"scan.JPG", "scan.JPG", 1, 792, 612, "Opened scan.JPG"},  // landscape picture
        {"tall.png", "tall.png", 1, 612, 792, "Opened tall.png"},
        {"notes", "notes", 2, 612, 792, "Opened notes"},
        {"report.PDFX", "report.PDFX", 2, 612, 792, "Opened report.PDFX"},
        {"table.CSV", "table.CSV", 2, 612, 792, "Opened table.CSV"},
        {"week.QBS", "week.txt", 2, 595.2756f, 841.88983f, "Opened week.QBS"},
    };
    for (const Case& c : cases) {
        App app;
        // Two pages on two sides come first, so the new job starts on side 2, which is where
        // current_side has to end up.
        add_job(app, "mine", 2);
        app.settings.paper = PaperSize::Letter;
        layout_rebuild(app);
        const auto generation = app.generation;
        open_path(app, dir_ / c.file);
        EXPECT_EQ(app.status, c.status) << c.file;
        ASSERT_EQ(app.job_list.jobs.size(), 2u) << c.file;
        const Job& job = app.job_list.jobs[1];
        EXPECT_EQ(job.name, c.job) << c.file;
        ASSERT_FALSE(job.pages.empty());
        EXPECT_EQ(job.pages[0].content.value.index(), c.content) << c.file;
        EXPECT_EQ(job.pages[0].w, c.w) << c.file;
        EXPECT_EQ(job.pages[0].h, c.h) << c.file;
        EXPECT_EQ(app.undo_stack.size(), 1u) << c.file;
        // The snapshot holds just the job "mine", so it was taken before the new job was added.
        EXPECT_EQ(app.undo_stack[0].jobs.size(), 1u) << c.file;
        EXPECT_EQ(app.selected_job, std::optional<std::uint32_t>(1)) << c.file;
        EXPECT_EQ(app.generation, generation + 1) << c.file;
        EXPECT_TRUE(app.dirty) << c.file;
        EXPECT_EQ(app.layout_stamp, app.generation) << c.file;  // rebuilt
        EXPECT_EQ(app.current_side, 2u) << c.file;  // the side of the new job's first page
        // Opening a session makes its file the target of the next plain save; opening a text or a
        // picture must not, or a save would overwrite that document.
        EXPECT_EQ(app.session_path.has_value(), std::string(c.file) == "week.QBS") << c.file;
    }
    // The session's settings come along; the invalid byte became U+FFFD.
    App app;
    open_path(app, dir_ / "week.QBS");
    EXPECT_EQ(app.settings.copies, 3u);
    EXPECT_EQ(app.session_path, dir_ / "week.QBS");
    open_path(app, dir_ / "notes");
    const auto& lines = std::get<PageContent::Text>(app.job_list.jobs[1].pages[0].content.value);
    EXPECT_EQ(lines.lines.at(1), "second \xEF\xBF\xBD line");
}

TEST_F(CommandsTest, EditsWithALargeTextOpenDoNotCopyItsLines) {
    // The counters come from glibc's own allocator. When another one replaces malloc they stay at
    // zero and the measurement below would mean nothing.
    if (::mallinfo2().uordblks == 0) GTEST_SKIP() << "the allocator does not report its use";
    // 27 MB of text: 300,000 lines that fill a piece each, 5,000 pages.
    std::string text;
    // Each line is 90 bytes with its newline, so 300,000 of them make 27,000,000 bytes; at 60
    // lines a page that is 5,000 pages.
    const std::string line = std::string(89, 'x') + "\n";
    for (int i = 0; i < 300000; ++i) text += line;
    file("big.log", text);
    const std::size_t size = text.size();
    text = {};

    App app;
    // Taken after the test's own text was built, so the difference counts what opening the file
    // and the edits add.
    const std::size_t before = ::mallinfo2().uordblks;
    open_path(app, dir_ / "big.log");
    ASSERT_EQ(app.job_list.jobs.size(), 1u);
    ASSERT_EQ(app.job_list.jobs[0].pages.size(), 5000u);
    const std::uint64_t page = app.job_list.jobs[0].pages[0].id;
    // Each note pushes a snapshot of the whole document, so the undo stack reaches its limit with
    // 100 states of 5,000 pages.
    for (int i = 0; i < 100; ++i) add_note(app, "Text Note", page, std::nullopt);
    ASSERT_EQ(app.undo_stack.size(), kMaxUndoSnapshots);
    const std::size_t grown = ::mallinfo2().uordblks - before;
    // Snapshots with lines of their own would need about 100 times 27 MB, or 2.7 GB. The limit of
    // five times, 135 MB, leaves room for one copy of the text with its overhead and for the page
    // records of the snapshots, so it holds only while the lines are shared.
    EXPECT_LT(grown, 5 * size) << grown << " bytes for a file of " << size;
}

TEST(OpenExtension, LastDotLowerCase) {
    EXPECT_EQ(open_extension("/a/scan.JPG"), "jpg");
    EXPECT_EQ(open_extension("/a/archive.tar.GZ"), "gz");
    // A dot in a folder name does not count. No extension at all gives an empty optional, while a
    // name that ends in a dot gives an empty string; the two results must stay distinct.
    EXPECT_EQ(open_extension("/a.b/notes"), std::nullopt);
    EXPECT_EQ(open_extension("/a/trailing."), "");
    EXPECT_EQ(open_extension(""), std::nullopt);
}

TEST_F(CommandsTest, FailedOpensChangeNothingButTheStatus) {
    file("broken.png", "this is not a picture");
    file("empty.gif", "");
    file("bad.qbs", "{\"format\": 7}");
    // A folder with a text file's name: the failure has to come from reading it, since the name
    // alone looks fine.
    fs::create_directories(dir_ / "folder.txt");
    // Opening a pipe that nobody writes to would normally wait for a writer, so the file type has
    // to be checked without a blocking open.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.log").c_str(), 0600), 0);
    const auto quoted = [&](const std::string& name) {
        return "Unable to open file \"" + (dir_ / name).string() + "\" (";
    };
    struct Case {
        const char* file;
        // Compared as a beginning, because the reader's own detail may follow the opening bracket
        // in the session case.
        std::string status_start;
    };
    const Case cases[] = {
        {"missing.txt", quoted("missing.txt") + "No such file or directory, os error 2)."},
        {"missing", quoted("missing") + "No such file or directory, os error 2)."},
        {"broken.png", quoted("broken.png") + "the picture format is not recognised)."},
        {"empty.gif", quoted("empty.gif") + "the picture file is empty)."},
        {"folder.txt", quoted("folder.txt") + "Is a directory, os error 21)."},
        {"pipe.log", quoted("pipe.log") + "not a regular file)."},  // and it does not block
        {"bad.qbs", "\"" + (dir_ / "bad.qbs").string() + "\" is not a session file ("},
        {"missing.qbs", "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        App app;
        add_job(app, "mine", 2);
        app.selected_page = 1;
        // The rotation and its undo leave one redo entry and an empty undo stack. The dirty flag
        // is then set back, so that a failed open that marks the document would show.
        rotate_selected_page(app);
        undo(app);  // something to redo
        app.dirty = false;
        const auto generation = app.generation;
        open_path(app, dir_ / c.file);
        EXPECT_TRUE(app.status.starts_with(c.status_start)) << c.file << ": " << app.status;
        EXPECT_EQ(layout_of(app), (Layout{{1, 2}})) << c.file;
        EXPECT_TRUE(app.undo_stack.empty()) << c.file;
        // A file that could not be read leaves the redo history alone.
        EXPECT_EQ(app.redo_stack.size(), 1u) << c.file;
        EXPECT_EQ(app.generation, generation) << c.file;
        EXPECT_FALSE(app.dirty) << c.file;
        EXPECT_FALSE(app.session_path) << c.file;
    }
}

TEST_F(CommandsTest, SessionPrinterRule) {
    struct Case {
        const char* what;
        std::vector<std::string> installed;
        std::string current, in_file, expected;
    };
    // The current printer stays if it is installed. Otherwise the file's name is taken, even if
    // that printer is not installed either, as "Elsewhere" shows; an empty name in the file leaves
    // the current one.
    const Case cases[] = {
        {"installed current stays", {"Office", "Lab"}, "Office", "Lab", "Office"},
        {"uninstalled current: the file's", {"Lab"}, "Gone", "Elsewhere", "Elsewhere"},
        {"empty current: the file's", {}, "", "Lab", "Lab"},
        {"empty in the file: the current", {"Lab"}, "Gone", "", "Gone"},
    };
    for (const Case& c : cases) {
        LayoutSettings settings;
        settings.printer = c.in_file;
        settings.layout = LayoutMode::FourUp;
        // The job list is empty on purpose: the settings alone must be enough for a snapshot and a
        // dirty document.
        ASSERT_TRUE(save_session(JobList{}, settings, dir_ / "s.qbs").has_value());
        App app;
        app.printers = c.installed;
        app.settings.printer = c.current;
        open_path(app, dir_ / "s.qbs");
        EXPECT_EQ(app.settings.printer, c.expected) << c.what;
        // The other settings come from the file whichever printer wins.
        EXPECT_EQ(app.settings.layout, LayoutMode::FourUp) << c.what;
        EXPECT_EQ(app.status, "Opened s.qbs") << c.what;
        EXPECT_EQ(app.undo_stack.size(), 1u) << c.what;  // also when no job came with it
        EXPECT_TRUE(app.dirty) << c.what;
    }
}

TEST_F(CommandsTest, SessionWithPicturesThatAreGoneSaysSo) {
    write_png_file(dir_ / "p.png", 4, 4);
    App first;
    open_path(first, dir_ / "p.png");
    ASSERT_TRUE(save_session(first.job_list, first.settings, dir_ / "s.qbs").has_value());
    // The session finds the picture again by its path, so removing the file leaves a blank page.
    // The open still succeeds and the job is kept; the status tells the user about the loss.
    fs::remove(dir_ / "p.png");
    App app;
    open_path(app, dir_ / "s.qbs");
    EXPECT_EQ(app.status, "Opened s.qbs (1 page could not be loaded and is blank)");
    EXPECT_EQ(app.job_list.jobs.size(), 1u);
}

// A session's jobs take the place of the start samples, as a new document's do; into a
// document with real jobs, or without jobs of its own, a session adds.
TEST_F(CommandsTest, ASessionReplacesTheSamplesOnly) {
    App saved;
    add_job(saved, "quarterly", 3);
    ASSERT_TRUE(save_session(saved.job_list, saved.settings, dir_ / "one.qbs").has_value());
    ASSERT_TRUE(save_session(JobList{}, saved.settings, dir_ / "none.qbs").has_value());
    const auto samples = [](App& a) { add_start_samples(a.job_list); };
    using Names = std::vector<std::string>;
    struct Case {
        const char* what;
        std::function<void(App&)> before;
        const char* file;
        Names jobs;
    };
    // The samples go when they are the whole document and the session brings a job. One real job
    // beside them is enough to keep them, and so is a session without jobs, which would otherwise
    // leave the document empty.
    const Case cases[] = {
        {"over the samples", samples, "one.qbs", {"quarterly"}},
        {"over a real job",
         [](App& a) { add_job(a, "mine", 1); },
         "one.qbs",
         {"mine", "quarterly"}},
        {"over the samples and a real job",
         [&](App& a) {
             samples(a);
             add_job(a, "mine", 1);
         },
         "one.qbs",
         {"Quarterly Report", "Meeting Notes", "mine", "quarterly"}},
        {"into an empty document", [](App&) {}, "one.qbs", {"quarterly"}},
        {"without jobs, over the samples",
         samples,
         "none.qbs",
         {"Quarterly Report", "Meeting Notes"}},
    };
    for (const Case& c : cases) {
        App app;
        c.before(app);
        const Names names_before = job_names(app);
        const std::size_t pages_before = total_pages(app.job_list);
        open_path(app, dir_ / c.file);
        EXPECT_EQ(app.status, std::string("Opened ") + c.file) << c.what;
        EXPECT_EQ(job_names(app), c.jobs) << c.what;
        // The session's job is appended, so its index is the last one. The session without jobs
        // has nothing to select and is left out.
        if (std::string_view(c.file) == "one.qbs") {  // the session's job is selected
            EXPECT_EQ(app.selected_job, std::optional<std::uint32_t>(c.jobs.size() - 1)) << c.what;
        }
        // One snapshot, which gives back what was there.
        ASSERT_EQ(app.undo_stack.size(), 1u) << c.what;
        undo(app);
        EXPECT_EQ(job_names(app), names_before) << c.what;
        // Names alone would not notice pages lost from a job, so the page count is compared as
        // well.
        EXPECT_EQ(total_pages(app.job_list), pages_before) << c.what;
    }
}

TEST_F(CommandsTest, PdfArrivesLaterAsANewJob) {
    test::write_pdf(dir_ / "report.pdf", test::letter_pages(2));
    App app;
    add_start_samples(app.job_list);
    rotate_selected_page(app);  // nothing selected, no sides: nothing
    // Leaves one redo entry, to show when it is dropped: not when the reading starts, but when the
    // job arrives.
    app.selected_page = 1;
    rotate_selected_page(app);
    undo(app);
    const auto generation = app.generation;
    open_path(app, dir_ / "report.pdf");
    // open_path returns at once with this status. Until the worker's message is handled, the jobs,
    // both undo stacks and the generation stay as they were.
    EXPECT_EQ(app.status, "Reading " + (dir_ / "report.pdf").string() + "\u2026");
    EXPECT_TRUE(app.undo_stack.empty());
    EXPECT_EQ(app.redo_stack.size(), 1u);
    EXPECT_EQ(app.generation, generation);
    EXPECT_EQ(app.job_list.jobs.size(), 2u);

    auto messages = wait_for_messages(app, 1);
    ASSERT_EQ(messages.size(), 1u);
    handle_message(app, nullptr, std::move(messages[0]));
    EXPECT_EQ(app.status, "New print job \"report.pdf\" (2 pages)");
    // The first real job replaces the samples, in one snapshot.
    ASSERT_EQ(app.job_list.jobs.size(), 1u);
    EXPECT_EQ(app.job_list.jobs[0].pages.size(), 2u);
    EXPECT_EQ(app.undo_stack.size(), 1u);
    // The snapshot holds the two samples, so one undo would bring them back and take the PDF away.
    EXPECT_EQ(app.undo_stack[0].jobs.size(), 2u);
    EXPECT_TRUE(app.redo_stack.empty());

    // One that cannot be read reports through a status message.
    file("fake.pdf", "not a pdf");
    // Starting the load looks the same for a bad file; the error arrives as a message, which must
    // also be waited for and handled.
    open_path(app, dir_ / "fake.pdf");
    messages = wait_for_messages(app, 1);
    ASSERT_EQ(messages.size(), 1u);
    handle_message(app, nullptr, std::move(messages[0]));
    EXPECT_TRUE(app.status.starts_with("Unable to open file \"" + (dir_ / "fake.pdf").string()))
        << app.status;
    EXPECT_EQ(app.job_list.jobs.size(), 1u);
}

// ---- Saving ----

TEST_F(CommandsTest, SaveAsksForAPathOnlyWhenNeeded) {
    const fs::path chosen = dir_ / "week.qbs";
    stub_zenity(chosen.string() + "\\n", 0);
    App app;
    add_job(app, "A", 2);
    // Marks the document as changed, so that the cleared flag after the save means something.
    bump(app);
    save_session_command(app, false);  // no session file yet: asks
    EXPECT_EQ(app.status, "Saved " + chosen.string());
    EXPECT_EQ(app.session_path, chosen);
    EXPECT_FALSE(app.dirty);
    EXPECT_EQ(window_title(app.dirty, app.session_path), "week - Quirebind");
    EXPECT_EQ(zenity_args(),
              (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                        "--filename=session.qbs",
                                        "--file-filter=Saved sessions | *.[qQ][bB][sS]"}));

    // With a session file, Ctrl+S saves there without a dialog (one that would fail).
    stub_zenity("", 5);
    bump(app);
    save_session_command(app, false);
    EXPECT_EQ(app.status, "Saved " + chosen.string());
    EXPECT_FALSE(app.dirty);

    // "Save as" always asks; cancelling changes nothing.
    stub_zenity("", 1);
    bump(app);
    app.status = "Ready";
    save_session_command(app, true);
    EXPECT_EQ(app.status, "Ready");
    EXPECT_TRUE(app.dirty);
    EXPECT_EQ(app.session_path, chosen);

    // A dialog that cannot be shown says so.
    no_zenity();
    save_session_command(app, true);
    EXPECT_TRUE(app.status.starts_with("Could not show the file dialog (")) << app.status;
    EXPECT_TRUE(app.dirty);
}

TEST_F(CommandsTest, FailedSaveKeepsTheStarAndTheOldFile) {
    const fs::path target = dir_ / "old.qbs";
    write_bytes(target, "the old session");
    struct Case {
        const char* what;
        std::function<void(App&)> arrange;
        // Takes back what arrange did to the process or the folder. It has to run right after the
        // save, because a small file size limit or a read-only folder would also hit the test's
        // own files.
        std::function<void()> undo_arrange;
        std::string error;
    };
    // A write past the file size limit raises this signal, which would end the test program. When
    // it is ignored the write fails with error 27 instead, and the command can report it.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    std::vector<Case> cases = {
        {"a picture path that is not UTF-8",
         [](App& app) {
             app.job_list.jobs[0].pages[0].content =
                 PageContent::Image{"/tmp/\xE9.png", std::nullopt, nullptr};
         },
         [] {}, "path contains invalid UTF-8 characters"},
        {"the disk fills up",
         [&](App& app) {
             // Enough notes to make the session larger than the 4096 bytes allowed below, so the
             // write breaks off partway.
             for (int i = 0; i < 300; ++i) add_note(app, "Text Note", 1, std::nullopt);
             rlimit small = old_limit;
             small.rlim_cur = 4096;
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] { ::setrlimit(RLIMIT_FSIZE, &old_limit); }, "File too large, os error 27"},
    };
    if (::geteuid() != 0) {  // root writes anywhere
        cases.push_back(
            {"a folder without write permission", [&](App&) { ::chmod(dir_.path().c_str(), 0555); },
             [&] { ::chmod(dir_.path().c_str(), 0755); }, "Permission denied, os error 13"});
    }
    for (const Case& c : cases) {
        App app;
        add_job(app, "A", 1);
        // This file is never created by the test, so if it exists after the failed save, a partial
        // file was left behind.
        const fs::path earlier = dir_ / "earlier.qbs";
        app.session_path = earlier;
        bump(app);
        c.arrange(app);
        save_session_command(app, false);
        c.undo_arrange();
        EXPECT_EQ(app.status,
                  "Could not write to file '" + earlier.string() + "' (" + c.error + ").")
            << c.what;
        EXPECT_TRUE(app.dirty) << c.what;
        EXPECT_EQ(app.session_path, earlier) << c.what;
        // The star and the old name both stay in the title, since neither the dirty flag nor the
        // session path may change before a save has succeeded.
        EXPECT_EQ(window_title(app.dirty, app.session_path), "*earlier - Quirebind");
        EXPECT_FALSE(fs::exists(earlier)) << c.what;

        // Over an existing file, through the dialog: the old file stays whole.
        stub_zenity(target.string() + "\\n", 0);
        // Set up a second time, because undo_arrange has lifted the obstacle after the first save.
        c.arrange(app);
        save_session_command(app, true);
        c.undo_arrange();
        EXPECT_TRUE(app.status.starts_with("Could not write to file '" + target.string()))
            << c.what;
        // A save that emptied or overwrote the target before its data was complete would fail
        // here.
        EXPECT_EQ(read_bytes(target), "the old session") << c.what;
        EXPECT_EQ(app.session_path, earlier) << c.what;
        EXPECT_TRUE(app.dirty) << c.what;
    }
}

TEST_F(CommandsTest, SavedSessionOpensAgainWithTheSameJobs) {
    file("notes.txt", "alpha\nbeta\n");
    write_png_file(dir_ / "pic.png", 30, 10);
    test::write_pdf(dir_ / "doc.pdf", test::letter_pages(3));
    App app;
    open_path(app, dir_ / "notes.txt");
    open_path(app, dir_ / "pic.png");
    open_path(app, dir_ / "doc.pdf");
    // The PDF job must be in the list before the session is saved, or the file would hold just the
    // other two jobs.
    auto messages = wait_for_messages(app, 1);
    ASSERT_EQ(messages.size(), 1u);
    handle_message(app, nullptr, std::move(messages[0]));
    app.selected_page = app.job_list.jobs[0].pages[0].id;
    rotate_selected_page(app);
    // Page identifiers may differ after loading, so the comparison further down goes by position.
    // The rotation and the note sit on different jobs, and the note has a given place, so mixing
    // up pages or losing coordinates would show.
    add_note(app, "Confidential", app.job_list.jobs[1].pages[0].id, PagePoint{5, 6});

    const fs::path session = dir_ / "round.qbs";
    stub_zenity(session.string() + "\\n", 0);
    save_session_command(app, true);
    ASSERT_EQ(app.status, "Saved " + session.string());

    App again;
    // No message is waited for here: unlike a PDF opened by itself, the PDF pages of a session are
    // in place when open_path returns.
    open_path(again, session);
    EXPECT_EQ(again.status, "Opened round.qbs");
    ASSERT_EQ(again.job_list.jobs.size(), app.job_list.jobs.size());
    for (std::size_t j = 0; j < app.job_list.jobs.size(); ++j) {
        const Job& a = app.job_list.jobs[j];
        const Job& b = again.job_list.jobs[j];
        EXPECT_EQ(b.name, a.name);
        ASSERT_EQ(b.pages.size(), a.pages.size()) << a.name;
        for (std::size_t p = 0; p < a.pages.size(); ++p) {
            EXPECT_EQ(b.pages[p].content.value.index(), a.pages[p].content.value.index());
            EXPECT_EQ(b.pages[p].rotation, a.pages[p].rotation);
            EXPECT_EQ(b.pages[p].notes, a.pages[p].notes);
            EXPECT_EQ(b.pages[p].w, a.pages[p].w);
            EXPECT_EQ(b.pages[p].h, a.pages[p].h);
            if (auto* im = std::get_if<PageContent::Image>(&b.pages[p].content.value)) {
                // The picture data must have been loaded again, not just its path. ASSERT ends the
                // test before the next lines would use a null image.
                ASSERT_TRUE(im->image);
                const auto& before = std::get<PageContent::Image>(a.pages[p].content.value);
                EXPECT_EQ(im->image->width, before.image->width);
                EXPECT_EQ(im->index, before.index);
            }
        }
    }
    EXPECT_EQ(std::get<PageContent::Text>(again.job_list.jobs[0].pages[0].content.value).lines,
              (std::vector<std::string>{"alpha", "beta"}));
}

// ---- Start-up ----

TEST_F(CommandsTest, StartUpOpensTheCommandLineFilesAfterTheLetterhead) {
    file("notes.txt", "hello");
    write_png_file(dir_ / "pic.png", 8, 8);
    test::write_pdf(dir_ / "doc.pdf", test::letter_pages(2));
    StartOptions options;
    options.files = {dir_ / "notes.txt", dir_ / "pic.png", dir_ / "missing.txt", dir_ / "doc.pdf"};
    // Start-up opens the files in the given order, after the two start samples are in place. A
    // text and a picture add to the samples, which gives four jobs; the PDF is still being read.
    App app = app_new(nullptr, options);
    ASSERT_EQ(app.job_list.jobs.size(), 4u);
    EXPECT_EQ(app.job_list.jobs[2].name, "notes.txt");
    EXPECT_EQ(app.job_list.jobs[3].name, "pic.png");
    // The samples take 1 to 9 and the letterhead 10.
    EXPECT_EQ(app.job_list.jobs[2].pages[0].id, 11u);
    // One snapshot for each file that opened; the missing one and the PDF leave none.
    EXPECT_EQ(app.undo_stack.size(), 2u);
    EXPECT_TRUE(app.dirty);
    EXPECT_EQ(app.generation, 4u);  // two opened files, then one for the first frame
    // The PDF comes last, so its status has replaced the error for the missing file.
    EXPECT_EQ(app.status, "Reading " + (dir_ / "doc.pdf").string() + "\u2026");
    EXPECT_EQ(app.selected_job, std::optional<std::uint32_t>(3));

    auto messages = wait_for_messages(app, 1);
    ASSERT_EQ(messages.size(), 1u);
    handle_message(app, nullptr, std::move(messages[0]));
    // The PDF becomes a fifth job and the samples stay, because real jobs already stand beside
    // them. When it is the first real job it replaces them instead.
    ASSERT_EQ(app.job_list.jobs.size(), 5u);
    EXPECT_EQ(app.job_list.jobs[4].name, "doc.pdf");
    EXPECT_EQ(app.selected_job, std::optional<std::uint32_t>(4));
    EXPECT_EQ(app.undo_stack.size(), 3u);
}

TEST_F(CommandsTest, ASessionOnTheCommandLineOpensWithoutTheSamples) {
    App saved;
    add_job(saved, "quarterly", 36);
    ASSERT_TRUE(save_session(saved.job_list, saved.settings, dir_ / "q.qbs").has_value());
    StartOptions options;
    options.files = {dir_ / "q.qbs"};
    App app = app_new(nullptr, options);
    // The session is the only file, so the document held nothing but the samples when it was
    // opened, and they gave way to it.
    EXPECT_EQ(job_names(app), std::vector<std::string>{"quarterly"});
    EXPECT_EQ(total_pages(app.job_list), 36u);
    EXPECT_EQ(app.session_path, dir_ / "q.qbs");
    // The samples come back with undo.
    undo(app);
    EXPECT_EQ(job_names(app), (std::vector<std::string>{"Quarterly Report", "Meeting Notes"}));
}

// ---- The open dialog ----

TEST_F(CommandsTest, OpenDialogOffersFiveFiltersAndOpensInOrder) {
    file("a.txt", "a");
    write_png_file(dir_ / "b.png", 2, 2);
    // The shell's printf turns the octal escape 037 into the single byte 0x1F, which separates the
    // two paths in the dialog's answer. Spaces and line breaks can therefore stand in a file name.
    stub_zenity((dir_ / "a.txt").string() + "\\037" + (dir_ / "b.png").string() + "\\n", 0);
    App app;
    open_dialog(app);
    ASSERT_EQ(app.job_list.jobs.size(), 2u);
    EXPECT_EQ(app.job_list.jobs[0].name, "a.txt");
    EXPECT_EQ(app.job_list.jobs[1].name, "b.png");
    // Each file goes through the normal open in turn, so the status is that of the last one, and
    // each leaves its own snapshot.
    EXPECT_EQ(app.status, "Opened b.png");
    EXPECT_EQ(app.undo_stack.size(), 2u);
    const auto args = zenity_args();
    // Three options for the dialog itself come first, then the five filters at positions 3 to 7.
    // They are read before the next dialog adds its own arguments to the record.
    ASSERT_EQ(args.size(), 8u);
    // Each letter is written as a pair in brackets, so the pattern matches upper and lower case
    // alike.
    EXPECT_EQ(args[3],
              "--file-filter=All supported | *.[pP][dD][fF] *.[pP][nN][gG] *.[jJ][pP][gG] "
              "*.[jJ][pP][eE][gG] *.[bB][mM][pP] *.[gG][iI][fF] *.[tT][xX][tT] "
              "*.[tT][eE][xX][tT] *.[mM][dD] *.[cC][sS][vV] *.[lL][oO][gG] *.[qQ][bB][sS]");
    EXPECT_EQ(args[4], "--file-filter=PDF files | *.[pP][dD][fF]");
    EXPECT_EQ(args[5],
              "--file-filter=Pictures | *.[pP][nN][gG] *.[jJ][pP][gG] *.[jJ][pP][eE][gG] "
              "*.[bB][mM][pP] *.[gG][iI][fF]");
    EXPECT_EQ(args[6],
              "--file-filter=Text files | *.[tT][xX][tT] *.[tT][eE][xX][tT] *.[mM][dD] "
              "*.[cC][sS][vV] *.[lL][oO][gG]");
    EXPECT_EQ(args[7], "--file-filter=Saved sessions | *.[qQ][bB][sS]");

    stub_zenity("", 1);
    app.status = "Ready";
    open_dialog(app);
    EXPECT_EQ(app.status, "Ready");
    EXPECT_EQ(app.job_list.jobs.size(), 2u);

    no_zenity();
    open_dialog(app);
    EXPECT_TRUE(app.status.starts_with("Could not show the file dialog (")) << app.status;
}

// ---- Printer installation ----

TEST(StartPrinterInstall, BusyUntilTheResultOrAtOnceWithoutAWorker) {
    App app;
    // No worker could be started: nothing will clear the flag, so it is not set.
    app.printer_install_starter =
        [](WorkerSender, std::shared_ptr<RedrawRequester>) -> std::expected<void, std::string> {
        return std::unexpected(std::string("no thread"));
    };
    start_printer_install(app);
    EXPECT_FALSE(app.printer_setup_busy);
    EXPECT_EQ(app.status, "no thread");
    EXPECT_TRUE(app.undo_stack.empty());
    EXPECT_FALSE(app.dirty);

    bool started = false;
    app.printer_install_starter =
        [&](WorkerSender sender,
            std::shared_ptr<RedrawRequester>) -> std::expected<void, std::string> {
        // The message is sent before the starter has returned, as a very quick worker could do. It
        // must wait in the queue and not be lost.
        started = sender.send(Status{"from the worker"});
        return {};
    };
    start_printer_install(app);
    EXPECT_TRUE(started);
    EXPECT_TRUE(app.printer_setup_busy);
    // The status still shows the waiting text, because a worker's message takes effect only when
    // it is handled, and this test just drains the queue.
    EXPECT_EQ(app.status,
              "Installing the Quirebind printer (the system asks for the administrator's "
              "password)\u2026");
    auto messages = app.worker_rx.drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::get<Status>(messages[0]).text, "from the worker");
}

}  // namespace
}  // namespace qb
