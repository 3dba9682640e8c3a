// The frame function in a real window of this process, driven through the pointer hook.
#include "app/app.h"
#include "app/command_line.h"
#include "app/frame.h"
#include "app/presets.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace qb {
namespace {

namespace fs = std::filesystem;

// Drags the pointer from `from_x` to `to_x` at y 400 over frames [start, start + 40).
void drag_script(PointerInput& p, int frame, int start, float from_x, float to_x) {
    const int s = frame - start;
    if (s < 0 || s >= 40) return;
    p.has_position = true;
    p.y = 400;
    if (s < 5) {
        p.x = from_x;
        p.primary_down = false;
    } else if (s < 30) {
        p.x = from_x + (to_x - from_x) * static_cast<float>(s - 5) / 24.0f;
        p.primary_down = true;
    } else if (s < 34) {
        p.x = to_x;
        p.primary_down = true;
    } else {
        p.x = to_x;
        p.primary_down = false;
    }
}

TEST(AppFrame, SidePanelWidthFollowsItsEdgeBetween260And440) {
    const fs::path appdata = fs::temp_directory_path() / "qb-app-frame-test";
    fs::create_directories(appdata);
    setenv("APPDATA", appdata.c_str(), 1);

    StartOptions options;
    options.presets = {"idletest"};
    int frame = 0;
    float width_at_start = 0, widest = 0, narrowest = 0, width_at_end = 0;
    float edge = 0;  // the panel's right edge when the current drag began
    const auto result = run_gui_host(window_options(options), [&](GuiContext& ctx) -> AppCallbacks {
        auto app = std::make_shared<App>(app_new(&ctx, options));
        return {[&, app](GuiFrame& f) {
                    app_update(*app, f);
                    ImGui::Begin("SidePanel");
                    const float w = ImGui::GetWindowWidth();
                    ImGui::End();
                    if (frame == 61 || frame == 111) edge = w;
                    if (frame == 8) width_at_start = w;
                    if (frame == 60) widest = w;
                    if (frame == 110) narrowest = w;
                    if (frame == 160) width_at_end = w;
                    if (++frame == 170) f.request_close();
                    f.request_frame();
                },
                [&](PointerInput& p) {
                    p.has_position = true;
                    p.x = 800;
                    p.y = 400;
                    p.primary_down = false;
                    // Grab the edge a pixel inside the panel each time.
                    drag_script(p, frame, 10, 298, 900);
                    drag_script(p, frame, 62, edge - 2, 20);
                    drag_script(p, frame, 112, edge - 2, edge + 48);
                }};
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(width_at_start, kSidePanelDefaultWidth);
    EXPECT_EQ(widest, kSidePanelMaxWidth);
    EXPECT_EQ(narrowest, kSidePanelMinWidth);
    EXPECT_EQ(width_at_end, kSidePanelMinWidth + 50);
    fs::remove_all(appdata);
}

TEST(AppFrame, ScreenshotRunSwitchesToBookletAtFrame30ThenSavesAndCloses) {
    const fs::path dir = fs::temp_directory_path() / "qb-app-frame-booklet";
    fs::remove_all(dir);
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
    unsetenv("QUIREBIND_INBOX");

    StartOptions options;
    options.presets = {"switchbooklet", "2up"};
    options.screenshot_path = dir / "shots" / "booklet.png";
    std::shared_ptr<App> state;
    int frames = 0;
    LayoutMode at_30 = LayoutMode::OneUp, at_31 = LayoutMode::OneUp;
    std::uint64_t generation_30 = 0, generation_31 = 0;
    const auto result = run_gui_host(window_options(options), [&](GuiContext& ctx) -> AppCallbacks {
        state = std::make_shared<App>(app_new(&ctx, options));
        return {[&](GuiFrame& f) {
            app_update(*state, f);
            ++frames;
            if (state->frame_count == 30) {
                at_30 = state->settings.layout;
                generation_30 = state->generation;
            }
            if (state->frame_count == 31) {
                at_31 = state->settings.layout;
                generation_31 = state->generation;
            }
            if (frames > 2000) f.request_close();  // the test's own guard
        }};
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(at_30, LayoutMode::TwoUp);
    EXPECT_EQ(at_31, LayoutMode::Booklet);
    EXPECT_EQ(generation_31, generation_30 + 1);
    EXPECT_TRUE(state->settings.use_margins);
    EXPECT_TRUE(state->screenshot_requested);
    EXPECT_EQ(frames, 121);  // asked for at 120, saved and closed when it came
    EXPECT_TRUE(fs::exists(*options.screenshot_path));
    EXPECT_EQ(state->last_title, "*untitled - Quirebind");
    state.reset();
    switch_booklet = false;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qb
