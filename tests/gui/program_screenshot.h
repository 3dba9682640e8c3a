// Screenshot runs of the built program (QB_PROGRAM): each test gets a folder of its own with a
// light appearance.txt, and each run's picture is read back. QB_KEEP_SCREENSHOTS names a
// folder that keeps the pictures for a look.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/run_program.h"
#include "screenshot_picture.h"

namespace qb::testing {

class ProgramScreenshots : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("qb-") + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "appdata" / "Quirebind");
        std::ofstream(dir_ / "appdata" / "Quirebind" / "appearance.txt") << "light";
        env_.set = {{"APPDATA", (dir_ / "appdata").string()}};
        env_.unset = {"QUIREBIND_INBOX", "GTK_THEME"};
        if (const char* keep = std::getenv("QB_KEEP_SCREENSHOTS")) keep_ = keep;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The program started with the preset words, its window saved as `name`.png.
    ScreenshotPicture shot(const std::string& name, const std::string& presets) {
        const std::filesystem::path path = dir_ / (name + ".png");
        const auto r = run_program(QB_PROGRAM, {"--preset", presets, "--screenshot", path.string()},
                                   env_, std::chrono::seconds(150));
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(std::filesystem::exists(path));
        if (!keep_.empty() && std::filesystem::exists(path)) {
            std::filesystem::create_directories(keep_);
            std::filesystem::copy_file(path, keep_ / path.filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        return load_screenshot(path);
    }

    std::filesystem::path dir_;
    std::filesystem::path keep_;
    ProgramEnv env_;
};

}  // namespace qb::testing
