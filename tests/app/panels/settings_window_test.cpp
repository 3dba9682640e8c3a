// The Settings and About windows drawn in a toolkit context without a window, with scripted
// pointer input: drawing changes nothing, the units and sub-booklet rows report their
// changes, and the sub-booklet drag stops at 1 and 50 sheets.
#include "app/panels/settings_window.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "app/panels/about_window.h"
#include "fixtures/headless_ui.h"

namespace qb {
namespace {

class SettingsWindow : public testing::HeadlessUi {
  protected:
    // One frame with the pointer at `at`, drawing `contents` in a window at the top left.
    void frame(const std::function<void()>& contents, ImVec2 at, bool down = false,
               const char* typed = nullptr) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = down;
        next_frame();
        // Typed characters wait for this frame's widgets (the end of a frame drops them).
        if (typed) io.AddInputCharactersUTF8(typed);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(700, 700));
        ImGui::Begin("Test", nullptr, ImGuiWindowFlags_NoDecoration);
        contents();
        ImGui::End();
    }
    void click(const std::function<void()>& contents, ImVec2 at) {
        frame(contents, at);
        frame(contents, at, true);
        frame(contents, at);
    }
    // The middle of the row's first frame after `label` (drawn first at the window's top).
    static ImVec2 after_label(const char* label, float dx) {
        const ImGuiStyle& style = ImGui::GetStyle();
        return ImVec2(
            style.WindowPadding.x + ImGui::CalcTextSize(label).x + style.ItemSpacing.x + dx,
            style.WindowPadding.y + ImGui::GetFrameHeight() * 0.5f);
    }
};

TEST_F(SettingsWindow, SubBookletDragStopsAtOneAndFifty) {
    struct Case {
        const char* name;
        std::uint32_t start;
        float dx;
        std::uint32_t low, high;
    };
    const Case cases[] = {
        {"towards 0", 4, -400.0f, 1, 1},
        {"towards 60", 40, 400.0f, 50, 50},
        // 0.25 a pixel, less the toolkit's few pixels before a drag starts.
        {"a little", 4, 40.0f, 12, 14},
    };
    for (const Case& c : cases) {
        std::uint32_t sheets = c.start;
        bool changed = false;
        const auto draw = [&] { changed |= sub_booklet_default_row(sheets); };
        const ImVec2 at = after_label("Booklets: divide into sub-booklets of", 20.0f);
        frame(draw, at);
        frame(draw, at, true);
        for (int i = 1; i <= 20; ++i) {
            frame(draw, ImVec2(at.x + c.dx * static_cast<float>(i) / 20.0f, at.y), true);
        }
        frame(draw, ImVec2(at.x + c.dx, at.y));
        EXPECT_GE(sheets, c.low) << c.name;
        EXPECT_LE(sheets, c.high) << c.name;
        EXPECT_TRUE(changed) << c.name;
    }
}

TEST_F(SettingsWindow, UnitsReportOnlyAChange) {
    bool metric = false;
    int changes = 0;
    const auto draw = [&] { changes += units_choice(metric) ? 1 : 0; };
    // The radio buttons follow the label: "inches" first, then "centimeters".
    const float radio = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x;
    const ImVec2 inches = after_label("Units", radio * 0.5f);
    const ImVec2 cm = after_label(
        "Units", radio + ImGui::CalcTextSize("inches").x + ImGui::GetStyle().ItemSpacing.x + 4.0f);
    click(draw, inches);
    EXPECT_FALSE(metric);
    EXPECT_EQ(changes, 0);
    click(draw, cm);
    EXPECT_TRUE(metric);
    EXPECT_EQ(changes, 1);
    click(draw, inches);
    EXPECT_FALSE(metric);
    EXPECT_EQ(changes, 2);
}

TEST_F(SettingsWindow, PrinterSectionHasTwoForms) {
    for (bool installed : {false, true}) {
        App app;
        app.own_printer_installed = installed;
        bool settings_changed = false;
        // The controls under the pointer, found by sweeping it over the window.
        std::set<ImGuiID> hovered;
        ImGuiID install = 0, make_default = 0, remove = 0, refresh = 0;
        for (float y = 2; y < 700; y += 6) {
            for (float x = 2; x < 700; x += 24) {
                frame(
                    [&] {
                        settings_window(app, nullptr, settings_changed);
                        install = ImGui::GetID("Install printer\u2026");
                        make_default = ImGui::GetID("Make it the default printer");
                        remove = ImGui::GetID("Remove printer");
                        refresh = ImGui::GetID("Refresh (F5)");
                    },
                    ImVec2(x, y));
                hovered.insert(ImGui::GetCurrentContext()->HoveredIdPreviousFrame);
            }
        }
        EXPECT_EQ(hovered.contains(install), !installed) << installed;
        EXPECT_EQ(hovered.contains(make_default), installed) << installed;
        EXPECT_EQ(hovered.contains(remove), installed) << installed;
        EXPECT_TRUE(hovered.contains(refresh)) << installed;
    }
}

TEST_F(SettingsWindow, UpdateLocationTakesLongTypedText) {
    App app;
    app.update_location = "ab";
    bool settings_changed = false;
    ImGuiID field = 0;
    const auto draw = [&] {
        settings_window(app, nullptr, settings_changed);
        field = ImGui::GetID("##update-location");
    };
    // Where the field is: the first point under which the toolkit finds it.
    std::optional<ImVec2> at;
    for (float y = 2; y < 700 && !at; y += 6) {
        for (float x = 2; x < 700 && !at; x += 12) {
            frame(draw, ImVec2(x, y));
            if (ImGui::GetCurrentContext()->HoveredIdPreviousFrame == field) at = ImVec2(x, y);
        }
    }
    ASSERT_TRUE(at);
    frame(draw, *at, true);
    frame(draw, *at);
    // Far more than the field held: its text grows as it is typed.
    std::string typed;
    for (int i = 0; i < 300; ++i) typed += static_cast<char>('a' + i % 26);
    frame(draw, *at, false, "\\srv\\");
    frame(draw, *at, false, typed.c_str());
    frame(draw, *at);
    EXPECT_TRUE(app.update_location.starts_with("ab") || app.update_location.ends_with("ab"))
        << app.update_location;
    EXPECT_NE(app.update_location.find("\\srv\\" + typed), std::string::npos)
        << app.update_location;
    EXPECT_EQ(app.update_location.size(), 2 + 5 + typed.size());
    EXPECT_FALSE(settings_changed);
}

TEST_F(SettingsWindow, DrawingChangesNothing) {
    for (bool installed : {false, true}) {
        App app;
        app.own_printer_installed = installed;
        app.settings.sub_booklet_sheets = 60;  // outside the range: shown, left alone
        app.update_location = "https://example.org/updates/";
        const LayoutSettings before = app.settings;
        bool settings_changed = false;
        const auto draw = [&] {
            settings_window(app, nullptr, settings_changed);
            about_window(app);
        };
        for (int i = 0; i < 40; ++i) {
            frame(draw, ImVec2(static_cast<float>(i * 17 % 700), static_cast<float>(i * 23 % 700)));
        }
        EXPECT_FALSE(settings_changed) << installed;
        EXPECT_TRUE(app.settings == before) << installed;
        EXPECT_EQ(app.theme, ThemeChoice::FromSystem) << installed;
        EXPECT_EQ(app.status, "Ready") << installed;
        EXPECT_EQ(app.update_location, "https://example.org/updates/") << installed;
        EXPECT_FALSE(app.show_about) << installed;
    }
}

}  // namespace
}  // namespace qb
