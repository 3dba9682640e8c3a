#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace qb {
namespace {

// Saving ignores SIGXFSZ in the program; a child started from it must not inherit that, or a
// program we run would lose its own file-size-limit behaviour.
TEST(RunProgram, ChildrenKeepTheNormalFileSizeSignal) {
    struct sigaction old {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
    auto result = run_program({"sh", "-c", "grep '^SigIgn:' /proc/self/status"});
    ::sigaction(SIGXFSZ, &old, nullptr);
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_EQ(result->exit_code, 0);
    const std::string line = result->output;
    ASSERT_GT(line.size(), 8u);
    const unsigned long long mask = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
    EXPECT_EQ(mask & (1ull << (SIGXFSZ - 1)), 0u) << line;
}

TEST(RunProgram, OutputAndExitCodeOfAProgramWithoutAShell) {
    auto result = run_program({"sh", "-c", "printf '%s' \"$0\"; exit 3", "a b; echo no"});
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->exit_code, 3);
    EXPECT_EQ(result->output, "a b; echo no");
}

// The started program runs on its own: its arguments arrive unchanged, and a program that
// does not exist is an error rather than a silent nothing.
TEST(StartProgram, RunsWithoutWaitingAndReportsAMissingProgram) {
    std::string dir = (std::filesystem::temp_directory_path() / "qb-start-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const std::string out = std::string(dir) + "/out";
    ASSERT_TRUE(start_program({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$0\"", out, "a b;c"}));
    std::string got;
    for (int i = 0; i < 500 && got.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        std::getline(in, got);
    }
    EXPECT_EQ(got, "a b;c");
    auto missing = start_program({dir + "/no-such-program"});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qb
