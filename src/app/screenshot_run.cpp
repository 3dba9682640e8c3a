/*
 * Runs a screenshot session on two counters: one times the scripted steps and can be held back,
 * the other counts on regardless and ends the run. The per-frame function advances both, then
 * turns the resulting step into requests on the window.
 */
#include "app/screenshot_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/self_test.h"

namespace qb {

ScreenshotStep screenshot_step(App& app) {
    ScreenshotStep step;
    ++app.self_test.frame_count;
    ++app.self_test.screenshot_frames;
    // Held at 100, the count needs 20 more frames after the test is done to reach 120.
    if (app.self_test.drag_test && !drag_test_done.load()) {
        // The picture waits for the drag test to finish ...
        app.self_test.frame_count = std::min(app.self_test.frame_count, kDragTestHoldFrame);
        step.sleep = true;
    }
    if (app.self_test.frame_count >= kScreenshotFrame && !app.self_test.screenshot_requested) {
        app.self_test.screenshot_requested = true;
        step.request_screenshot = true;
    }
    // ... but not for ever: a test that never runs must not keep the window open.
    step.close = app.self_test.screenshot_frames > kScreenshotLastFrame;
    return step;
}

void screenshot_booklet_switch(App& app) {
    // Matches at a single count: the hold at 100 lies above 30, so the count never rests here.
    if (app.self_test.screenshot_path && app.self_test.frame_count == kSwitchBookletFrame &&
        switch_booklet.load()) {
        app.settings.layout = LayoutMode::Booklet;
        app.settings.use_margins = true;
        bump(app);
    }
}

void screenshot_frame(App& app, GuiFrame& frame) {
    frame.request_frame();
    const ScreenshotStep step = screenshot_step(app);
    if (step.sleep) std::this_thread::sleep_for(std::chrono::milliseconds(15));
    if (step.request_screenshot) frame.request_screenshot();
    if (frame.screenshot()) {
        if (auto saved = save_screenshot(*app.self_test.screenshot_path, *frame.screenshot());
            !saved) {
            std::fprintf(stderr, "could not save screenshot: %s\n", saved.error().c_str());
        }
        // Closes after a failed save too, so that the run still ends.
        frame.request_close();
    }
    if (step.close) frame.request_close();
}

}  // namespace qb
