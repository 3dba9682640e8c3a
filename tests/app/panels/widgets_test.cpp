// The side panel's shared controls in a toolkit context without a window, driven by scripted
// pointer and keyboard input: drag fields keep what the user edits inside their range and
// leave untouched values alone, and names from outside are shown whole with identities of
// their own.
#include "app/panels/widgets.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "app/panels/layout_tab.h"
#include "fixtures/headless_ui.h"

namespace qb {
namespace {

class Widgets : public testing::HeadlessUi {
  protected:
    // One frame with the pointer at `at`, drawing `contents` in a window at the top left.
    void frame(const std::function<void()>& contents, ImVec2 at, bool down = false,
               bool ctrl = false, const char* typed = nullptr) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = down;
        io.KeyCtrl = ctrl;
        io.KeyMods = ctrl ? ImGuiKeyModFlags_Ctrl : ImGuiKeyModFlags_None;
        next_frame();
        // Typed characters wait for this frame's widgets (the end of a frame drops them).
        if (typed) io.AddInputCharactersUTF8(typed);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 400));
        ImGui::Begin("Test", nullptr, ImGuiWindowFlags_NoDecoration);
        contents();
        ImGui::End();
    }

    // Where the first control of the window starts, and its middle for a field `width` wide.
    static ImVec2 field_centre(float width) {
        const ImGuiStyle& style = ImGui::GetStyle();
        return ImVec2(style.WindowPadding.x + width * 0.5f,
                      style.WindowPadding.y + ImGui::GetFrameHeight() * 0.5f);
    }
};

TEST_F(Widgets, TypedWholeNumbersEndInsideTheRange) {
    struct Case {
        const char* typed;
        std::uint32_t expected;
    };
    for (const Case& c : {Case{"5000", 999}, Case{"0", 1}, Case{"-3", 1}, Case{"42", 42}}) {
        std::uint32_t copies = 7;
        bool changed = false;
        const auto draw = [&] { changed |= drag_whole("##copies", 80.0f, copies, 0.25f, 1, 999); };
        const ImVec2 at = field_centre(80.0f);
        const ImVec2 away(300, 300);
        frame(draw, away);
        // Ctrl+click turns the field into a text field with its text selected.
        frame(draw, at, true, true);
        frame(draw, at, false, false);
        frame(draw, at, false, false, c.typed);
        frame(draw, at);
        // A click elsewhere ends the typing.
        frame(draw, away, true);
        frame(draw, away);
        EXPECT_EQ(copies, c.expected) << c.typed;
        EXPECT_TRUE(changed) << c.typed;
    }
}

TEST_F(Widgets, UntouchedValuesOutsideTheRangeStay) {
    std::uint32_t copies = 5000;
    std::uint32_t lightness = 100;
    float gutter = 2.5f;
    bool changed = false;
    const auto draw = [&] {
        changed |= drag_whole("##copies", 80.0f, copies, 0.25f, 1, 999);
        changed |= slider_whole("##lightness", 80.0f, lightness, 0, 90, "%u%%");
        changed |= drag_decimal("##gutter", 80.0f, gutter, 0.01f, 0.0f, 2.0f, "%.3f");
    };
    for (int i = 0; i < 20; ++i) frame(draw, ImVec2(40.0f, 10.0f + static_cast<float>(i) * 3));
    EXPECT_EQ(copies, 5000u);
    EXPECT_EQ(lightness, 100u);
    EXPECT_EQ(gutter, 2.5f);
    EXPECT_FALSE(changed);
}

TEST_F(Widgets, GutterDragsStayInTheInchRange) {
    struct Case {
        const char* name;
        bool metric;
        float start;
        float dx;  // pixels dragged
        float low, high;
    };
    const Case cases[] = {
        {"cm, far right", true, 0.394f, 400.0f, 2.0f, 2.0f},
        {"in, far right", false, 0.394f, 400.0f, 2.0f, 2.0f},
        {"cm, far left", true, 0.394f, -400.0f, 0.0f, 0.0f},
        {"cm, from the top down", true, 2.0f, -20.0f, 1.0f, 1.99f},
        {"cm, a little", true, 0.394f, 10.0f, 0.45f, 0.7f},
    };
    for (const Case& c : cases) {
        float gutter_in = c.start;
        bool metric = c.metric;
        const auto draw = [&] { gutter_value_row(gutter_in, metric); };
        const ImVec2 at(ImGui::GetStyle().WindowPadding.x + 20.0f,
                        ImGui::GetStyle().WindowPadding.y + ImGui::GetFrameHeight() * 0.5f);
        frame(draw, at);
        frame(draw, at, true);
        // In small steps, as a hand drags.
        for (int i = 1; i <= 20; ++i) {
            frame(draw, ImVec2(at.x + c.dx * static_cast<float>(i) / 20.0f, at.y), true);
        }
        frame(draw, ImVec2(at.x + c.dx, at.y));
        EXPECT_GE(gutter_in, c.low) << c.name;
        EXPECT_LE(gutter_in, c.high) << c.name;
        EXPECT_EQ(metric, c.metric) << c.name;
    }
}

