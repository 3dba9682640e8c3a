// The dialogs run zenity; these tests put a stub of that name first on PATH, which records
// its arguments and answers as told.
#include "platform/file_dialogs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "fixtures/private_env.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

// The stub and the test meet in dir_: the stub writes its arguments to the file "args" there, and
// args() reads them back after the dialog call.
class FileDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qb-dialog-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        old_path_ = getenv("PATH") ? getenv("PATH") : "";
        // The folder comes before the old entries, so the stub wins over an installed zenity.
        setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
        env_.emplace(dir_);
        env_->use_here();
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        env_.reset();
        fs::remove_all(dir_);
    }
    // The stub prints `output` (a printf format) and exits with `code`.
    void stub(const std::string& output, int code) {
        // The text goes through the shell's printf inside single quotes, so backslash escapes are
        // turned into bytes, and a percent sign or a single quote in it would not come out as
        // written. Each run overwrites "args", which thus holds the latest call alone, one
        // argument per line.
        const fs::path script = dir_ / "zenity";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                              << (dir_ / "args").string() << "'\nprintf '" << output << "'\nexit "
                              << code << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    std::vector<std::string> args() {
        std::ifstream in(dir_ / "args");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    fs::path dir_;
    std::string old_path_;
    // Optional because it needs dir_, which is known only in SetUp. TearDown resets it before the
    // folder is removed.
    std::optional<testing::PrivateEnv> env_;
};

TEST_F(FileDialogs, OpenReturnsEveryChosenFileInOrder) {
    // printf turns \037 into the single byte 31, which parts the two paths. The space in "a b.pdf"
    // must not split a name, and the closing newline must not end up in the last one.
    stub("/tmp/a b.pdf\\037/tmp/scan.JPG\\n", 0);
    const FileFilter filters[] = {{"PDF files", {"pdf"}}, {"Pictures", {"png", "jpg"}}};
    auto r = open_files_dialog(filters);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0], "/tmp/a b.pdf");
    EXPECT_EQ((*r)[1], "/tmp/scan.JPG");
    const auto a = args();
    // Guards the indexing below, which reaches a[4].
    ASSERT_GE(a.size(), 5u);
    EXPECT_EQ(a[0], "--file-selection");
    EXPECT_EQ(a[1], "--multiple");
    // Each letter becomes a pair of both cases, so "pdf" gives *.[pP][dD][fF] and a name such as
    // scan.JPG falls under "jpg".
    EXPECT_EQ(a[3], "--file-filter=PDF files | *.[pP][dD][fF]");
    EXPECT_EQ(a[4], "--file-filter=Pictures | *.[pP][nN][gG] *.[jJ][pP][gG]");
}

TEST_F(FileDialogs, CancelChangesNothingAndFailuresAreErrors) {
    // Exit code 1 is a cancel, which is a success without a choice: an empty list from the open
    // dialog, an empty optional from the save dialog.
    stub("", 1);
    auto open = open_files_dialog({});
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->empty());
    auto save = save_file_dialog({"Saved sessions", {"qbs"}}, "session.qbs");
    ASSERT_TRUE(save);
    EXPECT_FALSE(*save);

    // Exit code 5 is neither a choice nor a cancel and has to come back as an error, not as an
    // empty list.
    stub("", 5);
    EXPECT_FALSE(open_files_dialog({}));

    fs::remove(dir_ / "zenity");
    // Removing the stub is not enough, since a zenity installed elsewhere on the old PATH would be
    // found and shown. TearDown puts the old PATH back.
    setenv("PATH", dir_.c_str(), 1);
    auto missing = save_file_dialog({"PDF file", {"pdf"}}, "x.pdf");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("could not show the file dialog"), std::string::npos);
}

TEST_F(FileDialogs, SaveSuggestsTheNameAndOffersOneFilter) {
    stub("/home/u/week.qbs\\n", 0);
    auto r = save_file_dialog({"Saved sessions", {"qbs"}}, "session.qbs");
    ASSERT_TRUE(r);
    // Two layers: r tells whether the dialog worked, *r whether a name was chosen.
    ASSERT_TRUE(*r);
    EXPECT_EQ(**r, "/home/u/week.qbs");
    const auto a = args();
    EXPECT_EQ(a, (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                           "--filename=session.qbs",
                                           "--file-filter=Saved sessions | *.[qQ][bB][sS]"}));
}

TEST_F(FileDialogs, QuestionsAnswerYesOrNoAndShowTheirTextAsItIs) {
    stub("", 0);
    auto yes = question_dialog("Replace <b>2</b> files & more?");
    ASSERT_TRUE(yes) << yes.error();
    EXPECT_TRUE(*yes);
    // Without markup: a name holding "<" or "&" is shown, not read as formatting.
    EXPECT_EQ(args(), (std::vector<std::string>{"--question", "--no-markup",
                                                "--text=Replace <b>2</b> files & more?"}));
    stub("", 1);
    auto no = question_dialog("Replace?");
    ASSERT_TRUE(no);
    EXPECT_FALSE(*no);
    // A question that could not be shown must not pass for a "no", which is exit code 1.
    stub("", 5);
    auto failed = question_dialog("Replace?");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("could not show the question"), std::string::npos);
}

}  // namespace
}  // namespace qb
