// The Settings window's commands on the state, with files made by the tests and a zenity
// stand-in: the appearance file, the printer and update buttons when their workers cannot
// start, and saving the sheets as pictures.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/commands_fixture.h"
#include "app/panels/settings_window.h"
#include "app/update_start.h"

namespace qb::test {
namespace {

// Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string, the
// same as an empty file, so tests that must tell these apart check for existence first.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SettingsCommands : public CommandsTest {
  protected:
    // The stand-in answers the save dialog with `path` and a question with `answer_yes`;
    // every argument is recorded as stub_zenity does.
    void stub_dialogs(const fs::path& path, bool answer_yes) {
        const fs::path script = dir_ / "bin" / "zenity";
        // Arguments are appended one per line, so all dialogs of a test collect in one file. A
        // question ends the script through its exit code, 0 for yes and 1 for no, before the path
        // is printed. The paths stand in single quotes, so a path containing one would break the
        // script.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                              << (dir_ / "zenity-args").string() << "'\n"
                              << "if [ \"$1\" = --question ]; then exit " << (answer_yes ? 0 : 1)
                              << "; fi\nprintf '%s\\n' '" << path.string() << "'\n";
        // The script must be executable to be started as a program; a newly written file normally
        // is not.
        fs::permissions(script, fs::perms::owner_all);
    }
    bool asked_a_question() {
        for (const std::string& a : zenity_args()) {
            if (a == "--question") return true;
        }
        return false;
    }
    fs::path appearance() { return dir_ / "appdata" / "Quirebind" / "appearance.txt"; }
    // A layout of `sheets` sheets (one page each) saved as pictures to sheet.png in the test's
    // folder, answering a question with `answer_yes`.
    void export_sheets(App& app, std::size_t sheets, bool answer_yes) {
        add_job(app, "pages", sheets);
        app.settings.layout = LayoutMode::OneUp;
        stub_dialogs(dir_ / "sheet.png", answer_yes);
        save_sheet_pictures(app);
    }
};

TEST_F(SettingsCommands, AppearanceChoiceWritesJustTheWord) {
    App app;
    choose_appearance(app, ThemeChoice::Dark, nullptr);
    EXPECT_EQ(app.theme, ThemeChoice::Dark);
    EXPECT_EQ(read_bytes(appearance()), "dark");  // four bytes, no line end
    choose_appearance(app, ThemeChoice::FromSystem, nullptr);
    // The words differ in length, so each write must replace the whole file: "light" written over
    // "system" without cutting it short would leave "lightm".
    EXPECT_EQ(read_bytes(appearance()), "system");
    choose_appearance(app, ThemeChoice::Light, nullptr);
    EXPECT_EQ(read_bytes(appearance()), "light");
    EXPECT_EQ(read_appearance_file(), ThemeChoice::Light);
}

TEST_F(SettingsCommands, AppearanceFileReadingRules) {
    struct Case {
        const char* name;
        std::string bytes;
        ThemeChoice expected;
    };
    // White space around the word is dropped, but the word itself must match exactly, case
    // included. The oversized case would be "dark" after trimming, so its result shows that length
    // counts too: 8192 + 4 = 8196 bytes are refused. The byte-order mark is a literal of its own
    // because "d" and "a" are hex digits and would be read as part of the \xBF escape.
    const Case cases[] = {
        {"dark", "dark", ThemeChoice::Dark},
        {"spaces and CR LF", "  dark\r\n", ThemeChoice::Dark},
        {"light with a tab", "\tlight ", ThemeChoice::Light},
        {"capital D", "Dark", ThemeChoice::FromSystem},
        {"system", "system", ThemeChoice::FromSystem},
        {"empty", "", ThemeChoice::FromSystem},
        {"two words", "dark light", ThemeChoice::FromSystem},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "dark",
         ThemeChoice::FromSystem},
        {"oversized", std::string(8192, ' ') + "dark", ThemeChoice::FromSystem},
    };
    // The file is written directly here, not through choose_appearance, so its folder must be made
    // first.
    fs::create_directories(appearance().parent_path());
    for (const Case& c : cases) {
        write_bytes(appearance(), c.bytes);
        EXPECT_EQ(read_appearance_file(), c.expected) << c.name;
    }
    fs::remove(appearance());
    EXPECT_EQ(read_appearance_file(), ThemeChoice::FromSystem) << "missing";
    // A folder in its place is no file.
    fs::create_directories(appearance());
    EXPECT_EQ(read_appearance_file(), ThemeChoice::FromSystem) << "folder";
}

