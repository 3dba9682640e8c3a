// Shared by the tests of the Jobs, Notes, Letterheads and Page tags tabs: small job lists, and
// the side panel drawn in a toolkit context without a window with scripted pointer and key
// input aimed at the controls the tabs keep as targets.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/commands_fixture.h"
#include "app/panels/regions.h"
#include "app/panels/side_panel.h"
#include "app/panels/widgets.h"
#include "fixtures/headless_ui.h"

namespace qb::testing {

// Entries A, B, C with each one in use and each one removed, and one index that names no
// entry: an earlier removal moves the index down with its entry, removing the entry in use
// switches the use off, a later removal changes nothing.
struct RemovalCase {
    std::uint64_t in_use;
    std::size_t removed;
    bool use_after;
    std::uint64_t index_after;

    std::string label() const {
        return std::to_string(in_use) + " in use, " + std::to_string(removed) + " removed";
    }
};

inline std::vector<RemovalCase> removal_cases() {
    return {
        {0, 0, false, 0}, {0, 1, true, 0},  {0, 2, true, 0},   //
        {1, 0, true, 0},  {1, 1, false, 0}, {1, 2, true, 1},   //
        {2, 0, true, 1},  {2, 1, true, 1},  {2, 2, false, 0},  //
        {7, 1, false, 0},
    };
}

using test::job_names;

class SideTabUi : public HeadlessUi {
  protected:
    void SetUp() override {
        HeadlessUi::SetUp();
        ImGuiIO& io = ImGui::GetIO();
        io.MouseDrawCursor = false;
        io.KeyMap[ImGuiKey_Enter] = kEnterKey;
    }

    // One frame of the panel with the pointer at `at`; `typed` reaches this frame's widgets.
    void frame(ImVec2 at, bool down = false, bool ctrl = false, const char* typed = nullptr,
               bool enter = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = down;
        io.KeyCtrl = ctrl;
        io.KeyMods = ctrl ? ImGuiKeyModFlags_Ctrl : ImGuiKeyModFlags_None;
        io.KeysDown[kEnterKey] = enter;
        next_frame();
        if (typed) io.AddInputCharactersUTF8(typed);
        WindowRegions regions(false);
        regions.side_panel([&] { side_panel_contents(app_, false); });
    }

    void rest(int count = 2) {
        for (int i = 0; i < count; ++i) frame(kAway);
    }

    // Where the tab drew the target in the last frame.
    static ImVec2 at(std::string_view target) {
        const auto p = target_centre(target);
        EXPECT_TRUE(p.has_value()) << target;
        return p ? ImVec2(p->x, p->y) : kAway;
    }

    void click(ImVec2 where) {
        frame(where);
        frame(where, true);
        frame(where);
        frame(where);
    }
    void click(std::string_view target) { click(at(target)); }

    // Ctrl+click turns a drag field into a text field with its text selected; the typing
    // ends with Enter.
    void type_into(std::string_view target, const char* text) {
        const ImVec2 where = at(target);
        frame(where);
        frame(where, true, true);
        frame(where);
        frame(where, false, false, text);
        frame(where, false, false, nullptr, true);
        rest();
    }

    // Presses at `from` and drags to the right by `dx` in `steps` frames, then lets go.
    void drag(ImVec2 from, float dx, int steps) {
        frame(from);
        frame(from, true);
        for (int i = 1; i <= steps; ++i) {
            frame(ImVec2(from.x + dx * static_cast<float>(i) / static_cast<float>(steps), from.y),
                  true);
        }
        frame(ImVec2(from.x + dx, from.y));
    }

    static inline const ImVec2 kAway{900.0f, 400.0f};
    static constexpr int kEnterKey = 13;
    App app_;
};

}  // namespace qb::testing
