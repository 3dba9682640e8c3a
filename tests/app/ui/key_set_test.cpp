/*
 * Exercises the per-frame record of key events: each test feeds events to record() in the order
 * GLFW would report them, then asks pressed() what counted. Presses and repeats stay on record
 * until clear(), together with the modifiers that came with them.
 */
#include "app/ui/key_set.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(PressedKeys, TapWithinOneFrameStillCounts) {
    PressedKeys keys;
    keys.record(GLFW_KEY_DELETE, GLFW_PRESS, 0);
    // The release must not take the press back, or a quick tap would be lost before anything asks
    // for it.
    keys.record(GLFW_KEY_DELETE, GLFW_RELEASE, 0);
    EXPECT_TRUE(keys.pressed(GLFW_KEY_DELETE));
    EXPECT_FALSE(keys.pressed(GLFW_KEY_HOME));
    keys.clear();
    EXPECT_FALSE(keys.pressed(GLFW_KEY_DELETE));
}

TEST(PressedKeys, RepeatsCountReleasesAndUnknownKeysDoNot) {
    PressedKeys keys;
    keys.record(GLFW_KEY_PAGE_DOWN, GLFW_REPEAT, 0);
    keys.record(GLFW_KEY_END, GLFW_RELEASE, 0);
    keys.record(GLFW_KEY_UNKNOWN, GLFW_PRESS, 0);
    EXPECT_TRUE(keys.pressed(GLFW_KEY_PAGE_DOWN));
    EXPECT_FALSE(keys.pressed(GLFW_KEY_END));
    EXPECT_FALSE(keys.pressed(GLFW_KEY_UNKNOWN));
    // Three events went in and only the repeat is kept.
    EXPECT_EQ(keys.presses().size(), 1u);
}

TEST(PressedKeys, ModifiersAreThoseHeldAtThePress) {
    PressedKeys keys;
    keys.record(GLFW_KEY_Z, GLFW_PRESS, GLFW_MOD_CONTROL | GLFW_MOD_SHIFT);
    keys.record(GLFW_KEY_RIGHT, GLFW_PRESS, GLFW_MOD_CONTROL);
    keys.record(GLFW_KEY_EQUAL, GLFW_PRESS, GLFW_MOD_SHIFT);

    struct Case {
        // Masks of GLFW_MOD bits: the press must carry every required bit, while a forbidden bit
        // it carries rules it out.
        int key, required, forbidden;
        bool expected;
    };
    const Case cases[] = {
        {GLFW_KEY_Z, GLFW_MOD_CONTROL, 0, true},  // other modifiers do not matter
        {GLFW_KEY_Z, GLFW_MOD_CONTROL | GLFW_MOD_SHIFT, 0, true},
        {GLFW_KEY_Z, GLFW_MOD_CONTROL | GLFW_MOD_ALT, 0, false},
        {GLFW_KEY_RIGHT, 0, GLFW_MOD_CONTROL, false},  // arrow without Ctrl
        {GLFW_KEY_RIGHT, 0, 0, true},
        {GLFW_KEY_EQUAL, 0, GLFW_MOD_CONTROL, true},  // Shift does not matter
        {GLFW_KEY_EQUAL, GLFW_MOD_CONTROL | GLFW_MOD_SHIFT, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keys.pressed(c.key, c.required, c.forbidden), c.expected)
            << "key " << c.key << " required " << c.required << " forbidden " << c.forbidden;
    }
}

TEST(PressedKeys, SameKeyWithAndWithoutModifierInOneFrame) {
    PressedKeys keys;
    keys.record(GLFW_KEY_RIGHT, GLFW_PRESS, GLFW_MOD_CONTROL);
    // Both presses must be kept apart: merging their modifiers would fail the first check, keeping
    // only the later press the second.
    keys.record(GLFW_KEY_RIGHT, GLFW_PRESS, 0);
    EXPECT_TRUE(keys.pressed(GLFW_KEY_RIGHT, 0, GLFW_MOD_CONTROL));
    EXPECT_TRUE(keys.pressed(GLFW_KEY_RIGHT, GLFW_MOD_CONTROL));
}

}  // namespace
}  // namespace qb
