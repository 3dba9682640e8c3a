// The built program started from outside: the starts that end before any window opens.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "fixtures/run_program.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qb::testing::ProgramEnv;
using qb::testing::run_program;

// Starts the built program as a child process and judges it by its exit code, its two output
// streams and what it leaves on disk. Each test gets a fresh folder tree and an environment that
// points the inbox, application data, runtime and temporary folders into it, so the test decides
// what a start finds there. A test lays out its files first, then runs the program, then checks.
// With no display to use, exit code 1 and an error line mean that the start went as far as wanting
// a window, while 0 means that it ended before.
const std::string kProgram = QB_PROGRAM;

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Named after the running test, so that tests of this fixture running side by side do not
        // delete each other's files.
        base_ = fs::temp_directory_path() /
                ("qb-process-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // TearDown does not run when the process is killed, so an earlier run's files may still
        // lie here. A missing folder is no error for remove_all.
        fs::remove_all(base_);
        // QUIREBIND_INBOX names base_, one level above: the program looks for jobs in the "inbox"
        // folder inside it.
        fs::create_directories(base_ / "inbox");
        fs::create_directories(base_ / "appdata");
        fs::create_directories(base_ / "tmp");
        // No display: a start that wants a window fails instead of opening one.
        env_.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        // A single-instance lock of the test's own: starts of parallel tests never meet.
        env_.set = {{"QUIREBIND_INBOX", base_.string()},
                    {"APPDATA", (base_ / "appdata").string()},
                    {"XDG_RUNTIME_DIR", (base_ / "runtime").string()},
                    {"TMPDIR", (base_ / "tmp").string()}};
    }
    void TearDown() override { fs::remove_all(base_); }

    fs::path base_;
    ProgramEnv env_;
};

TEST_F(ProgramTest, BackgroundWithAnEmptyInboxEndsAtOnce) {
    const auto run = run_program(kProgram, {"--background"}, env_, 20s);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // Exit code 0 would also fit a start that waited for a job and then gave up, so the time is
    // bounded too.
    EXPECT_LT(run.elapsed, 5s);

    // Also when the inbox is missing or holds no PDF, whatever follows on the line.
    std::ofstream(base_ / "inbox" / "job.pdfx") << "x";
    // "job.pdfx" begins like a PDF's name but has another ending. If it counted as a job, the
    // start would go on to the window and end with 1.
    EXPECT_EQ(run_program(kProgram, {"--background", "--print-job"}, env_, 20s).exit_code, 0);
    fs::remove_all(base_ / "inbox");
    EXPECT_EQ(run_program(kProgram, {"--background"}, env_, 20s).exit_code, 0);
}

TEST_F(ProgramTest, BackgroundWithAWaitingPdfGoesOnToTheWindow) {
    // The file is created with no bytes in it: the name alone makes it a waiting job.
    std::ofstream(base_ / "inbox" / "job.pdf");
    const auto run = run_program(kProgram, {"--background"}, env_, 20s);
    // It wants a window now, and there is no display.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.err.starts_with("Error: ")) << run.err;
}

TEST_F(ProgramTest, NoDisplayIsAnError) {
    const auto run = run_program(kProgram, {}, env_, 20s);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.err.starts_with("Error: ")) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
    // The first line break must be the last character. "Error: x\n" has size 9 and its break at 8;
    // a second line would move the first break forward and fail.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
    EXPECT_EQ(run.out, "");
}

// What an installer that was started or a setup script that failed left behind goes at the
// next start; the folders of a program that still runs stay.
TEST_F(ProgramTest, AStartRemovesTheTemporaryFoldersOfEndedRuns) {
    // Gets a process id that was real and is now unused. The child leaves through _exit, so it
    // runs none of the test runner's exit handlers. It must also be waited for, since an ended
    // child keeps its id, and looks alive, until then.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string gone = std::to_string(ended);
    const std::string running = std::to_string(::getpid());
    const fs::path tmp = base_ / "tmp";
    // The first three must go: two carry the ended id, the third carries none. The last three
    // stay, two for the running id and one for its unknown prefix. The literal is wrapped in
    // std::string because the elements of the list need one common type.
    for (const std::string& name :
         {"quirebind-update-" + gone + "-a1B2c3", "quirebind-setup-" + gone + "-a1B2c3",
          std::string("quirebind-update-Zz9yX8"), "quirebind-update-" + running + "-a1B2c3",
          "quirebind-setup-" + running + "-a1B2c3", "quirebind-other-" + gone + "-a1B2c3"}) {
        fs::create_directories(tmp / name);
        // A file inside makes sure that folders with content are removed as well.
        std::ofstream(tmp / name / "setup.sh") << "exit 1\n";
    }
    // The start itself fails for want of a display, so the cleaning has to come before the window.
    const auto run = run_program(kProgram, {}, env_, 20s);
    EXPECT_EQ(run.exit_code, 1) << "no display";
    // A set, because directory_iterator gives no fixed order. Comparing all names also catches a
    // folder that the start left behind itself.
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"quirebind-other-" + gone + "-a1B2c3",
                                           "quirebind-setup-" + running + "-a1B2c3",
                                           "quirebind-update-" + running + "-a1B2c3"}));
}

TEST_F(ProgramTest, OneShotActionsEndWithZeroBeforeAnyWindow) {
    for (const char* option : {"--write-icon", "--write-iconset"}) {
        // The option comes after another argument, so it must be found beyond the first place.
        const auto run =
            run_program(kProgram, {"a.txt", option, (base_ / "icons").string()}, env_, 20s);
        EXPECT_EQ(run.exit_code, 0) << option << ": " << run.err;
    }
}

TEST_F(ProgramTest, IconFilesAreWrittenOnRequest) {
    const auto icons =
        run_program(kProgram, {"--write-icon", (base_ / "a" / "icons").string()}, env_, 60s);
    EXPECT_EQ(icons.exit_code, 0);
    EXPECT_EQ(icons.out, "");
    EXPECT_EQ(icons.err, "");
    for (const char* name : {"quirebind.ico", "Quirebind.icns", "quirebind-256.png",
                             "quirebind-32.png", "quirebind-16.png"}) {
        // file_size throws when the file is missing, so that fails the test as well as an empty
        // file does.
        EXPECT_GT(fs::file_size(base_ / "a" / "icons" / name), 0u) << name;
    }
}

TEST_F(ProgramTest, IconWritingFailuresArePrintedAndStillEndWithZero) {
    std::ofstream(base_ / "file") << "x";
    struct Case {
        const char* option;
        std::string folder;
        std::string err;
    };
    // A regular file stands where a folder is needed, once as the target itself and once as its
    // parent. Both end in the same system error, and as the exit code stays 0, only the error
    // stream tells of it.
    const Case cases[] = {
        {"--write-icon", (base_ / "file").string(),
         "could not write the icon: Not a directory (os error 20)\n"},
        {"--write-iconset", (base_ / "file" / "set").string(),
         "could not write the icon set: Not a directory (os error 20)\n"},
    };
    for (const Case& c : cases) {
        const auto run = run_program(kProgram, {c.option, c.folder}, env_, 60s);
        EXPECT_EQ(run.exit_code, 0) << c.option;
        EXPECT_EQ(run.out, "") << c.option;
        EXPECT_EQ(run.err, c.err);
    }
}

}  // namespace
}  // namespace qb
