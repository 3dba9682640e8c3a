// The temporary folders that name their process, and the removal of those whose process has
// ended: only this user's folders with our own names, never through a link.
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/env_guard.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

pid_t ended_process() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

class StaleTempDirs : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qb-folders-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "tmp");
        ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    test::EnvGuard tmpdir_{"TMPDIR"};
    fs::path dir_;
};

TEST_F(StaleTempDirs, MadeWithTheProcessIdInTheName) {
    const auto made = make_process_temp_dir("quirebind-update-");
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->parent_path(), dir_ / "tmp");
    const std::string name = made->filename().string();
    const std::string head = "quirebind-update-" + std::to_string(::getpid()) + "-";
    EXPECT_TRUE(name.starts_with(head)) << name;
    EXPECT_EQ(name.size(), head.size() + 6) << name;
    EXPECT_EQ(fs::status(*made).permissions(), fs::perms::owner_all);

    // This process still runs: its folder stays.
    remove_stale_temp_dirs("quirebind-update-");
    EXPECT_TRUE(fs::exists(*made));
}

TEST_F(StaleTempDirs, OnlyOurOwnFoldersOfEndedProcessesGo) {
    const fs::path tmp = dir_ / "tmp";
    const std::string ended = std::to_string(ended_process());
    const std::string self = std::to_string(::getpid());
    fs::create_directories(dir_ / "elsewhere");
    std::ofstream(dir_ / "elsewhere" / "precious") << "kept";

    const struct {
        std::string name;
        bool removed;
    } folders[] = {
        {"quirebind-update-" + ended + "-aB3xYz", true},
        {"quirebind-update-Qw7rTy", true},  // named before the names held a process id
        {"quirebind-update-" + self + "-aB3xYz", false},
        {"quirebind-update-1-aB3xYz", false},  // a process that runs
        {"quirebind-setup-" + ended + "-aB3xYz", false},
        {"quirebind-update-" + ended + "-aB3xY", false},
        {"quirebind-update-" + ended + "x-aB3xYz", false},
        {"quirebind-updates-" + ended + "-aB3xYz", false},
        {"quirebind-update-" + ended + "-a.3xYz", false},
    };
    for (const auto& f : folders) {
        fs::create_directories(tmp / f.name / "inside");
        std::ofstream(tmp / f.name / "inside" / "installer") << "x";
    }
    // What lies inside is removed, never what its links point at.
    const std::string doomed = folders[0].name;
    fs::create_directory_symlink(dir_ / "elsewhere", tmp / doomed / "link");
    // A link, a file and another user's folder with our names.
    fs::create_directory_symlink(dir_ / "elsewhere",
                                 tmp / ("quirebind-update-" + ended + "-LnK123"));
    std::ofstream(tmp / ("quirebind-update-" + ended + "-FiLe12")) << "x";
    const fs::path others = tmp / ("quirebind-update-" + ended + "-0ther5");
    fs::create_directories(others);
    const bool chowned = ::geteuid() == 0 && ::chown(others.c_str(), 65534, 65534) == 0;

    remove_stale_temp_dirs("quirebind-update-");

    for (const auto& f : folders) EXPECT_EQ(fs::exists(tmp / f.name), !f.removed) << f.name;
    EXPECT_EQ(std::ifstream(dir_ / "elsewhere" / "precious").get(), 'k');
    EXPECT_TRUE(fs::is_symlink(tmp / ("quirebind-update-" + ended + "-LnK123")));
    EXPECT_TRUE(fs::is_regular_file(tmp / ("quirebind-update-" + ended + "-FiLe12")));
    if (chowned) {
        EXPECT_TRUE(fs::exists(others));
    }
}

}  // namespace
}  // namespace qb
