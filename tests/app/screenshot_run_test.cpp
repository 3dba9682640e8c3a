// The screenshot run's counting and saving, without a window.
#include "app/screenshot_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/self_test.h"

namespace qb {
namespace {

// Frames of a screenshot run until it asks to close; what each frame asked for.
struct Frames {
    std::uint32_t frames = 0;
    std::uint32_t screenshot_at = 0;  // 0: never asked
    // Frames whose step asked the caller to sleep.
    std::uint32_t sleeps = 0;
};

// The limit ends the loop when a run never asks to close, so such a run fails on its count and
// does not hang.
Frames run_screenshot(App& app, std::uint32_t limit = 5000) {
    Frames r;
    while (r.frames < limit) {
        // Counted before the step, so the first frame is 1 and the closing frame is included.
        ++r.frames;
        const ScreenshotStep step = screenshot_step(app);
        if (step.sleep) ++r.sleeps;
        if (step.request_screenshot) {
            EXPECT_EQ(r.screenshot_at, 0u) << "asked twice";
            r.screenshot_at = r.frames;
        }
        if (step.close) break;
    }
    return r;
}

TEST(ScreenshotRun, AsksForThePictureAtFrame120AndGivesUpAfter900) {
    App app;
    app.self_test.screenshot_path = "out.png";
    const Frames r = run_screenshot(app);
    EXPECT_EQ(r.screenshot_at, 120u);
    // The run closes on the first frame past 900.
    EXPECT_EQ(r.frames, 901u);  // no picture ever came
    EXPECT_EQ(r.sleeps, 0u);
}

TEST(ScreenshotRun, WaitsForARunningDragTest) {
    // This flag is shared by the whole process, so each drag test sets it first and does not rely
    // on the order of tests.
    drag_test_done = false;
    App app;
    app.self_test.screenshot_path = "out.png";
    app.self_test.drag_test = std::make_shared<SharedDragTest>();
    Frames r;
    for (int i = 0; i < 300; ++i) {
        const ScreenshotStep step = screenshot_step(app);
        ++r.frames;
        EXPECT_FALSE(step.request_screenshot);
        EXPECT_TRUE(step.sleep);
    }
    // After 300 steps the count stands at 100: it is held there, short of the 120 that asks for
    // the picture.
    EXPECT_EQ(app.self_test.frame_count, 100u);
    drag_test_done = true;
    const Frames rest = run_screenshot(app);
    // The new Frames counts from 1 again, and 100 + 20 = 120.
    EXPECT_EQ(rest.screenshot_at, 20u);  // frame_count goes on from 100
    drag_test_done = false;
}

TEST(ScreenshotRun, EndsEvenWhenTheDragTestIsNeverArmed) {
    drag_test_done = false;
    App app;
    app.self_test.screenshot_path = "out.png";
    app.self_test.drag_test = std::make_shared<SharedDragTest>();
    const Frames r = run_screenshot(app, 100000);
    // frame_count is held at 100, so the end must come from a count that goes on during the wait.
    // The limit of 100000 is far off and plays no part.
    EXPECT_EQ(r.frames, 901u);
    EXPECT_EQ(r.screenshot_at, 0u);
    EXPECT_EQ(app.self_test.frame_count, 100u);
}

TEST(SaveScreenshot, WritesOpaquePngsIntoNewFoldersAndRefusesOtherKinds) {
    const auto dir = std::filesystem::temp_directory_path() / "qb-frame-test-shot";
    std::filesystem::remove_all(dir);
    // Two pixels in one row, four bytes each; the fourth bytes, 0 and 128, are below full opacity.
    WindowScreenshot pic{2, 1, {10, 20, 30, 0, 40, 50, 60, 128}};
    // Neither "a" nor "b" exists yet, and the ending is in capitals: both must be accepted.
    ASSERT_TRUE(save_screenshot(dir / "a" / "b" / "s.PNG", pic).has_value());
    EXPECT_TRUE(std::filesystem::exists(dir / "a" / "b" / "s.PNG"));
    // The folder exists by now, so only the file's kind can be the reason to refuse.
    const auto tiff = save_screenshot(dir / "s.tiff", pic);
    ASSERT_FALSE(tiff.has_value());
    EXPECT_NE(tiff.error().find(".tiff"), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qb
