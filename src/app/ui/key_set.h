// The keys pressed during one frame, recorded from the window system's key events.
//
// The toolkit only keeps which keys are down at the start of a frame, so a key that is pressed
// and released between two frames (a quick tap, or several events read in one go) would be
// missed. The host records every press and auto-repeat here and clears the set after each frame.
#pragma once

#include <vector>

namespace qb {

// The key codes and modifier bits that shortcuts name, so that they need not include the
// window system's header (key_set.cpp checks them against it).
namespace keys {
inline constexpr int kMinus = 45, kEqual = 61;
inline constexpr int kO = 79, kP = 80, kR = 82, kS = 83, kY = 89, kZ = 90;
inline constexpr int kEscape = 256, kDelete = 261, kRight = 262, kLeft = 263;
inline constexpr int kPageUp = 266, kPageDown = 267, kHome = 268, kEnd = 269;
inline constexpr int kF5 = 294, kF11 = 300, kKeypadSubtract = 333, kKeypadAdd = 334;
inline constexpr int kModShift = 0x1, kModControl = 0x2;
}  // namespace keys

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
