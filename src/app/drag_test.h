// The scripted page drag of the self-test runs: two screen points the preview chooses, and
// whether it has armed the test. Shared between the preview and the input hook under a lock.
#pragma once

#include <mutex>

namespace qb {

struct ScreenPoint {
    float x = 0;  // the toolkit's logical pixels
    float y = 0;
};

struct DragTest {
    bool armed = false;
    ScreenPoint point_a;
    ScreenPoint point_b;
};

struct SharedDragTest {
    std::mutex mutex;
    DragTest test;
};

}  // namespace qb