TEST_F(SettingsCommands, AppearanceWithoutAWritableFolderHoldsForThisRun) {
    // The data folder's place is taken by a file: nothing can be written, nothing is reported.
    write_bytes(dir_ / "appdata", "not a folder");
    App app;
    app.status = "before";
    choose_appearance(app, ThemeChoice::Dark, nullptr);
    // The choice is held in memory whether or not the file could be written.
    EXPECT_EQ(app.theme, ThemeChoice::Dark);
    EXPECT_EQ(app.status, "before");
}

TEST_F(SettingsCommands, WorkersThatCannotStartGiveTheButtonsBack) {
    App app;
    // The starter is a replaceable function in App, so a failed start can be played without
    // running a real worker.
    app.printer_remove_starter = [](WorkerSender, std::shared_ptr<RedrawRequester>) {
        return std::expected<void, std::string>(std::unexpected(std::string("no threads")));
    };
    start_printer_removal(app);
    // A failed start must clear the busy flag: no worker runs, so no message would ever come to
    // clear it.
    EXPECT_FALSE(app.printer_setup_busy);
    EXPECT_EQ(app.status, "Could not start removing the printer: no threads");

    // A removal that starts keeps the buttons off until its message comes.
    bool started = false;
    app.printer_remove_starter = [&](WorkerSender, std::shared_ptr<RedrawRequester>) {
        started = true;
        return std::expected<void, std::string>();
    };
    // Replaces the failure text of the first attempt, so the check below shows that a successful
    // start writes no status.
    app.status = "before";
    start_printer_removal(app);
    EXPECT_TRUE(started);
    EXPECT_TRUE(app.printer_setup_busy);
    EXPECT_EQ(app.status, "before");

    app.update_check_starter = [](WorkerSender, std::shared_ptr<RedrawRequester>, bool) {
        return std::expected<void, std::string>(
            std::unexpected(std::string("Could not check for updates: no threads.")));
    };
    check_for_updates_now(app);
    // The starter's text appears unchanged, whereas the printer removal puts its own words before
    // the reason.
    EXPECT_EQ(app.status, "Could not check for updates: no threads.");
    EXPECT_FALSE(app.update_running);
}

TEST_F(SettingsCommands, CheckForUpdatesStoresTheEmptyLocationFirst) {
    App app;
    app.update_location = "";
    const fs::path stored = dir_ / "appdata" / "Quirebind" / "update-source.txt";
    // Empty optional means no file existed when the check started; an optional holding "" means
    // the file existed and was empty. A plain string could not tell the two apart.
    std::optional<std::string> stored_at_start;
    app.update_check_starter = [&](WorkerSender, std::shared_ptr<RedrawRequester>, bool quiet) {
        EXPECT_FALSE(quiet);  // every outcome is reported
        // Read inside the starter, because this proves the order: the location must already be
        // stored when the worker starts. Reading after the call would also pass if it were stored
        // later.
        if (fs::exists(stored)) stored_at_start = read_bytes(stored);
        return std::expected<void, std::string>();
    };
    check_for_updates_now(app);
    EXPECT_EQ(stored_at_start, std::optional<std::string>(""));
    EXPECT_EQ(app.status, "Checking for updates\u2026");
}

TEST_F(SettingsCommands, PrintersFoundCountsTheList) {
    EXPECT_EQ(printers_found_text(0), "0 printer(s) found");
    EXPECT_EQ(printers_found_text(3), "3 printer(s) found");
}