TEST_F(Widgets, CentimetresShowEveryInchValueUnchanged) {
    for (float start : {0.0f, 0.394f, 1.0f, 1.9685f, 2.0f}) {
        float gutter_in = start;
        bool metric = true;
        for (int i = 0; i < 10; ++i) {
            frame([&] { gutter_value_row(gutter_in, metric); },
                  ImVec2(30.0f + static_cast<float>(i), 15.0f));
        }
        EXPECT_EQ(std::bit_cast<std::uint32_t>(gutter_in), std::bit_cast<std::uint32_t>(start))
            << start;
    }
}

TEST_F(Widgets, SelectableShowsTheWholeTextWithItsOwnIdentity) {
    const std::vector<std::string> names = {"Office##1", "Office", "###x", "%s %n"};
    std::vector<ImVec2> tops(names.size());
    std::vector<float> text_widths(names.size());
    std::vector<int> clicks(names.size(), 0);
    const auto draw = [&] {
        for (std::size_t i = 0; i < names.size(); ++i) {
            tops[i] = ImGui::GetCursorScreenPos();
            if (plain_selectable(names[i], false, static_cast<int>(i))) ++clicks[i];
            text_widths[i] = ImGui::GetItemRectSize().x;
        }
    };
    frame(draw, ImVec2(-10, -10));
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The text item is as wide as the whole name, "##" and all.
        EXPECT_FLOAT_EQ(text_widths[i], ImGui::CalcTextSize(names[i].c_str(), nullptr, false).x)
            << names[i];
    }
    // Each entry answers its own click only.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const ImVec2 at(tops[i].x + 5.0f, tops[i].y + ImGui::GetTextLineHeight() * 0.5f);
        frame(draw, at, true);
        frame(draw, at);
    }
    EXPECT_EQ(clicks, (std::vector<int>{1, 1, 1, 1}));
}

TEST_F(Widgets, ComboStoresTheClickedEntry) {
    const std::vector<std::string_view> entries = {"Lab##1", "Lab", "Create PDF file"};
    std::optional<std::size_t> current = 1;
    std::vector<std::size_t> picked;
    const auto draw = [&] {
        if (auto p = choice_combo("printer", 150.0f, "Lab", entries, current)) picked.push_back(*p);
    };
    const ImVec2 box = field_centre(150.0f);
    frame(draw, box);
    frame(draw, box, true);
    frame(draw, box);
    frame(draw, box);
    // The open list is the focused window; its entries follow each other from its top.
    ImGuiWindow* list = ImGui::GetCurrentContext()->NavWindow;
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->Flags & ImGuiWindowFlags_Popup);
    const float step = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
    const auto entry = [&](int i) {
        return ImVec2(list->Pos.x + 20.0f, list->DC.CursorStartPos.y +
                                               step * static_cast<float>(i) +
                                               ImGui::GetTextLineHeight() * 0.5f);
    };
    // Clicking the current entry changes nothing.
    frame(draw, entry(1), true);
    frame(draw, entry(1));
    EXPECT_TRUE(picked.empty());
    // Open again, and take the first entry: the one whose name holds "##".
    frame(draw, box, true);
    frame(draw, box);
    frame(draw, box);
    list = ImGui::GetCurrentContext()->NavWindow;
    ASSERT_TRUE(list && (list->Flags & ImGuiWindowFlags_Popup));
    frame(draw, entry(0), true);
    frame(draw, entry(0));
    EXPECT_EQ(picked, (std::vector<std::size_t>{0}));
}

}  // namespace
}  // namespace qb
