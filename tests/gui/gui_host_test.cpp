// The GUI host in a real window on a virtual X server.
#include "app/ui/gui_host.h"
#include "app/ui/ui_text.h"
#include "gui/x11_probe.h"
#include "platform/windows.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace qb {
namespace {

using namespace std::chrono_literals;

// Draws a red probe window and, along the bottom, the toolbar's symbols.
void draw_probe() {
    // The probe's place is set anew in every frame and covers x 100 to 400 and y 100 to 300. The
    // theme test samples (250, 250) inside it and (250, 90) just above it, so moving or resizing
    // it means changing those points too.
    ImGui::SetNextWindowPos(ImVec2(100, 100));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    // The fill is fully opaque, so it reads back from the picture as exactly 200, 30, 40 under
    // either theme. The push has to come before Begin, which draws the background, and needs its
    // matching pop.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(200, 30, 40, 255));
    ImGui::Begin("probe", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::Text("Quirebind \xE2\x80\xA6 \xE2\x9C\x96 \xE2\x9A\xA0");
    ImGui::End();
    ImGui::PopStyleColor();

    // Starts right of the probe's edge at x 400, so it cannot cover the sampled red pixel.
    ImGui::SetNextWindowPos(ImVec2(450, 100));
    ImGui::Begin("Widgets", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    // Static because ImGui keeps no copy of a checkbox value; the caller's variable has to survive
    // from frame to frame.
    static bool check = true;
    ImGui::Checkbox("Double-sided", &check);
    ImGui::Selectable("Selected entry", true);
    ImGui::Selectable("Other entry", false);
    ImGui::Button("Print");
    ImGui::End();

    const char* symbols[] = {
        "\xF0\x9F\x96\xB6", "\xE2\x8F\xA9",     "\xF0\x9F\x92\xBE", "\xF0\x9F\x93\x84",
        "\xF0\x9F\x93\x82", "\xE2\x9A\x99",     "\xE2\x8F\xB4",     "\xE2\x8F\xB5",
        "\xF0\x9F\x97\x91", "\xE2\x9F\xB3",     "\xF0\x9F\x97\x8B", "\xE2\xAE\xAA",
        "\xE2\xAE\xAB",     "\xF0\x9F\x94\x8D", "\xF0\x9F\x94\x8E", "\xE2\x96\xA6",
        "\xE2\x9C\x8B",     "\xF0\x9F\x93\x9D", "\xE2\x9B\xB6"};
    // The background list lies behind all ImGui windows and needs no Begin and End around it.
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    float x = 40;
    for (const char* s : symbols) {
        draw_text(list, ImVec2(x, 700), Align::Center, Align::Center, s, 21.0f, ink);
        // The 19 symbols have their centres at x 40, 84 and so on up to 40 + 18 * 44 = 832, well
        // inside the 1280 px window.
        x += 44;
    }
    draw_text(list, ImVec2(640, 760), Align::Center, Align::Center,
              "No pages.\nOpen pictures or text files, or drop them here.", 16.0f, ink);
}

// Returns a pointer to the four RGBA bytes inside the screenshot, so it lives no longer than that
// buffer. The caller keeps x and y in range. In a picture 1280 wide, (250, 250) starts at byte
// (250 * 1280 + 250) * 4 = 1281000. The cast widens the product before it is multiplied.
const std::uint8_t* pixel(const WindowScreenshot& s, std::uint32_t x, std::uint32_t y) {
    return &s.rgba[(std::size_t{y} * s.width + x) * 4];
}

struct ThemeCase {
    ThemePreference preference;
    // Ends up in both the test's name and the PNG's file name, so it must be unique and use only
    // letters, digits and underscores.
    const char* name;
    Rgb background;
};

class HostTheme : public ::testing::TestWithParam<ThemeCase> {};

// The run is paced by frame numbers: frame 4 reads the window's X11 properties, frame 6 asks for a
// picture, and frame 7 receives it and closes. The results are copied to locals and checked after
// the host has returned.
TEST_P(HostTheme, DrawsTheWindowAndTakesItsPicture) {
    const ThemeCase& tc = GetParam();
    HostOptions options;
    // Both cases start light, so the dark case passes only if the preference set through the
    // context, before the first frame, takes effect.
    options.theme = ThemePreference::Light;
    options.icon_width = options.icon_height = 2;
    // Two by two pixels of four bytes each make the 16 bytes.
    options.icon_rgba.assign(16, 200);

    std::optional<WindowScreenshot> shot;
    std::optional<X11WindowInfo> info;
    std::vector<std::uint64_t> same_class;
    std::uint64_t id = 0;
    bool dark_in_frame = false;
    int frames = 0;
    const auto result = run_gui_host(options, [&](GuiContext& ctx) -> AppCallbacks {
        ctx.set_theme_preference(tc.preference);
        return {[&](GuiFrame& f) {
            ++frames;
            f.set_title("untitled - Quirebind");
            dark_in_frame = f.dark();
            draw_probe();
            if (frames == 4) {
                id = f.native_window();
                if (auto r = read_x11_window(id)) info = *r;
                if (auto r = find_x11_windows_by_class("Window Class")) same_class = *r;
            }
            if (frames == 6) f.request_screenshot();
            // Still empty in frame 6, where the request is made, so this branch first runs one
            // frame later.
            if (f.screenshot()) {
                shot = f.screenshot();
                f.request_close();
            }
            // A way out if no picture arrives: the run ends, and the check on the missing picture
            // fails instead of the test hanging.
            if (frames > 300) f.request_close();
            f.request_frame();
        }};
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(dark_in_frame, tc.preference == ThemePreference::Dark);

    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->title, "untitled - Quirebind");
    EXPECT_EQ(info->class_name, "Window Class");
    EXPECT_EQ(info->instance, "Quirebind");
    EXPECT_EQ(info->min_width, 820);
    EXPECT_EQ(info->min_height, 520);
    EXPECT_NE(std::ranges::find(same_class, id), same_class.end());

    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(frames, 7);  // the picture came with the frame after the one that asked
    ASSERT_EQ(shot->width, 1280u);
    ASSERT_EQ(shot->height, 820u);
    ASSERT_EQ(shot->rgba.size(), 1280u * 820u * 4u);
    // Starts at byte 3 and steps by 4, so it visits the alpha bytes only.
    for (std::size_t i = 3; i < shot->rgba.size(); i += 4) ASSERT_EQ(shot->rgba[i], 255) << i;

    // Top-down rows: the probe window is where it was placed, the free area has the panel fill.
    const std::uint8_t* red = pixel(*shot, 250, 250);
    // With rows stored bottom-up, row 250 would show row 819 - 250 = 569, which is below the
    // probe, and these three checks would fail.
    EXPECT_EQ(red[0], 200);
    EXPECT_EQ(red[1], 30);
    EXPECT_EQ(red[2], 40);
    for (auto [x, y] : {std::pair{5u, 5u}, std::pair{1270u, 810u}, std::pair{250u, 90u}}) {
        const std::uint8_t* bg = pixel(*shot, x, y);
        EXPECT_EQ(bg[0], tc.background.r) << x << "," << y;
        EXPECT_EQ(bg[1], tc.background.g) << x << "," << y;
        EXPECT_EQ(bg[2], tc.background.b) << x << "," << y;
    }
    const auto saved = save_png(std::string("gui_host_") + tc.name + ".png", *shot);
    EXPECT_TRUE(saved.has_value()) << saved.error();
}

INSTANTIATE_TEST_SUITE_P(
    Themes, HostTheme,
    ::testing::Values(ThemeCase{ThemePreference::Light, "light", {244, 245, 247}},
                      ThemeCase{ThemePreference::Dark, "dark", {37, 39, 43}}),
    [](const auto& test) { return std::string(test.param.name); });

// The ordinary window is the control case: it must hold the input focus and not be kept below,
// while the unobtrusive one must show the reverse of both.
TEST(Host, UnobtrusiveWindowIsNotActivatedAndStaysBelow) {
    for (bool unobtrusive : {false, true}) {
        HostOptions options;
        options.unobtrusive = unobtrusive;
        std::optional<X11WindowInfo> info;
        std::uint64_t id = 0, focus = 0;
        int frames = 0;
        const auto result = run_gui_host(options, [&](GuiContext&) -> AppCallbacks {
            return {[&](GuiFrame& f) {
                if (++frames == 4) {
                    id = f.native_window();
                    focus = x11_input_focus();
                    if (auto r = read_x11_window(id)) info = *r;
                    f.request_close();
                }
                f.request_frame();
            }};
        });
        ASSERT_TRUE(result.has_value()) << result.error();
        ASSERT_TRUE(info.has_value());
        const bool below =
            std::ranges::find(info->states, "_NET_WM_STATE_BELOW") != info->states.end();
        EXPECT_EQ(below, unobtrusive);
        EXPECT_EQ(focus == id, !unobtrusive) << "unobtrusive " << unobtrusive;
    }
}

TEST(Host, KeyTappedBetweenFramesCountsOnce) {
    HostOptions options;
    int frames = 0, with_ctrl = 0, without_ctrl = 0, down_at_frame = 0;
    const auto result = run_gui_host(options, [&](GuiContext&) -> AppCallbacks {
        return {[&](GuiFrame& f) {
            ++frames;
            // The two queries must split the taps. The Ctrl tap sent in frame 5 may count only
            // here and the plain tap of frame 10 only in the next query, so each total is 1.
            if (f.keys().pressed(GLFW_KEY_A, GLFW_MOD_CONTROL)) ++with_ctrl;
            if (f.keys().pressed(GLFW_KEY_A, 0, GLFW_MOD_CONTROL)) ++without_ctrl;
            if (ImGui::IsKeyDown(GLFW_KEY_A)) ++down_at_frame;
            if (frames == 5) x11_tap_key(f.native_window(), true);
            if (frames == 10) x11_tap_key(f.native_window(), false);
            // Leaves 20 frames after the last tap, in which a key counted twice would show up.
            if (frames == 30) f.request_close();
            f.request_frame();
        }};
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(with_ctrl, 1);
    EXPECT_EQ(without_ctrl, 1);
    // The toolkit's own state never saw the key down: the taps lay between two frames.
    EXPECT_EQ(down_at_frame, 0);
}

TEST(Host, SleepsWhenIdleAndWakesForWorkersAndTimers) {
    HostOptions options;
    // Atomic because the GUI thread and the two helper threads share these values.
    std::atomic<int> frames{0};
    std::atomic<int> frames_when_idle{-1};
    std::atomic<bool> poked{false};
    std::atomic<bool> give_up{false};
    std::optional<HostRedrawRequester> kept;
    std::thread worker, watchdog;
    double poke_time = -1, timer_frame_time = -1;
    int frames_before_timer = 0;

    const auto result = run_gui_host(options, [&](GuiContext& ctx) -> AppCallbacks {
        kept = ctx.redraw_requester();
        worker = std::thread([&, redraw = ctx.redraw_requester()] {
            std::this_thread::sleep_for(800ms);
            // Sampled before the wake-up, so the count covers only the frames drawn while nobody
            // asked for one.
            frames_when_idle = frames.load();
            // Set before the redraw request, so the frame that the request wakes already sees it.
            poked = true;
            redraw.request();
        });
        watchdog = std::thread([&, redraw = ctx.redraw_requester()] {
            std::this_thread::sleep_for(15s);
            give_up = true;
            redraw.request();
        });
        return {[&](GuiFrame& f) {
            ++frames;
            if (give_up) f.request_close();
            // Unlike the other tests' frames, these ask for no further frame; otherwise the host
            // could never go to sleep.
            if (!poked) return;
            if (poke_time < 0) {
                poke_time = f.time();
                // If the poke is seen at 0.9 s, the timer frame is due at 1.3 s and accepted from
                // 1.29 s on. The 0.01 s of slack allows for a timer that fires slightly early.
                f.request_frame_after(0.4);
            } else if (f.time() >= poke_time + 0.39) {
                timer_frame_time = f.time();
                f.request_close();
            } else {
                // Counts frames drawn while the timer is pending; more than a few would mean the
                // host spins instead of waiting.
                ++frames_before_timer;
            }
        }};
    });
    worker.join();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_FALSE(give_up.load());
    // Idle: a handful of frames after the window appeared, then sleep (a busy loop would
    // have drawn dozens in 800 ms).
    EXPECT_GE(frames_when_idle.load(), 1);
    EXPECT_LE(frames_when_idle.load(), 15);
    EXPECT_GE(poke_time, 0.0);
    EXPECT_GE(timer_frame_time, poke_time + 0.39);
    EXPECT_LE(frames_before_timer, 3);
    // A worker that asks after the window is gone changes nothing.
    kept->request();
    give_up = true;
    watchdog.detach();
}

TEST(Host, PointerHookDrivesTheToolkitWithoutTheRealMouse) {
    // The window is not activated, so the toolkit ignores the real pointer; the hook's
    // pointer still presses the button.
    HostOptions options;
    options.unobtrusive = true;
    int frames = 0, clicks = 0, click_frame = 0;
    const auto result = run_gui_host(options, [&](GuiContext&) -> AppCallbacks {
        return {[&](GuiFrame& f) {
                    ++frames;
                    ImGui::SetNextWindowPos(ImVec2(50, 50));
                    ImGui::Begin("hook", nullptr, ImGuiWindowFlags_NoDecoration);
                    // The button covers (100, 100) to (220, 140), so the hook's pointer at (160,
                    // 120) is on its centre.
                    ImGui::SetCursorScreenPos(ImVec2(100, 100));
                    if (ImGui::Button("Press me", ImVec2(120, 40))) {
                        ++clicks;
                        click_frame = frames;
                    }
                    ImGui::End();
                    // Runs on past the release in frame 9, so that a repeated click would be
                    // counted.
                    if (frames == 20) f.request_close();
                    f.request_frame();
                },
                [&](PointerInput& p) {
                    // frames counts the frames already run; this pointer is for the next one
                    const int next = frames + 1;
                    p.has_position = next >= 3;
                    p.x = 160;
                    p.y = 120;
                    // The pointer hovers from frame 3, is down in frames 6 to 8 and is up in frame
                    // 9. Hovering comes first because a button takes a press only while the
                    // pointer is over it.
                    p.primary_down = next >= 6 && next < 9;
                }};
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(click_frame, 9);  // a button reports the click when it is released
}

TEST(Host, FullScreenAndBack) {
    HostOptions options;
    std::vector<ImVec2> sizes;
    bool full_seen = false;
    int frames = 0;
    const auto result = run_gui_host(options, [&](GuiContext&) -> AppCallbacks {
        return {[&](GuiFrame& f) {
            ++frames;
            // Frame n is stored at index n - 1, so sizes[8] belongs to frame 9, six frames after
            // the switch was asked for, and sizes[19] to frame 20, ten after the way back. The
            // gaps give the window time to change size.
            sizes.push_back(ImGui::GetIO().DisplaySize);
            if (frames == 3) f.set_full_screen(true);
            if (frames == 10) {
                full_seen = f.full_screen();
                f.set_full_screen(false);
            }
            if (frames == 20) f.request_close();
            f.request_frame();
        }};
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_EQ(sizes.size(), 20u);
    EXPECT_TRUE(full_seen);
    EXPECT_EQ(sizes[1].x, 1280);
    EXPECT_EQ(sizes[1].y, 820);
    EXPECT_EQ(sizes[8].x, 1600);  // the whole virtual screen
    EXPECT_EQ(sizes[8].y, 1000);
    EXPECT_EQ(sizes[19].x, 1280);
    EXPECT_EQ(sizes[19].y, 820);
}

TEST(Host, WithoutADisplayReportsTheReason) {
    const char* display = std::getenv("DISPLAY");
    // Copied, because the pointer from getenv need not stay valid once the variable is removed.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    bool created = false;
    const auto result = run_gui_host(HostOptions{}, [&](GuiContext&) -> AppCallbacks {
        created = true;
        return {};
    });
    // Restored before the first assertion, since a failing ASSERT returns at once and would leave
    // later tests in this process without a display.
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
    ASSERT_FALSE(result.has_value());
    // The failure has to come before the setup callback, so no application state is built for a
    // window that cannot open.
    EXPECT_FALSE(created);
    EXPECT_NE(result.error().find("DISPLAY"), std::string::npos) << result.error();
}

}  // namespace
}  // namespace qb
