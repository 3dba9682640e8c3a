// Screenshot runs of the built program, for tests that look at the pictures it saves.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixtures/run_program.h"
#include "gui/screenshot_picture.h"

namespace qb::testing {

// Runs `program` with the preset words `presets` in a screenshot run that saves to `path`,
// and reads the picture back. QB_KEEP_SCREENSHOTS names a folder that keeps a copy for a look.
inline ScreenshotPicture screenshot_run(const std::string& program,
                                        const std::filesystem::path& path,
                                        const std::string& presets, const ProgramEnv& env) {
    namespace fs = std::filesystem;
    const auto r = run_program(program, {"--preset", presets, "--screenshot", path.string()}, env,
                               std::chrono::seconds(150));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(path));
    if (const char* keep = std::getenv("QB_KEEP_SCREENSHOTS"); keep && fs::exists(path)) {
        fs::create_directories(keep);
        fs::copy_file(path, fs::path(keep) / path.filename(), fs::copy_options::overwrite_existing);
    }
    return load_screenshot(path);
}

}  // namespace qb::testing
