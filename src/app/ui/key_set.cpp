/*
 * Keeps a frame's key presses as a list of key and modifier pairs and answers shortcut queries by
 * scanning it. Releases never enter the list, so a quick tap still counts until the set is
 * cleared. The compile-time checks tie the header's own key numbers to GLFW's, because events are
 * stored with GLFW's values unchanged.
 */
#include "app/ui/key_set.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace qb {

#define QB_SAME_KEY(ours, theirs) static_assert(keys::ours == GLFW_##theirs)
QB_SAME_KEY(kMinus, KEY_MINUS);
QB_SAME_KEY(kEqual, KEY_EQUAL);
QB_SAME_KEY(kO, KEY_O);
QB_SAME_KEY(kP, KEY_P);
QB_SAME_KEY(kR, KEY_R);
QB_SAME_KEY(kS, KEY_S);
QB_SAME_KEY(kY, KEY_Y);
QB_SAME_KEY(kZ, KEY_Z);
QB_SAME_KEY(kEscape, KEY_ESCAPE);
QB_SAME_KEY(kDelete, KEY_DELETE);
QB_SAME_KEY(kRight, KEY_RIGHT);
QB_SAME_KEY(kLeft, KEY_LEFT);
QB_SAME_KEY(kPageUp, KEY_PAGE_UP);
QB_SAME_KEY(kPageDown, KEY_PAGE_DOWN);
QB_SAME_KEY(kHome, KEY_HOME);
QB_SAME_KEY(kEnd, KEY_END);
QB_SAME_KEY(kF5, KEY_F5);
QB_SAME_KEY(kF11, KEY_F11);
QB_SAME_KEY(kKeypadSubtract, KEY_KP_SUBTRACT);
QB_SAME_KEY(kKeypadAdd, KEY_KP_ADD);
QB_SAME_KEY(kModShift, MOD_SHIFT);
QB_SAME_KEY(kModControl, MOD_CONTROL);
#undef QB_SAME_KEY

void PressedKeys::record(int key, int action, int mods) {
    if (key == GLFW_KEY_UNKNOWN) return;
    if (action != GLFW_PRESS && action != GLFW_REPEAT) return;
    presses_.push_back(KeyPress{key, mods});
}

bool PressedKeys::pressed(int key, int required, int forbidden) const {
    return std::ranges::any_of(presses_, [&](const KeyPress& p) {
        // Control+Shift+S has mods 3: required 2 accepts it, but adding forbidden 1 rejects it.
        return p.key == key && (p.mods & required) == required && (p.mods & forbidden) == 0;
    });
}

}  // namespace qb
