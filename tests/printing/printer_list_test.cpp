// The printer list's filter, the device-settings files and their cache, and what a
// PrinterSettings message does to them.
#include "printing/printer_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace qb {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A per-user data folder of the test's own (APPDATA/Quirebind).
class UserData : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's in place, so it needs a writable string of
        // the test's own and not a temporary or a literal.
        std::string pattern = (fs::temp_directory_path() / "qb-printer-list-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        appdata_ = pattern;
        const char* old = std::getenv("APPDATA");
        // Copied into a string because the pointer from getenv may stop being valid at the setenv
        // below.
        if (old) old_appdata_ = old;
        setenv("APPDATA", appdata_.c_str(), 1);
    }
    void TearDown() override {
        // An APPDATA that was set before gets its value back, and one that was not set is removed
        // again, since an empty value would not be the same as none.
        if (old_appdata_) {
            setenv("APPDATA", old_appdata_->c_str(), 1);
        } else {
            unsetenv("APPDATA");
        }
        // With an error code remove_all reports failure without throwing, so a leftover folder
        // does not fail the test.
        std::error_code ec;
        fs::remove_all(appdata_, ec);
    }
    // The fixture does not create this folder; write() does so on demand. That lets tests check
    // that nothing creates it early, or put something else in its place.
    fs::path folder() const { return appdata_ / "Quirebind"; }
    void write(const std::string& file, std::string_view text) {
        fs::create_directories(folder());
        std::ofstream(folder() / file, std::ios::binary) << text;
    }

    fs::path appdata_;
    std::optional<std::string> old_appdata_;
};

TEST(PrinterList, OwnPrinterIsFilteredInAnyLetterCaseAndTheRestKeepTheirOrder) {
    std::vector<std::string> names = {"Quirebind 2", "QUIREBIND", "",       "Office",
                                      "quirebind",   "Quirebind", "Office", "quirebindx"};
    // Three of the eight names go: QUIREBIND, quirebind and Quirebind. The whole name has to
    // match, so "Quirebind 2" and "quirebindx" stay, and so do the empty name and both entries for
    // Office.
    filter_own_printer(names);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Quirebind 2", "", "Office", "Office", "quirebindx"}));
    std::vector<std::string> only_own = {"Quirebind"};
    filter_own_printer(only_own);
    EXPECT_TRUE(only_own.empty());
}

TEST_F(UserData, SettingsFileNamesAreTheHexOfTheNamesBytes) {
    struct Case {
        std::string name;
        std::string file;
    };
    // H is 0x48 and P is 0x50, so HP gives 4850 while hp gives 6870: names that differ in letter
    // case get separate files even where the file system ignores case. A slash becomes 2f, so a
    // name with "/../" in it stays a single file inside the folder.
    const Case cases[] = {
        {"HP", "printer-4850.bin"},
        {"B\xC3\xBCro", "printer-42c3bc726f.bin"},
        {"", "printer-.bin"},
        {"hp", "printer-6870.bin"},
        {"a/../b\x01\xff", "printer-612f2e2e2f6201ff.bin"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printer_settings_path(c.name), folder() / c.file) << c.file;
    }
    // The length is passed because the literal starts with a zero byte and would otherwise count
    // as empty. Each byte gives two digits, so 0x0f is "0f" and not "f".
    EXPECT_EQ(hex_encode(std::string_view("\x00\x0f\xa0", 3)), "000fa0");
    EXPECT_FALSE(fs::exists(folder()));  // the path alone creates nothing
}

TEST_F(UserData, StoredSettingsAreReadOnceAndCached) {
    PrinterState state;
    // Nothing stored: none, and nothing cached, so a file that appears later is found.
    EXPECT_EQ(device_settings_for(state, "HP"), std::nullopt);
    EXPECT_TRUE(state.device_settings.empty());

    write("printer-4850.bin", "media=iso_a4_210x297mm");
    write("printer-6870.bin", "sides=one-sided");
    write("printer-.bin", "");
    EXPECT_EQ(device_settings_for(state, "HP"), bytes_of("media=iso_a4_210x297mm"));
    EXPECT_EQ(device_settings_for(state, "hp"), bytes_of("sides=one-sided"));
    // None and empty are different answers: without a file the result is nullopt, with an empty
    // file it is a value holding no bytes.
    EXPECT_EQ(device_settings_for(state, ""), Bytes{});  // an empty file is settings too
    // HP, hp and the empty name each have an entry, as the cache keys on the exact name.
    EXPECT_EQ(state.device_settings.size(), 3u);
    EXPECT_EQ(state.device_settings.at(""), Bytes{});

    // The cache answers first: a changed file is not read again during the run.
    write("printer-4850.bin", "media=na_letter_8.5x11in");
    EXPECT_EQ(device_settings_for(state, "HP"), bytes_of("media=iso_a4_210x297mm"));
}

