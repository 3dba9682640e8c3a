/*
 * Checks that a save leaves either the old contents or the complete new ones, with no stray file
 * beside them, even when it is abandoned, refused, stopped by a size limit or killed. The save
 * tests work in a folder emptied for each test, bring about one condition, then compare the
 * target's text and often the number of folder entries. Conditions that would harm the test
 * process run in a forked child, which sends its answer back as text through a pipe while the
 * parent does the checking. A separate table covers how error reasons are put in brackets.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace qb {
namespace {

namespace fs = std::filesystem;

// Inserting an empty buffer sets the fail bit of ss, but str() still returns the right answer, an
// empty string. A missing file reads the same way.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Hidden names count too, so a leftover temporary file that starts with a dot shows up here; "."
// and ".." are not listed.
std::size_t entries(const fs::path& dir) {
    return std::size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Turns a result into plain text that can pass through the pipe of in_child and be compared in one
// step.
std::string text_of(const std::expected<void, std::string>& r) { return r ? "ok" : r.error(); }

// The default value, not exited and without text, is also what in_child returns when no pipe could
// be made.
struct ChildResult {
    bool exited = false;  // false: killed by a signal
    std::string text;     // what `body` returned
};

// Runs `body` in a child process, so that it may change its limits, its user or die. With
// `unprivileged`, a child of root gives up root first: permission bits do not stop root.
ChildResult in_child(const std::function<std::string()>& body, bool unprivileged = false) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string out;
        // The group has to change first: once the user is no longer root, the process may not
        // change its group any more.
        if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            out = "could not drop root";
        } else {
            // An assertion that fails in here would be recorded in the child's memory only, so the
            // body has to return its findings as text. The child then leaves through _exit, which
            // skips the exit handlers and stream buffers copied from the parent.
            out = body();
        }
        (void)!::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildResult result;
    char buf[512];
    // Reads until end of file, which comes only because the parent has closed its own write end.
    // Waiting for the child before reading could hang both, if the text were larger than the pipe
    // holds.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) result.text.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exited = WIFEXITED(status);
    return result;
}

class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("qb-atomic-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run of the same test may have left, which would upset
        // the entry counts.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// A closing bracket that ends in "os error" and a number is merged into the outer pair with a
// comma. Other brackets stay as they are: "setup(1)" holds no system error, and "(os error)" has
// no number.
TEST(InBrackets, ASystemErrorInsideKeepsOnePairOfBrackets) {
    const struct {
        std::string reason;
        std::string shown;
    } cases[] = {
        {os_error_text(ENOENT), "(No such file or directory, os error 2)"},
        {"could not copy /srv/a.sig (No such file or directory, os error 2)",
         "(could not copy /srv/a.sig, No such file or directory, os error 2)"},
        {"the picture format is not recognised", "(the picture format is not recognised)"},
        {"could not download https://x/setup(1)", "(could not download https://x/setup(1))"},
        {"a (b) (os error)", "(a (b) (os error))"},
        {"", "()"},
    };
    for (const auto& c : cases) EXPECT_EQ(in_brackets(c.reason), c.shown) << c.reason;
}

TEST_F(AtomicFileTest, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    const fs::path target = dir_ / "out.bin";
    ASSERT_TRUE(write_file_atomic(target, std::string_view("old")));
    ASSERT_TRUE(write_file_atomic(target, std::string_view("new contents")));
    EXPECT_EQ(slurp(target), "new contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, AnUncommittedWriteKeepsTheOldFile) {
    const fs::path target = dir_ / "session.qbs";
    ASSERT_TRUE(write_file_atomic(target, std::string_view("keep me")));
    {
        // The object ends with this block, so its destructor has run before the checks below.
        auto file = AtomicFile::create(target);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write(std::string_view("half")));
        // Dropped without commit, as when encoding fails halfway.
    }
    EXPECT_EQ(slurp(target), "keep me");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, ErrorsCarryTheSystemText) {
    // The parent folder does not exist, and the save reports that instead of creating it.
    auto r = write_file_atomic(dir_ / "missing" / "x.pdf", std::string_view("x"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

TEST_F(AtomicFileTest, AReadOnlyFileIsRefusedWithTheSystemText) {
    // The folder takes new files, so only the file's own rights can stop the save.
    fs::permissions(dir_, fs::perms::all);
    const fs::path target = dir_ / "session.qbs";
    ASSERT_TRUE(write_file_atomic(target, std::string_view("keep me")));
    // Renaming over a file needs rights on the folder only, so a save that did not look at the
    // target's own mode would replace it without complaint.
    fs::permissions(target, fs::perms(0444));
    const ChildResult r =
        in_child([&] { return text_of(write_file_atomic(target, std::string_view("new"))); },
                 /*unprivileged=*/true);
    EXPECT_EQ(r.text, "Permission denied (os error 13)");
    EXPECT_EQ(slurp(target), "keep me");
    EXPECT_EQ(entries(dir_), 1u);
}

