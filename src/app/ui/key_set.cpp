#include "app/ui/key_set.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace qb {

void PressedKeys::record(int key, int action, int mods) {
    if (key == GLFW_KEY_UNKNOWN) return;
    if (action != GLFW_PRESS && action != GLFW_REPEAT) return;
    presses_.push_back(KeyPress{key, mods});
}

bool PressedKeys::pressed(int key, int required, int forbidden) const {
    return std::ranges::any_of(presses_, [&](const KeyPress& p) {
        return p.key == key && (p.mods & required) == required && (p.mods & forbidden) == 0;
    });
}

}  // namespace qb
