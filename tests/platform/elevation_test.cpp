// The private folder for setup scripts and the running of a script with administrator rights
// through pkexec, with stand-ins for pkexec on PATH.
#include "platform/elevation.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fixtures/env_guard.h"
#include "platform/folders.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// proves that the file is there.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Elevation : public ::testing::Test {
  protected:
    void SetUp() override {
        auto folder = make_private_temp_dir("qb-elevation-test-");
        ASSERT_TRUE(folder) << folder.error();
        dir_ = *folder;
        fs::create_directories(dir_ / "bin");
        // Exit code 7 differs from the 126 and 127 of the stubs and from the -1 that stands for no
        // exit code, so a 7 in the result can only come from this script.
        ASSERT_TRUE(write_new_private_file(dir_ / "script.sh", "exit 7\n"));
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed. The error_code form reports
        // trouble without throwing.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A pkexec of the test's own, first on PATH.
    void stub_pkexec(const std::string& body) {
        // The unnamed stream is closed at the end of this statement. That has to come before the
        // stub is run, as Linux refuses to execute a file that is still open for writing.
        std::ofstream(dir_ / "bin" / "pkexec") << "#!/bin/sh\n" << body;
        fs::permissions(dir_ / "bin" / "pkexec", fs::perms::owner_all);
    }
    // PATH holds nothing but the bin folder, so an installed pkexec can never be found in place of
    // a missing stub. Stub bodies must therefore get by with what the shell has built in, such as
    // exit, exec and kill.
    AdminRun run() {
        test::EnvGuard guard("PATH");
        ::setenv("PATH", (dir_ / "bin").c_str(), 1);
        return run_script_as_admin(dir_ / "script.sh", AdminMode::Pkexec);
    }
    fs::path dir_;
};

TEST_F(Elevation, PrivateFolderAndFilesAreTheUsersAlone) {
    struct stat st {};
    // lstat does not follow links, so a link in the folder's place would fail the directory check.
    ASSERT_EQ(::lstat(dir_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(dir_.filename().string().starts_with("qb-elevation-test-"));
    ASSERT_EQ(::lstat((dir_ / "script.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_all(dir_ / "script.sh"), "exit 7\n");

    // Nothing that is there already is written into or through.
    EXPECT_FALSE(write_new_private_file(dir_ / "script.sh", "echo swapped\n"));
    EXPECT_EQ(read_all(dir_ / "script.sh"), "exit 7\n");
    // The link is planted where the new file should go. A write that followed it would change
    // "kept" in the target.
    std::ofstream(dir_ / "target") << "kept";
    fs::create_symlink(dir_ / "target", dir_ / "planted");
    EXPECT_FALSE(write_new_private_file(dir_ / "planted", "x"));
    EXPECT_EQ(read_all(dir_ / "target"), "kept");
}

TEST_F(Elevation, PkexecsAnswersAndTheScriptsExitCode) {
    // Only a Finished run carries the script's exit code; the other outcomes expect -1. With exec
    // "$@" the stub becomes the command it was given, so the script's 7 arrives as pkexec's own
    // status. With kill -9 $$ the stub's shell kills itself and leaves no exit status at all.
    const struct {
        const char* what;
        const char* pkexec;  // none: pkexec is not there
        AdminRun::Outcome outcome;
        int exit_code;
    } cases[] = {
        {"not there", nullptr, AdminRun::Outcome::Cancelled, -1},
        {"dismissed", "exit 126\n", AdminRun::Outcome::Cancelled, -1},
        {"not authorised", "exit 127\n", AdminRun::Outcome::Cancelled, -1},
        {"runs the script", "exec \"$@\"\n", AdminRun::Outcome::Finished, 7},
        {"killed", "kill -9 $$\n", AdminRun::Outcome::NoStatus, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // The stub of the row before must go, or a row with a null body would run it. Having
        // nothing to remove, as in the first row, is no error.
        fs::remove(dir_ / "bin" / "pkexec", ec);
        if (c.pkexec) stub_pkexec(c.pkexec);
        const AdminRun r = run();
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.exit_code, c.exit_code);
    }
}

}  // namespace
}  // namespace qb