TEST_F(AtomicFileTest, AWritableFileInAFolderWithoutNewFilesIsWrittenInPlace) {
    const fs::path target = dir_ / "session.qbs";
    // The old text is longer on purpose: overwriting without cutting the file short would leave
    // "newonger old text".
    ASSERT_TRUE(write_file_atomic(target, std::string_view("a longer old text")));
    // Open to every user, as the child may run under another user than the file's owner.
    fs::permissions(target, fs::perms(0666));
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    fs::permissions(dir_, fs::perms(0555));
    const ChildResult r =
        in_child([&] { return text_of(write_file_atomic(target, std::string_view("new"))); },
                 /*unprivileged=*/true);
    // Without its write permission back, the folder could not be emptied by an ordinary user in
    // TearDown.
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(r.text, "ok");
    EXPECT_EQ(slurp(target), "new");
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    // The same inode number shows that the file itself was written, not a new one put in its
    // place.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(AtomicFileTest, AFileWithOtherHardLinksKeepsThem) {
    const fs::path target = dir_ / "out.pdf";
    const fs::path other = dir_ / "other-name.pdf";
    ASSERT_TRUE(write_file_atomic(target, std::string_view("old")));
    fs::create_hard_link(target, other);
    ASSERT_TRUE(write_file_atomic(target, std::string_view("new contents")));
    // A file renamed over the target would part the two names and leave "old" under this one.
    EXPECT_EQ(slurp(other), "new contents");
    EXPECT_EQ(fs::hard_link_count(target), 2u);
    EXPECT_EQ(entries(dir_), 2u);
}

TEST_F(AtomicFileTest, AKillDuringASaveLeavesNoTemporaryFile) {
    const fs::path target = dir_ / "big.pdf";
    ASSERT_TRUE(write_file_atomic(target, std::string_view("old")));
    // SIGKILL cannot be caught, so neither a destructor nor a handler gets to clean up after the 1
    // MiB written so far.
    const ChildResult r = in_child([&] {
        auto file = AtomicFile::create(target);
        if (!file) return file.error();
        (void)file->write(std::string(1 << 20, 'x'));
        ::raise(SIGKILL);
        return std::string("not killed");
    });
    // Proves that the child died by the signal and did not return early with an error.
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(entries(dir_), 1u);
}

TEST_F(AtomicFileTest, TheNextSaveRemovesTemporariesOfDeadProcesses) {
    const fs::path target = dir_ / "big.pdf";
    // A child that has ended and been waited for supplies a process id that no longer runs.
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    // The name holds the target's name and the writer's process id: for process 4321 it is
    // ".big.pdf.4321-1f2e.tmp". The save has to match both, so the same id with ".other.pdf."
    // stays.
    const fs::path stale = dir_ / (".big.pdf." + std::to_string(dead) + "-1f2e.tmp");
    const fs::path live = dir_ / (".big.pdf." + std::to_string(::getpid()) + "-1f2e.tmp");
    const fs::path unrelated = dir_ / (".other.pdf." + std::to_string(dead) + "-1f2e.tmp");
    for (const fs::path& p : {stale, live, unrelated}) std::ofstream(p) << "partial";
    ASSERT_TRUE(write_file_atomic(target, std::string_view("new")));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));  // a save still going on
    EXPECT_TRUE(fs::exists(unrelated));
}

TEST_F(AtomicFileTest, AFileSizeLimitFailsTheWriteInsteadOfKillingTheProgram) {
    const fs::path target = dir_ / "session.qbs";
    ASSERT_TRUE(write_file_atomic(target, std::string_view("keep me")));
    const ChildResult r = in_child([&] {
        // Set in a child because an ordinary process cannot raise its hard limit again. The 10000
        // bytes pass the limit of 4096, which by default raises SIGXFSZ and ends the process; a
        // normal exit with error 27 shows that the signal was kept from doing so.
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        return text_of(write_file_atomic(target, std::string(10000, 'x')));
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.text, "File too large (os error 27)");
    EXPECT_EQ(slurp(target), "keep me");
    EXPECT_EQ(entries(dir_), 1u);
}

TEST_F(AtomicFileTest, SymbolicLinksAreFollowedAndKept) {
    // A dangling link names the file to create.
    const fs::path link = dir_ / "session.qbs";
    // The link's text is relative and counts from the link's own folder, not from the working
    // directory.
    fs::create_symlink("real.qbs", link);
    ASSERT_EQ(text_of(write_file_atomic(link, std::string_view("saved"))), "ok");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(dir_ / "real.qbs"), "saved");
    // And an existing target is replaced behind the link.
    ASSERT_EQ(text_of(write_file_atomic(link, std::string_view("again"))), "ok");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(dir_ / "real.qbs"), "again");
}

TEST_F(AtomicFileTest, LinkLoopsAndTargetsThatAreNoRegularFilesAreRefused) {
    fs::create_symlink("loop-b", dir_ / "loop-a");
    fs::create_symlink("loop-a", dir_ / "loop-b");
    // Opening a FIFO for writing normally waits for a reader, so a save that simply opened it
    // could hang here.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", dir_ / "to-fifo");
    fs::create_directory(dir_ / "folder");
    struct Case {
        const char* name;
        std::string error;
    };
    const Case cases[] = {
        {"loop-a", "Too many levels of symbolic links (os error 40)"},
        {"fifo", "not a regular file"},
        {"to-fifo", "not a regular file"},
        {"folder", "Is a directory (os error 21)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_of(write_file_atomic(dir_ / c.name, std::string_view("x"))), c.error)
            << c.name;
    }
    // A refused save must not have put a regular file over the link or the FIFO. The five entries
    // are the two loop links, the FIFO, the link to it and the folder.
    EXPECT_TRUE(fs::is_symlink(dir_ / "loop-a"));
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "to-fifo"));
    EXPECT_EQ(entries(dir_), 5u);
}

}  // namespace
}  // namespace qb
