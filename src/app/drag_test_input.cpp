/*
 * Plays a fixed drag between two points into the frame's pointer input. The hook turns the change
 * in the real pointer into events, the injection step drops the real moves and appends at most one
 * scripted event, and the fold turns what is left back into a pointer state. The step counter
 * advances only while the test is armed, so the script waits until its two points are known.
 */
#include "app/drag_test_input.h"

#include <algorithm>

#include "app/self_test.h"

namespace qb {

void drop_test_input_events(std::vector<PointerEvent>& events) {
    std::erase_if(events, [](const PointerEvent& e) {
        return e.kind == PointerEvent::Kind::Moved || e.kind == PointerEvent::Kind::Gone;
    });
}

std::optional<PointerEvent> drag_test_event(std::uint64_t s, ScreenPoint a, ScreenPoint b) {
    using K = PointerEvent::Kind;
    if (s < kDragTestPressStep) return PointerEvent{K::Moved, a.x, a.y};
    if (s == kDragTestPressStep) return PointerEvent{K::Pressed, a.x, a.y};
    // Steps 6 to 29 glide from a to b: step 17 is halfway (12/24) and step 29 lands exactly on b.
    // The pointer then rests there until the release.
    if (s <= 29) {
        const float t = static_cast<float>(s - 5) / 24.0f;
        return PointerEvent{K::Moved, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    if (s <= 33) return PointerEvent{K::Moved, b.x, b.y};
    if (s == kDragTestReleaseStep) return PointerEvent{K::Released, b.x, b.y};
    return std::nullopt;
}

void inject_test_input(App& app, std::vector<PointerEvent>& events) {
    if (!app.self_test.drag_test) return;
    drop_test_input_events(events);
    ScreenPoint a, b;
    {
        std::lock_guard lock(app.self_test.drag_test->mutex);
        if (!app.self_test.drag_test->test.armed) return;
        a = app.self_test.drag_test->test.point_a;
        b = app.self_test.drag_test->test.point_b;
    }
    // Taken only after the armed check, so waiting frames use up no step and the first armed frame
    // plays step 0.
    const std::uint64_t s = drag_test_step.fetch_add(1);
    if (auto e = drag_test_event(s, a, b)) events.push_back(*e);
    if (s == kDragTestDoneStep) drag_test_done = true;
}

PointerInput fold_pointer_events(PointerInput state, const std::vector<PointerEvent>& events) {
    for (const PointerEvent& e : events) {
        switch (e.kind) {
            case PointerEvent::Kind::Gone:
                state.has_position = false;
                break;
            case PointerEvent::Kind::Moved:
            case PointerEvent::Kind::Pressed:
            case PointerEvent::Kind::Released:
                state.has_position = true;
                state.x = e.x;
                state.y = e.y;
                // A move leaves the button as it was, which keeps it held throughout the glide.
                if (e.kind != PointerEvent::Kind::Moved) {
                    state.primary_down = e.kind == PointerEvent::Kind::Pressed;
                }
                break;
        }
    }
    return state;
}

void TestInputHook::operator()(PointerInput& pointer) {
    if (!app_->self_test.drag_test) return;
    if (!started_) {
        // Until the script moves it, the toolkit sees no pointer at all.
        started_ = true;
        real_ = PointerInput{};
        seen_ = PointerInput{};
    }
    std::vector<PointerEvent> events;
    if (pointer.has_position != real_.has_position ||
        (pointer.has_position && (pointer.x != real_.x || pointer.y != real_.y))) {
        events.push_back(pointer.has_position
                             ? PointerEvent{PointerEvent::Kind::Moved, pointer.x, pointer.y}
                             : PointerEvent{PointerEvent::Kind::Gone});
    }
    if (pointer.primary_down != real_.primary_down) {
        events.push_back(
            {pointer.primary_down ? PointerEvent::Kind::Pressed : PointerEvent::Kind::Released,
             pointer.x, pointer.y});
    }
    // Kept before `pointer` is overwritten below; otherwise the next frame would compare the real
    // pointer with the scripted one.
    real_ = pointer;
    inject_test_input(*app_, events);
    seen_ = fold_pointer_events(seen_, events);
    pointer = seen_;
}

}  // namespace qb
