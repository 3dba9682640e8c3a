// The instance lock between real processes: the first holder keeps it until it ends, a
// second one is told so, and a program that the holder starts never inherits it.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fixtures/env_guard.h"

extern char** environ;

namespace qb {
namespace {

namespace fs = std::filesystem;
using test::EnvGuard;

constexpr const char* kName = "QuirebindTest.lock";

// Runs `body` in a child process and returns its exit code (the test process itself never
// takes the lock, so every case starts from a free lock).
template <class F>
int in_child(F body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int lock_state() { return static_cast<int>(acquire_instance_lock(kName)); }

class InstanceLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qb-lock-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }
    EnvGuard runtime_{"XDG_RUNTIME_DIR"}, appdata_{"APPDATA"};
    fs::path dir_;
};

TEST_F(InstanceLockTest, WhereTheLockFileLives) {
    EXPECT_EQ(instance_lock_path(kName), dir_ / kName);
    setenv("APPDATA", "/data/ann", 1);
    for (const char* ignored : {"", "relative/run"}) {
        setenv("XDG_RUNTIME_DIR", ignored, 1);
        EXPECT_EQ(instance_lock_path(kName), fs::path("/data/ann/Quirebind") / kName) << ignored;
    }
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(instance_lock_path(kName), fs::path("/data/ann/Quirebind") / kName);
}

TEST_F(InstanceLockTest, HeldUntilTheHolderEndsAndNeverByItsChildren) {
    const int acquired = static_cast<int>(InstanceLock::Acquired);
    const int elsewhere = static_cast<int>(InstanceLock::HeldElsewhere);
    EXPECT_EQ(in_child(lock_state), acquired);  // ended, so the lock is free again

    int to_holder[2], from_holder[2];
    ASSERT_EQ(::pipe(to_holder), 0);
    ASSERT_EQ(::pipe(from_holder), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Takes the lock, starts a long-running program, reports, and waits for the word.
        ::close(to_holder[1]);
        ::close(from_holder[0]);
        const bool ok = acquire_instance_lock(kName) == InstanceLock::Acquired;
        pid_t child = 0;
        char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
        const bool spawned = ::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ) == 0;
        const pid_t report[2] = {ok ? 1 : 0, spawned ? child : 0};
        if (::write(from_holder[1], report, sizeof report) != sizeof report) ::_exit(2);
        char c;
        (void)::read(to_holder[0], &c, 1);
        ::_exit(0);
    }
    ::close(to_holder[0]);
    ::close(from_holder[1]);
    pid_t report[2] = {0, 0};
    ASSERT_EQ(::read(from_holder[0], report, sizeof report), ssize_t(sizeof report));
    EXPECT_EQ(report[0], 1);
    ASSERT_GT(report[1], 0);
    const pid_t sleeper = report[1];

    EXPECT_EQ(in_child(lock_state), elsewhere);  // while the holder runs
    EXPECT_EQ(in_child(lock_state), elsewhere);

    // The program the holder started has no descriptor of the lock file.
    const fs::path lock_file = instance_lock_path(kName);
    std::error_code ec;
    for (const auto& fd :
         fs::directory_iterator(fs::path("/proc") / std::to_string(sleeper) / "fd", ec)) {
        std::error_code link_ec;
        EXPECT_NE(fs::read_symlink(fd.path(), link_ec), lock_file) << fd.path();
    }
    ::close(to_holder[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);

    // The holder has ended; its program still runs but does not keep the lock.
    EXPECT_EQ(::kill(sleeper, 0), 0);
    EXPECT_EQ(in_child(lock_state), acquired);
    ::kill(sleeper, SIGKILL);
}

TEST_F(InstanceLockTest, UnusableFolderLeansTowardsRunning) {
    const fs::path file = dir_ / "plain-file";
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::fclose(f);
    }
    setenv("XDG_RUNTIME_DIR", file.c_str(), 1);  // a file where the folder should be
    EXPECT_EQ(in_child(lock_state), static_cast<int>(InstanceLock::Unavailable));
}

}  // namespace
}  // namespace qb
