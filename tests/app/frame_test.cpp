// The frame function's rules that need no window: the title and the keyboard table.
#include "app/frame.h"
#include "app/commands.h"
#include "app/shortcuts.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/commands_fixture.h"
#include "model/sample.h"

namespace qb {
namespace {

// The name is the path's stem, so just the last extension goes: "archive.2024.qbs" keeps its
// ".2024". A path that is set but has an empty stem falls back to "untitled", the same as no path.
TEST(WindowTitle, FollowsTheSessionFileAndUnsavedChanges) {
    EXPECT_EQ(window_title(false, std::nullopt), "untitled - Quirebind");
    EXPECT_EQ(window_title(true, std::nullopt), "*untitled - Quirebind");
    EXPECT_EQ(window_title(false, std::filesystem::path("/home/u/week.qbs")), "week - Quirebind");
    EXPECT_EQ(window_title(true, std::filesystem::path("week.qbs")), "*week - Quirebind");
    EXPECT_EQ(window_title(false, std::filesystem::path("/a/archive.2024.qbs")),
              "archive.2024 - Quirebind");
    EXPECT_EQ(window_title(false, std::filesystem::path("notes")), "notes - Quirebind");
    // No stem at all.
    EXPECT_EQ(window_title(false, std::filesystem::path("/")), "untitled - Quirebind");
    EXPECT_EQ(window_title(false, std::filesystem::path("")), "untitled - Quirebind");
}

// Filling the job list with samples leaves the document clean; it is bump that sets the dirty flag
// the star depends on.
TEST(WindowTitle, GetsItsStarFromAnEdit) {
    App app;
    add_start_samples(app.job_list);
    EXPECT_EQ(window_title(app.dirty, app.session_path), "untitled - Quirebind");
    bump(app);
    EXPECT_EQ(window_title(app.dirty, app.session_path), "*untitled - Quirebind");
}

struct Press {
    int key;
    int mods = 0;
};

// Gathers several presses into one PressedKeys, as if they had all arrived within a single frame.
// Tests that need a key to act twice must therefore call run_keys twice.
PressedKeys keys_of(std::initializer_list<Press> presses) {
    PressedKeys k;
    for (const Press& p : presses) k.record(p.key, GLFW_PRESS, p.mods);
    return k;
}

using test::with_sides;

// Runs one frame's shortcuts. Side, zoom and note changes land directly in the app, while commands
// go through the callback and are returned here in the order they were issued. The effective zoom
// matters just to the zoom keys, so other tests leave it at 100.
std::vector<ShortcutCommand> run_keys(App& app, std::initializer_list<Press> presses,
                                      float effective_zoom = 100.0f) {
    std::vector<ShortcutCommand> commands;
    apply_shortcuts(app, keys_of(presses), effective_zoom,
                    [&](ShortcutCommand c) { commands.push_back(c); });
    return commands;
}

constexpr int kCtrl = GLFW_MOD_CONTROL;
constexpr int kShift = GLFW_MOD_SHIFT;

// Ctrl turns off the arrow keys but not Page Down, and Shift blocks none of the keys tried with
// it. With no sides the index must stay 0: "last side" computed as 0 - 1 would wrap around in
// std::size_t.
TEST(Shortcuts, MoveBetweenSides) {
    struct Case {
        const char* name;
        std::size_t sides, current;
        Press press;
        std::size_t expected;
    };
    const Case cases[] = {
        {"next", 3, 0, {GLFW_KEY_PAGE_DOWN}, 1},
        {"next on last stays", 3, 2, {GLFW_KEY_RIGHT}, 2},
        {"next without sides", 0, 0, {GLFW_KEY_PAGE_DOWN}, 0},
        {"ctrl+right does nothing", 3, 0, {GLFW_KEY_RIGHT, kCtrl}, 0},
        {"ctrl+pagedown moves", 3, 0, {GLFW_KEY_PAGE_DOWN, kCtrl}, 1},
        {"shift+right moves", 3, 0, {GLFW_KEY_RIGHT, kShift}, 1},
        {"previous", 3, 2, {GLFW_KEY_PAGE_UP}, 1},
        {"previous on first stays", 3, 0, {GLFW_KEY_LEFT}, 0},
        {"ctrl+left does nothing", 3, 2, {GLFW_KEY_LEFT, kCtrl}, 2},
        {"home", 3, 2, {GLFW_KEY_HOME, kShift}, 0},
        {"end", 3, 0, {GLFW_KEY_END}, 2},
        {"end without sides", 0, 0, {GLFW_KEY_END}, 0},
    };
    for (const Case& c : cases) {
        App app = with_sides(c.sides, c.current);
        // Moving between sides is done entirely in the app's state, so no command may come out,
        // even when the key has no effect.
        EXPECT_TRUE(run_keys(app, {c.press}).empty()) << c.name;
        EXPECT_EQ(app.current_side, c.expected) << c.name;
    }
}

// Ctrl must be present for the letter keys, but extra modifiers do not block them: Ctrl+Shift+Z is
// still undo, not redo.
TEST(Shortcuts, CommandsInTableOrder) {
    struct Case {
        const char* name;
        Press press;
        std::vector<ShortcutCommand> expected;
    };
    using C = ShortcutCommand;
    const Case cases[] = {
        {"delete", {GLFW_KEY_DELETE, kShift}, {C::DeleteSelection}},
        {"undo", {GLFW_KEY_Z, kCtrl}, {C::Undo}},
        {"ctrl+shift+z undoes too", {GLFW_KEY_Z, kCtrl | kShift}, {C::Undo}},
        {"z alone", {GLFW_KEY_Z}, {}},
        {"redo", {GLFW_KEY_Y, kCtrl}, {C::Redo}},
        {"save", {GLFW_KEY_S, kCtrl}, {C::Save}},
        {"open", {GLFW_KEY_O, kCtrl}, {C::Open}},
        {"print", {GLFW_KEY_P, kCtrl}, {C::Print}},
        {"rotate", {GLFW_KEY_R, kCtrl}, {C::Rotate}},
        {"printers", {GLFW_KEY_F5}, {C::RefreshPrinters}},
        {"alt does not stand for ctrl", {GLFW_KEY_S, GLFW_MOD_ALT}, {}},
    };
    for (const Case& c : cases) {
        App app = with_sides(2, 0);
        EXPECT_EQ(run_keys(app, {c.press}), c.expected) << c.name;
    }
    App app = with_sides(2, 0);
    // The keys are recorded as F5, Ctrl+R, Delete, but the commands come out as delete, rotate,
    // refresh. The shortcut table sets the order, not the order of pressing.
    EXPECT_EQ(run_keys(app, {{GLFW_KEY_F5}, {GLFW_KEY_R, kCtrl}, {GLFW_KEY_DELETE}}),
              (std::vector<C>{C::DeleteSelection, C::Rotate, C::RefreshPrinters}));
}

// One step multiplies or divides by 1.25 and the result is held to 10 to 800 percent. A fit mode
// starts from the effective zoom, so 62.5 becomes 78.125 and the mode turns into a fixed
// percentage. A fixed percentage starts from its own value and ignores the effective zoom: 100
// becomes 125 even where 50 is passed in. At the ends, 700 * 1.25 = 875 stops at 800, and 10 /
// 1.25 = 8 stops at 10.
TEST(Shortcuts, Zoom) {
    struct Case {
        const char* name;
        ZoomMode before;
        Press press;
        float effective;
        ZoomMode expected;
    };
    const Case cases[] = {
        {"plus from fit page",
         ZoomMode::fit_page(),
         {GLFW_KEY_EQUAL},
         62.5f,
         ZoomMode::at_percent(78.125f)},
        {"keypad plus",
         ZoomMode::fit_width(),
         {GLFW_KEY_KP_ADD},
         80.0f,
         ZoomMode::at_percent(100.0f)},
        {"shift does not matter",
         ZoomMode::at_percent(100),
         {GLFW_KEY_EQUAL, kShift},
         50.0f,
         ZoomMode::at_percent(125.0f)},
        {"minus at the floor",
         ZoomMode::at_percent(10),
         {GLFW_KEY_MINUS},
         50.0f,
         ZoomMode::at_percent(10.0f)},
        {"plus to the ceiling",
         ZoomMode::at_percent(700),
         {GLFW_KEY_EQUAL},
         50.0f,
         ZoomMode::at_percent(800.0f)},
        {"ctrl+plus does nothing",
         ZoomMode::fit_page(),
         {GLFW_KEY_EQUAL, kCtrl},
         50.0f,
         ZoomMode::fit_page()},
        {"keypad minus",
         ZoomMode::at_percent(100),
         {GLFW_KEY_KP_SUBTRACT},
         50.0f,
         ZoomMode::at_percent(80.0f)},
    };
    for (const Case& c : cases) {
        App app;
        app.zoom = c.before;
        run_keys(app, {c.press}, c.effective);
        EXPECT_EQ(app.zoom.kind, c.expected.kind) << c.name;
        EXPECT_FLOAT_EQ(app.zoom.percent, c.expected.percent) << c.name;
    }
    App both;
    both.zoom = ZoomMode::at_percent(100);
    // Had both keys acted in turn, 100 would have gone to 80 and back to 100. The 125 shows that
    // plus alone counts, from the starting value.
    run_keys(both, {{GLFW_KEY_MINUS}, {GLFW_KEY_EQUAL}});
    EXPECT_FLOAT_EQ(both.zoom.percent, 125.0f);  // plus wins
}

// One job of one page with a 100 × 40 note, selected.
App with_note() {
    App app;
    sample_job(app.job_list, "Doc", 1, 1, PaperSize::A4);
    Note n;
    n.w = 100;
    n.h = 40;
    app.job_list.jobs[0].pages[0].notes.push_back(n);
    // The selection names the page by its id, 1, and the note by its index on that page, 0. The
    // note is put in place directly, so the undo stack is still empty and the app still clean when
    // a test begins.
    app.selected_note = NoteSelection{1, 0};
    return app;
}

// Reads the note by its place in the job list and not through the selection, so it still works
// after a test clears or spoils the selection.
const Note& the_note(const App& app) { return app.job_list.jobs[0].pages[0].notes[0]; }

// Each press scales both sides by 1.1, so two give 100 * 1.21 = 121 and 40 * 1.21 = 48.4. Each
// also takes one snapshot and raises the generation by one, from 1 to 3 here.
TEST(Shortcuts, ResizeTheSelectedNote) {
    App app = with_note();
    const Press grow{GLFW_KEY_EQUAL, kCtrl | kShift};
    run_keys(app, {grow});
    run_keys(app, {grow});
    EXPECT_FLOAT_EQ(the_note(app).w, 121.0f);
    EXPECT_FLOAT_EQ(the_note(app).h, 48.4f);
    EXPECT_EQ(app.undo_stack.size(), 2u);
    EXPECT_TRUE(app.dirty);
    EXPECT_EQ(app.generation, 3u);
    EXPECT_EQ(app.zoom, ZoomMode::fit_page());  // no zoom with Ctrl held

    // One step back down from 121 by 48.4 gives 110 by 44. The precedence is the reverse of the
    // zoom keys, where plus wins.
    run_keys(app, {{GLFW_KEY_MINUS, kCtrl | kShift}, {GLFW_KEY_KP_ADD, kCtrl | kShift}});
    EXPECT_FLOAT_EQ(the_note(app).w, 110.0f);  // minus wins
    EXPECT_FLOAT_EQ(the_note(app).h, 44.0f);

    // Without Shift nothing happens; without a selected note neither.
    App plain = with_note();
    run_keys(plain, {{GLFW_KEY_EQUAL, kCtrl}});
    EXPECT_EQ(the_note(plain).w, 100.0f);
    plain.selected_note.reset();
    run_keys(plain, {grow});
    EXPECT_EQ(the_note(plain).w, 100.0f);
    EXPECT_TRUE(plain.undo_stack.empty());
    EXPECT_FALSE(plain.dirty);

    // A selection that no longer matches a note still snapshots and bumps.
    App stale = with_note();
    // The page has one note, so index 5 matches nothing. The snapshot and the bump do not wait for
    // the note to be found, and the generation still goes from 1 to 2.
    stale.selected_note = NoteSelection{1, 5};
    run_keys(stale, {grow});
    EXPECT_EQ(stale.undo_stack.size(), 1u);
    EXPECT_EQ(stale.generation, 2u);
}

// Width and height are limited separately, so a note can lose its proportions. Unlimited, 580
// would grow to about 849 in four presses; it stops at the maximum while the height goes on to
// about 58.6.
TEST(Shortcuts, NoteSizesStayWithinTheNotesTabLimits) {
    App app = with_note();
    app.job_list.jobs[0].pages[0].notes[0].w = 580;
    const Press grow{GLFW_KEY_EQUAL, kCtrl | kShift};
    for (int i = 0; i < 4; ++i) run_keys(app, {grow});
    EXPECT_FLOAT_EQ(the_note(app).w, kNoteMaxWidth);
    EXPECT_FLOAT_EQ(the_note(app).h, 40 * 1.1f * 1.1f * 1.1f * 1.1f);
    EXPECT_EQ(app.undo_stack.size(), 4u);  // one per press, as ever

    // Endless growth and shrinking end at the limits.
    for (int i = 0; i < 1200; ++i) resize_selected_note(app, 1.1f);
    EXPECT_EQ(the_note(app).w, kNoteMaxWidth);
    EXPECT_EQ(the_note(app).h, kNoteMaxHeight);
    for (int i = 0; i < 1200; ++i) run_keys(app, {{GLFW_KEY_MINUS, kCtrl | kShift}});
    EXPECT_EQ(the_note(app).w, kNoteMinWidth);
    EXPECT_EQ(the_note(app).h, kNoteMinHeight);
    // Far more edits were made than the undo stack may keep, so its size settles at the cap.
    EXPECT_EQ(app.undo_stack.size(), kMaxUndoSnapshots);
}

// One app is carried through the whole test, since what Escape does depends on the state the
// earlier presses left behind.
TEST(Shortcuts, FullScreenAndEscape) {
    using C = ShortcutCommand;
    App app;
    EXPECT_EQ(run_keys(app, {{GLFW_KEY_F11}}), std::vector<C>{C::EnterFullScreen});
    EXPECT_TRUE(app.full_screen);

    // Escape first drops a pending note and the note selection, then leaves full screen.
    app.pending_note = "Sticky Note";
    // The app has no jobs, so this selection points at nothing; Escape clears it all the same. A
    // single press drops both the pending note and the selection, and using it up that way keeps
    // full screen on.
    app.selected_note = NoteSelection{1, 0};
    EXPECT_TRUE(run_keys(app, {{GLFW_KEY_ESCAPE}}).empty());
    EXPECT_FALSE(app.pending_note || app.selected_note);
    EXPECT_TRUE(app.full_screen);
    EXPECT_EQ(run_keys(app, {{GLFW_KEY_ESCAPE}}), std::vector<C>{C::LeaveFullScreen});
    EXPECT_FALSE(app.full_screen);

    // Then nothing, unless Escape is set to close the window.
    EXPECT_TRUE(run_keys(app, {{GLFW_KEY_ESCAPE}}).empty());
    app.esc_closes = true;
    // CloseWindow is just reported to the caller. The app itself stays usable, and the F11 presses
    // below start from a normal window.
    EXPECT_EQ(run_keys(app, {{GLFW_KEY_ESCAPE}}), std::vector<C>{C::CloseWindow});

    EXPECT_EQ(run_keys(app, {{GLFW_KEY_F11}}), std::vector<C>{C::EnterFullScreen});
    EXPECT_EQ(run_keys(app, {{GLFW_KEY_F11}}), std::vector<C>{C::LeaveFullScreen});
}

// Keys are remembered as pressed or not, without a count, so two taps within a frame move from
// side 0 to 1 and not to 2.
TEST(Shortcuts, AKeyTappedTwiceInOneFrameActsOnce) {
    App app = with_sides(5, 0);
    run_keys(app, {{GLFW_KEY_PAGE_DOWN}, {GLFW_KEY_PAGE_DOWN}});
    EXPECT_EQ(app.current_side, 1u);
}

}  // namespace
}  // namespace qb