TEST_F(UserData, ASettingsFileThatCannotBeReadIsTriedAgainLater) {
    PrinterState state;
    // Something exists at the path but cannot be read as a file; that has to give none without
    // being cached.
    fs::create_directories(folder() / "printer-4850.bin");  // a folder, not a file
    EXPECT_EQ(device_settings_for(state, "HP"), std::nullopt);
    EXPECT_TRUE(state.device_settings.empty());
    // O is 0x4f. The text is one byte over the limit, so the file is refused as a whole and not
    // cut to size.
    write("printer-4f.bin", std::string(kMaxOptionTextBytes + 1, 'x'));  // not ours
    EXPECT_EQ(device_settings_for(state, "O"), std::nullopt);

    // The folder has to go first, as a file cannot be opened for writing in its place. The lookup
    // then succeeds only because the earlier failure left no cache entry.
    fs::remove(folder() / "printer-4850.bin");
    write("printer-4850.bin", "copies=1");
    EXPECT_EQ(device_settings_for(state, "HP"), bytes_of("copies=1"));
}

TEST_F(UserData, NewSettingsAreWrittenCachedAndReported) {
    PrinterState state;
    state.printer_dialog_open = true;
    // The old value is put in the cache and in the file, so the checks below show that both are
    // replaced.
    state.device_settings["HP"] = bytes_of("media=old");
    write("printer-4850.bin", "media=old");

    const auto status =
        apply_printer_settings(state, PrinterSettings{"HP", bytes_of("media=iso_a5_148x210mm")});
    EXPECT_EQ(status, "Printer settings for HP saved");
    EXPECT_FALSE(state.printer_dialog_open);
    EXPECT_EQ(read_text(folder() / "printer-4850.bin"), "media=iso_a5_148x210mm");
    EXPECT_EQ(state.device_settings.at("HP"), bytes_of("media=iso_a5_148x210mm"));
}

TEST_F(UserData, CancelOnlyClosesTheDialog) {
    PrinterState state;
    state.printer_dialog_open = true;
    state.device_settings["HP"] = bytes_of("media=old");
    write("printer-4850.bin", "media=old");
    // Settings of nullopt are how a cancelled dialog reports. The result is nullopt too, so there
    // is no status to show, and cache and file keep the old text.
    EXPECT_EQ(apply_printer_settings(state, PrinterSettings{"HP", std::nullopt}), std::nullopt);
    EXPECT_FALSE(state.printer_dialog_open);
    EXPECT_EQ(state.device_settings.at("HP"), bytes_of("media=old"));
    EXPECT_EQ(read_text(folder() / "printer-4850.bin"), "media=old");
}

TEST_F(UserData, SettingsThatCannotBeSavedHoldForTheRunAndSaySo) {
    // The data folder's place is taken by a file, so nothing can be written into it.
    std::ofstream(folder()) << "in the way";
    PrinterState state;
    state.printer_dialog_open = true;
    const auto status =
        apply_printer_settings(state, PrinterSettings{"HP", bytes_of("sides=one-sided")});
    ASSERT_TRUE(status.has_value());
    // The system's own reason is passed on: a path that runs through a regular file gives ENOTDIR,
    // which is number 20 on Linux.
    EXPECT_EQ(*status, "Printer settings for HP could not be saved: Not a directory (os error 20)");
    // The cache takes the new settings although the write failed, so the lookup after it finds
    // them without a file.
    EXPECT_EQ(state.device_settings.at("HP"), bytes_of("sides=one-sided"));
    EXPECT_EQ(device_settings_for(state, "HP"), bytes_of("sides=one-sided"));
    EXPECT_FALSE(state.printer_dialog_open);
}

TEST_F(UserData, OutsideNamesAreShownSafelyAndNeverAsFormats) {
    PrinterState state;
    // The literal is split before the B because a hex escape takes every hex digit that follows,
    // and B would be read as part of \xff.
    const std::string name =
        "{} {0} %s\x07\n\xff"
        "B\xC3\xBCro";
    // The bell, the newline and the stray byte 0xff each come out as one U+FFFD (EF BF BD in
    // UTF-8). The braces and %s appear unchanged, so the name is not taken as a format.
    const auto status = apply_printer_settings(state, PrinterSettings{name, bytes_of("x=y")});
    EXPECT_EQ(status,
              "Printer settings for {} {0} %s\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
              "B\xC3\xBCro saved");
    // The file name is the hex of the real bytes, and the cache keeps the exact name.
    EXPECT_EQ(read_text(printer_settings_path(name)), "x=y");
    EXPECT_TRUE(state.device_settings.contains(name));

    struct Case {
        std::string name;
        std::string shown;
    };
    // One replacement stands for one bad or control character, not for one byte: C2 85 is two
    // bytes and gives a single U+FFFD, as does the unfinished E2 82. Valid accented letters pass
    // through untouched.
    const Case cases[] = {
        {"Office", "Office"},
        {"tab\there", "tab\xEF\xBF\xBDhere"},
        {"del\x7f", "del\xEF\xBF\xBD"},
        {"c1\xC2\x85", "c1\xEF\xBF\xBD"},    // NEL, a control character of its own
        {"cut\xE2\x82", "cut\xEF\xBF\xBD"},  // a sequence cut short
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(printer_display_name(c.name), c.shown) << c.shown;
}

}  // namespace
}  // namespace qb
