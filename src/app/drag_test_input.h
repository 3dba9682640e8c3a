// The scripted page drag of the "dndtest" runs: the pointer events it feeds into the frames
// instead of the real pointer's, one step per frame once the preview has armed it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/app.h"
#include "app/drag_test.h"
#include "app/ui/gui_host.h"

namespace qb {

struct PointerEvent {
    enum class Kind : std::uint8_t { Moved, Gone, Pressed, Released };
    Kind kind = Kind::Moved;
    float x = 0;  // Moved, Pressed, Released
    float y = 0;
    bool operator==(const PointerEvent&) const = default;
};

// The frames of the scripted drag.
inline constexpr std::uint64_t kDragTestPressStep = 5;
inline constexpr std::uint64_t kDragTestReleaseStep = 34;
inline constexpr std::uint64_t kDragTestDoneStep = 40;

// Removes every pointer-moved and pointer-gone event, keeping the others in order.
void drop_test_input_events(std::vector<PointerEvent>& events);

// The event of step s of the scripted drag from a to b, if any.
std::optional<PointerEvent> drag_test_event(std::uint64_t step, ScreenPoint a, ScreenPoint b);

// Once a drag test exists, the real pointer's moves are dropped; once it is armed, one step
// of the script is appended per frame (and the test is marked done at its last step).
void inject_test_input(App& app, std::vector<PointerEvent>& events);

// The toolkit of this window takes a pointer state rather than events: this hook turns the
// frame's pointer into events, lets inject_test_input change them, and gives the toolkit the
// state they lead to.
class TestInputHook {
  public:
    explicit TestInputHook(std::shared_ptr<App> app) : app_(std::move(app)) {}
    void operator()(PointerInput& pointer);

  private:
    std::shared_ptr<App> app_;
    PointerInput real_;  // the real pointer as last seen
    PointerInput seen_;  // what the toolkit was given last
    bool started_ = false;
};

// The pointer state after `events`, starting from `state`.
PointerInput fold_pointer_events(PointerInput state, const std::vector<PointerEvent>& events);

}  // namespace qb
