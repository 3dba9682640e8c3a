#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace qb {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("qb-atomic-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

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
        auto file = AtomicFile::create(target);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write(std::string_view("half")));
        // Dropped without commit, as when encoding fails halfway.
    }
    EXPECT_EQ(slurp(target), "keep me");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, ErrorsCarryTheSystemText) {
    auto r = write_file_atomic(dir_ / "missing" / "x.pdf", std::string_view("x"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace qb