TEST_F(SettingsCommands, OneSheetGoesToTheChosenPath) {
    App app;
    export_sheets(app, 1, true);
    const fs::path chosen = dir_ / "sheet.png";
    EXPECT_EQ(app.status, "Saved 1 sheet picture(s)");
    // A PNG file begins with one non-text byte, followed by the letters PNG at positions 1 to 3.
    // On a missing file substr throws, which fails the test as well.
    EXPECT_EQ(read_bytes(chosen).substr(1, 3), "PNG");
    EXPECT_FALSE(fs::exists(dir_ / "sheet-1.png"));
    const auto args = zenity_args();
    // Arguments are compared whole, so the suggested name must be exactly sheet.png, without a
    // folder.
    EXPECT_NE(std::find(args.begin(), args.end(), "--filename=sheet.png"), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "--file-filter=PNG pictures | *.[pP][nN][gG]"),
              args.end());
}

TEST_F(SettingsCommands, SeveralSheetsAreNumberedBesideTheChosenName) {
    App app;
    // The answer is set to "no", so an unexpected question would also stop the saving and show in
    // the status.
    export_sheets(app, 3, false);
    EXPECT_EQ(app.status, "Saved 3 sheet picture(s)");
    for (int i = 1; i <= 3; ++i) {
        // The number goes between the name and the extension: sheet.png becomes sheet-1.png to
        // sheet-3.png.
        const fs::path p = dir_ / ("sheet-" + std::to_string(i) + ".png");
        EXPECT_EQ(read_bytes(p).substr(1, 3), "PNG") << p;
    }
    // With several sheets the chosen name is just a pattern and no picture is written under it.
    EXPECT_FALSE(fs::exists(dir_ / "sheet.png"));
    EXPECT_FALSE(asked_a_question());  // nothing was there to replace
}

TEST_F(SettingsCommands, ReplacingNumberedPicturesIsAskedOnce) {
    for (bool yes : {false, true}) {
        fs::remove(dir_ / "zenity-args");
        write_bytes(dir_ / "sheet-2.png", "mine");
        write_bytes(dir_ / "sheet-3.png", "mine too");
        // With sheet-1.png gone and the other two in place, the question must say 2 of 3.
        fs::remove(dir_ / "sheet-1.png");
        App app;
        app.status = "before";
        export_sheets(app, 3, yes);
        const auto args = zenity_args();
        // Two files are in the way, but one question covers both.
        EXPECT_EQ(std::count(args.begin(), args.end(), "--question"), 1) << yes;
        EXPECT_NE(std::find(args.begin(), args.end(),
                            "--text=2 of the 3 sheet pictures already exist beside sheet.png. "
                            "Replace them?"),
                  args.end())
            << yes;
        if (yes) {
            EXPECT_EQ(app.status, "Saved 3 sheet picture(s)");
            EXPECT_EQ(read_bytes(dir_ / "sheet-2.png").substr(1, 3), "PNG");
            EXPECT_TRUE(fs::exists(dir_ / "sheet-1.png"));
        } else {
            // Nothing is written, not even the pictures that were not there.
            EXPECT_EQ(app.status, "before");
            // The old contents are compared, since the files would exist in either case.
            EXPECT_EQ(read_bytes(dir_ / "sheet-2.png"), "mine");
            EXPECT_EQ(read_bytes(dir_ / "sheet-3.png"), "mine too");
            EXPECT_FALSE(fs::exists(dir_ / "sheet-1.png"));
        }
    }
}

TEST_F(SettingsCommands, CancelAndEmptyLayouts) {
    App app;
    app.status = "before";
    add_job(app, "one", 1);
    // No output and exit code 1 is how a cancelled dialog looks to the program.
    stub_zenity("", 1);
    save_sheet_pictures(app);
    EXPECT_EQ(app.status, "before");

    App empty;
    stub_dialogs(dir_ / "sheet.png", true);
    save_sheet_pictures(empty);
    // An App without jobs ends with a count of 0, not an error, and leaves no file at the chosen
    // path.
    EXPECT_EQ(empty.status, "Saved 0 sheet picture(s)");
    EXPECT_FALSE(fs::exists(dir_ / "sheet.png"));

    // No dialog at all: the status says so and nothing is written.
    no_zenity();
    // This App still holds its one-page job, so the message comes from the dialog and not from an
    // empty layout.
    save_sheet_pictures(app);
    EXPECT_NE(app.status.find("Could not show the file dialog"), std::string::npos) << app.status;
}

}  // namespace
}  // namespace qb::test
