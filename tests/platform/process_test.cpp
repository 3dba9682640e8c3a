#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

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

}  // namespace
}  // namespace qb
