// The keys pressed during one frame, recorded from the window system's key events.
//
// The toolkit only keeps which keys are down at the start of a frame, so a key that is pressed
// and released between two frames (a quick tap, or several events read in one go) would be
// missed. The host records every press and auto-repeat here and clears the set after each frame.
#pragma once

#include <vector>

namespace qb {

// One press or auto-repeat: a GLFW key code (GLFW_KEY_*) and the GLFW_MOD_* bits held at that
// moment.
struct KeyPress {
    int key = 0;
    int mods = 0;
};

class PressedKeys {
  public:
    // Takes one GLFW key event: presses and repeats are kept, releases and unknown keys are not.
    void record(int key, int action, int mods);
    void clear() { presses_.clear(); }

    // True when `key` was pressed (or repeated) in this frame with every modifier bit of
    // `required` held and none of `forbidden`; other modifiers do not matter.
    bool pressed(int key, int required = 0, int forbidden = 0) const;

    const std::vector<KeyPress>& presses() const { return presses_; }

  private:
    std::vector<KeyPress> presses_;
};

}  // namespace qb
