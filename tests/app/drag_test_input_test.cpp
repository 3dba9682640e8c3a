// The scripted drag of the "dndtest" runs: the step table, the dropped real pointer events,
// and the pointer state the toolkit is given.
#include "app/drag_test_input.h"

#include <gtest/gtest.h>

#include "app/self_test.h"

namespace qb {
namespace {

using K = PointerEvent::Kind;

// Order matters here: the press and release have to come out in the sequence they went in, with
// their own coordinates, while both moves and the Gone between them vanish.
TEST(DragTestInput, DropsOnlyMovesAndGone) {
    std::vector<PointerEvent> events = {
        {K::Moved, 1, 2}, {K::Pressed, 3, 4}, {K::Gone}, {K::Released, 5, 6}, {K::Moved, 7, 8}};
    drop_test_input_events(events);
    EXPECT_EQ(events, (std::vector<PointerEvent>{{K::Pressed, 3, 4}, {K::Released, 5, 6}}));
}

// Steps 0 to 4 rest at the start and step 5 presses. Steps 6 to 29 move by (step - 5) / 24 of the
// way: step 17 is 12/24, so x is 100 + 240 / 2 = 220 and y is 200 - 120 / 2 = 140. Steps 30 to 33
// hold at the end, 34 releases, and later steps give no event.
TEST(DragTestInput, StepTable) {
    const ScreenPoint a{100, 200};
    const ScreenPoint b{340, 80};
    struct Case {
        std::uint64_t step;
        std::optional<PointerEvent> event;
    };
    const Case cases[] = {
        {0, PointerEvent{K::Moved, 100, 200}},
        {4, PointerEvent{K::Moved, 100, 200}},
        {5, PointerEvent{K::Pressed, 100, 200}},
        {6, PointerEvent{K::Moved, 110, 195}},
        {17, PointerEvent{K::Moved, 220, 140}},
        {29, PointerEvent{K::Moved, 340, 80}},
        {30, PointerEvent{K::Moved, 340, 80}},
        {33, PointerEvent{K::Moved, 340, 80}},
        {34, PointerEvent{K::Released, 340, 80}},
        {35, std::nullopt},
        {40, std::nullopt},
        {1000, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(drag_test_event(c.step, a, b), c.event) << c.step;
}

// The step counter is shared by the whole process, so this test counts on nothing having advanced
// it before.
TEST(DragTestInput, RunsOnceArmedAndEndsAtStepForty) {
    App app;
    std::vector<PointerEvent> events = {{K::Moved, 1, 1}};
    inject_test_input(app, events);  // no test: untouched
    EXPECT_EQ(events.size(), 1u);

    app.self_test.drag_test = std::make_shared<SharedDragTest>();
    inject_test_input(app, events);  // not armed: the real moves go, nothing is added
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(drag_test_step.load(), 0u);

    {
        std::lock_guard lock(app.self_test.drag_test->mutex);
        app.self_test.drag_test->test = DragTest{true, {10, 10}, {58, 34}};
    }
    // The hook folds the script into the pointer the toolkit sees; the real mouse cannot
    // move it.
    TestInputHook hook(std::make_shared<App>(std::move(app)));
    std::vector<PointerInput> seen;
    for (int frame = 0; frame < 45; ++frame) {
        // The real pointer wanders near 900 with its button up, so any trace of it would show in
        // the positions checked below.
        PointerInput real{true, 900.0f + frame, 900, false};
        hook(real);
        seen.push_back(real);
    }
    EXPECT_TRUE(seen[0].has_position);
    EXPECT_FLOAT_EQ(seen[0].x, 10);
    EXPECT_FALSE(seen[4].primary_down);
    EXPECT_TRUE(seen[5].primary_down);
    EXPECT_FLOAT_EQ(seen[17].x, 10 + 48 * 12 / 24.0f);
    EXPECT_TRUE(seen[33].primary_down);
    EXPECT_FALSE(seen[34].primary_down);
    // The script's last event was at step 34, yet frame 44 still reports the end point, because
    // the hook keeps its folded state between calls.
    EXPECT_FLOAT_EQ(seen[44].x, 58);
    EXPECT_FLOAT_EQ(seen[44].y, 34);
    EXPECT_TRUE(drag_test_done.load());
    // The counter runs on after the script is done, one step for each of the 45 frames.
    EXPECT_EQ(drag_test_step.load(), 45u);
}

TEST(DragTestInput, FoldsEventsIntoAPointerState) {
    // Events apply in order: Gone takes the position away, and the later release brings it back at
    // its own point, 1, 2.
    const PointerInput s = fold_pointer_events(
        {}, {{K::Moved, 5, 6}, {K::Pressed, 7, 8}, {K::Gone}, {K::Released, 1, 2}});
    EXPECT_TRUE(s.has_position);
    EXPECT_FLOAT_EQ(s.x, 1);
    EXPECT_FALSE(s.primary_down);
    EXPECT_FALSE(fold_pointer_events(s, {{K::Gone}}).has_position);
}

}  // namespace
}  // namespace qb
