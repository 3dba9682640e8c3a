// Building the application state without a window, and the start-up preset words.
#include "app/app.h"
#include "app/presets.h"
#include "app/self_test.h"
#include "app/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/sample.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

// APPDATA pointing at a fresh folder of the test's own, restored afterwards.
class AppStateTest : public ::testing::Test {
  protected:
    // Saves the old APPDATA before replacing it. Both variables must be in place before app_new
    // runs, since that reads the appearance file and looks for printers.
    void SetUp() override {
        if (const char* old = std::getenv("APPDATA")) saved_ = old;
        dir_ =
            fs::temp_directory_path() /
            ("qb-app-state-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The path can be the same in a later run, so leftovers of a run that broke off are
        // removed first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        setenv("APPDATA", dir_.c_str(), 1);
        // No print server: the machine's printers must not show up here.
        setenv("CUPS_SERVER", (dir_ / "no-server.sock").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("CUPS_SERVER");
        // An empty optional means that the variable was not set at all, and then it is removed
        // again rather than set to an empty text.
        if (saved_) {
            setenv("APPDATA", saved_->c_str(), 1);
        } else {
            unsetenv("APPDATA");
        }
        fs::remove_all(dir_);
    }
    // Puts exactly these bytes into the appearance file, replacing what was there. The folder is
    // made first because ofstream creates none and would fail without a word.
    void write_appearance(const std::string& bytes) {
        fs::create_directories(dir_ / "Quirebind");
        std::ofstream(dir_ / "Quirebind" / "appearance.txt", std::ios::binary) << bytes;
    }

    fs::path dir_;
    std::optional<std::string> saved_;
};

// The page identifiers of all jobs in one flat list, in job order and then page order, so one
// comparison checks both the numbering and the sequence.
std::vector<std::uint64_t> page_ids(const JobList& list) {
    std::vector<std::uint64_t> ids;
    for (const Job& j : list.jobs)
        for (const Page& p : j.pages) ids.push_back(p.id);
    return ids;
}

TEST_F(AppStateTest, StartsWithTheSamplesAndTheLetterheadAfterThem) {
    const App app = app_new(nullptr, StartOptions{});
    ASSERT_EQ(app.job_list.jobs.size(), 2u);
    EXPECT_EQ(app.job_list.jobs[0].name, "Quarterly Report");
    EXPECT_EQ(app.job_list.jobs[1].name, "Meeting Notes");
    EXPECT_EQ(page_ids(app.job_list), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_EQ(app.letterheads.size(), 1u);
    EXPECT_EQ(app.letterheads[0].name, "Simple letterhead");
    EXPECT_EQ(app.letterheads[0].page.id, 10u);
    EXPECT_EQ(app.job_list.next_page_id, 10u);

    EXPECT_EQ(app.page_tags.size(), 3u);
    EXPECT_EQ(app.generation, 2u);  // the first frame builds the sides
    EXPECT_EQ(app.layout_stamp, 0u);
    EXPECT_FALSE(app.dirty);
    EXPECT_EQ(app.status, "Ready");
    EXPECT_EQ(app.selected_job, std::optional<std::uint32_t>(0));
    EXPECT_EQ(app.selected_tab, SideTab::Layout);
    EXPECT_EQ(app.zoom, ZoomMode::fit_page());
    EXPECT_TRUE(app.undo_stack.empty());
    EXPECT_TRUE(app.last_title.empty());
    EXPECT_FALSE(app.print_job_mode);
    EXPECT_FALSE(app.self_test.screenshot_path.has_value());
    EXPECT_EQ(app.self_test.frame_count, 0u);
    EXPECT_FALSE(app.self_test.drag_test);
    EXPECT_FALSE(app.ui_context.has_value());
    EXPECT_FALSE(app.redraw);
    EXPECT_TRUE(app.settings.printer.empty());
    EXPECT_TRUE(app.fonts.regular && app.fonts.bold && app.fonts.mono);
}

// Checks the choice by itself, without a server. The default counts only when it is in the list
// with exactly the same text. Otherwise the first entry is taken, and an empty list gives an empty
// name even when a default is set.
TEST(StartPrinter, TheDefaultWhenListedElseTheFirst) {
    struct Case {
        std::vector<std::string> printers;
        std::string default_name, expected;
    };
    const Case cases[] = {
        {{"Office", "Zeta"}, "Zeta", "Zeta"},
        {{"Office", "Zeta"}, "", "Office"},
        {{"Office", "Zeta"}, "Quirebind", "Office"},  // the own printer is not listed
        {{"Office", "Zeta"}, "zeta", "Office"},       // exact text only
        {{}, "Zeta", ""},
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(start_printer(c.printers, c.default_name), c.expected) << c.default_name;
    }
}

TEST_F(AppStateTest, PrintJobModeHasNoSamplesAndLetterheadOne) {
    StartOptions o;
    o.print_job_mode = true;
    o.screenshot_path = "shot.png";
    const App app = app_new(nullptr, o);
    EXPECT_TRUE(app.job_list.jobs.empty());
    ASSERT_EQ(app.letterheads.size(), 1u);
    EXPECT_EQ(app.letterheads[0].page.id, 1u);
    EXPECT_TRUE(app.print_job_mode);
    EXPECT_EQ(app.selected_job, std::optional<std::uint32_t>(0));
    EXPECT_EQ(app.self_test.screenshot_path, std::optional<fs::path>("shot.png"));
}

// The word is matched exactly after the white space around it is removed. Another case, a second
// word or a leading byte order mark makes the file count as no choice, and the theme then follows
// the system, just as with a missing or unreadable file.
TEST_F(AppStateTest, ThemeFollowsTheAppearanceFile) {
    struct Case {
        const char* bytes;
        ThemeChoice theme;
    };
    const Case cases[] = {
        {"dark", ThemeChoice::Dark},
        {"light", ThemeChoice::Light},
        {"  dark\r\n", ThemeChoice::Dark},
        {"\tlight \n", ThemeChoice::Light},
        {"Dark", ThemeChoice::FromSystem},
        {"system", ThemeChoice::FromSystem},
        {"", ThemeChoice::FromSystem},
        {"dark mode", ThemeChoice::FromSystem},
        {"\xEF\xBB\xBF"
         "dark",
         ThemeChoice::FromSystem},
    };
    for (const Case& c : cases) {
        // Each round overwrites the file and starts a new App, so no case sees the theme of the
        // one before.
        write_appearance(c.bytes);
        EXPECT_EQ(app_new(nullptr, StartOptions{}).theme, c.theme) << '"' << c.bytes << '"';
    }
    // The folder goes too, as on a first start. It also clears the way for the next step, which
    // needs the name appearance.txt for a folder.
    fs::remove_all(dir_ / "Quirebind");
    EXPECT_EQ(app_new(nullptr, StartOptions{}).theme, ThemeChoice::FromSystem);
    // Unreadable: a folder where the file should be.
    fs::create_directories(dir_ / "Quirebind" / "appearance.txt");
    EXPECT_EQ(app_new(nullptr, StartOptions{}).theme, ThemeChoice::FromSystem);
}

// A preset changes the theme of the running state only. If it were written to the file, a
// screenshot run with "dark" would change the user's next normal start.
TEST_F(AppStateTest, DarkPresetLeavesTheAppearanceFileAlone) {
    write_appearance("light");
    StartOptions o;
    o.presets = {"dark"};
    EXPECT_EQ(app_new(nullptr, o).theme, ThemeChoice::Dark);
    std::ifstream in(dir_ / "Quirebind" / "appearance.txt");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "light");
    // A start without presets reads the file again and is light, so nothing of the preset outlived
    // its App.
    EXPECT_EQ(app_new(nullptr, StartOptions{}).theme, ThemeChoice::Light);
    // Preset words are case-sensitive. "Dark" is unknown and does nothing, which leaves the theme
    // from the file.
    o.presets = {"Dark"};
    EXPECT_EQ(app_new(nullptr, o).theme, ThemeChoice::Light);
}

TEST(BackgroundWorkers, SkippedOnlyInScreenshotRunsWithoutAnInbox) {
    const char* old = std::getenv("QUIREBIND_INBOX");
    // Copied into a string at once, because the pointer from getenv may no longer be valid after
    // the setenv and unsetenv calls below.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    StartOptions plain, shot;
    shot.screenshot_path = "out.png";
    unsetenv("QUIREBIND_INBOX");
    EXPECT_TRUE(starts_background_workers(plain));
    EXPECT_FALSE(starts_background_workers(shot));
    setenv("QUIREBIND_INBOX", "", 1);
    // With the variable set, even a screenshot run starts the workers.
    EXPECT_TRUE(starts_background_workers(shot));
    if (saved) {
        setenv("QUIREBIND_INBOX", saved->c_str(), 1);
    } else {
        unsetenv("QUIREBIND_INBOX");
    }
}

// The preset words on a state with the sample documents, without the fonts and files of a
// real start.
App sample_state() {
    App app;
    add_start_samples(app.job_list);
    // The value app_new leaves as well. Tests compare against it to see whether a word changed the
    // generation: settings words leave it at 2, "notes" takes it to 4.
    app.generation = 2;
    return app;
}

TEST(Presets, SettingsWordsSetTheirFieldsWithoutMakingTheSessionDirty) {
    App app = sample_state();
    // All words go onto one state, so this also shows that none of them undoes another. Words that
    // would compete for the same field, such as the layouts, are left to the next tests.
    for (const char* w : {"tag3", "rtl", "gray", "across", "duplex", "gutter", "borders", "smart",
                          "letterhead", "bypass", "hand", "thumbs", "settings", "about", "lhtab"}) {
        apply_preset(app, w);
    }
    const LayoutSettings& s = app.settings;
    EXPECT_TRUE(s.use_page_tag);
    // The number in the word counts from 1 and the field from 0, so "tag3" gives 2. In the same
    // way "tag2" gives 1 and plain "tag" gives 0.
    EXPECT_EQ(s.page_tag, 2u);
    // The word "smart" has to switch on use_margins as well as smart_margins, whereas "margins"
    // alone leaves smart_margins off.
    EXPECT_TRUE(s.right_to_left && s.grayscale && s.across && s.double_sided && s.use_gutter &&
                s.use_borders && s.use_margins && s.smart_margins && s.use_letterhead && s.bypass);
    EXPECT_TRUE(app.hand_tool && app.show_thumbnails && app.show_settings && app.show_about);
    EXPECT_EQ(app.selected_tab, SideTab::Letterheads);
    // These words set fields directly and not as user edits, so there is nothing to undo, nothing
    // to save and no new generation.
    EXPECT_FALSE(app.dirty);
    EXPECT_EQ(app.generation, 2u);
    EXPECT_TRUE(app.undo_stack.empty());
}

TEST(Presets, EachWordAlone) {
    struct Case {
        const char* word;
        bool (*check)(const App&);
    };
    const Case cases[] = {
        {"1up", [](const App& a) { return a.settings.layout == LayoutMode::OneUp; }},
        {"2up", [](const App& a) { return a.settings.layout == LayoutMode::TwoUp; }},
        {"4up", [](const App& a) { return a.settings.layout == LayoutMode::FourUp; }},
        {"8up", [](const App& a) { return a.settings.layout == LayoutMode::EightUp; }},
        {"booklet", [](const App& a) { return a.settings.layout == LayoutMode::Booklet; }},
        {"tag", [](const App& a) { return a.settings.use_page_tag && a.settings.page_tag == 0; }},
        {"tag2", [](const App& a) { return a.settings.use_page_tag && a.settings.page_tag == 1; }},
        {"margins",
         [](const App& a) { return a.settings.use_margins && !a.settings.smart_margins; }},
        {"jobs", [](const App& a) { return a.selected_tab == SideTab::Jobs; }},
        {"notestab", [](const App& a) { return a.selected_tab == SideTab::Notes; }},
        {"tagstab", [](const App& a) { return a.selected_tab == SideTab::PageTags; }},
        {"dark", [](const App& a) { return a.theme == ThemeChoice::Dark; }},
        {"select", [](const App& a) { return a.selected_page == std::optional<std::uint64_t>(2); }},
        {"dndtest",
         [](const App& a) { return a.self_test.drag_test && !a.self_test.drag_test->test.armed; }},
    };
    for (const Case& c : cases) {
        App app = sample_state();
        apply_preset(app, c.word);
        EXPECT_TRUE(c.check(app)) << c.word;
    }
}

TEST(Presets, LaterWordWinsAndUnknownWordsDoNothing) {
    App app = sample_state();
    apply_preset(app, "2up");
    apply_preset(app, "booklet");
    EXPECT_EQ(app.settings.layout, LayoutMode::Booklet);
    apply_preset(app, "2up");
    EXPECT_EQ(app.settings.layout, LayoutMode::TwoUp);

    // An untouched state to compare with, so the checks below need not repeat the default values.
    const App before = sample_state();
    App other = sample_state();
    // Words are neither trimmed nor folded to lower case here. "idletest" is a real word, but
    // window_options acts on it and apply_preset leaves the state alone.
    for (const char* w : {"", "Dark", "BOOKLET", " 2up", "idletest", "nonsense"}) {
        apply_preset(other, w);
    }
    EXPECT_EQ(other.settings, before.settings);
    EXPECT_EQ(other.theme, before.theme);
    EXPECT_EQ(other.selected_tab, before.selected_tab);
    EXPECT_FALSE(other.show_settings || other.show_thumbnails || other.hand_tool);
}

TEST(Presets, SelectNeedsTwoPagesInTheFirstJob) {
    App app;
    sample_job(app.job_list, "One", 1, 1, PaperSize::A4);
    sample_job(app.job_list, "Two", 2, 1, PaperSize::A4);
    // Set beforehand so that the test can tell clearing from doing nothing: with too few pages in
    // the first job the word drops the old selection and does not turn to the second job.
    app.selected_page = 3;
    apply_preset(app, "select");
    EXPECT_FALSE(app.selected_page.has_value());
}

// This word goes the way of a user's edit, unlike the settings words: each note adds an undo step
// and the session becomes dirty.
TEST(Presets, NotesGoOnTheFirstPageOfTheFirstSideAndSelectTheSticky) {
    App app = sample_state();
    apply_preset(app, "notes");
    const Page& first = app.job_list.jobs[0].pages[0];
    ASSERT_EQ(first.notes.size(), 2u);
    EXPECT_EQ(first.notes[0].x, 420.0f);
    EXPECT_EQ(first.notes[0].y, 140.0f);
    EXPECT_EQ(first.notes[1].x, 150.0f);
    EXPECT_EQ(first.notes[1].y, 600.0f);
    EXPECT_EQ(first.notes[1].kind, NoteKind::Sticky);
    // The first number is the page's identifier, the second the index of the note on that page.
    // Page 1 has two notes, and index 1 is the sticky added last.
    EXPECT_EQ(app.selected_note, (NoteSelection{1, 1}));
    EXPECT_EQ(app.undo_stack.size(), 2u);
    EXPECT_TRUE(app.dirty);
    // One step for each of the two notes, from 2 to 4.
    EXPECT_EQ(app.generation, 4u);
}

// With no job there is no side to put a note on. The word must then stop before it records an undo
// step, or undo would offer a change that never happened.
TEST(Presets, NotesWithoutPagesOnlyTellTheUser) {
    App app;
    apply_preset(app, "notes");
    EXPECT_EQ(app.status, "There is no page to add the note to.");
    EXPECT_TRUE(app.undo_stack.empty());
    EXPECT_FALSE(app.dirty);
}

// These two words set flags shared by the whole process and not fields of the App.
TEST(Presets, ProcessWideWords) {
    App app = sample_state();
    apply_preset(app, "dndgap");
    apply_preset(app, "switchbooklet");
    EXPECT_TRUE(drag_gap.load());
    EXPECT_TRUE(switch_booklet.load());
    // Both flags are put back, since they would otherwise stay on for later tests in the same
    // process. The checks above use EXPECT, which goes on after a failure, so these lines are
    // still reached.
    drag_gap = false;
    switch_booklet = false;
}

}  // namespace
}  // namespace qb
