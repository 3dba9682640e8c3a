// The side panel in real windows: a layout picked through the Layout tab with scripted
// pointer input in a window of this process, and screenshot runs of the program itself in
// both themes, with a booklet and in inches.
#include "app/app.h"
#include "app/command_line.h"
#include "app/frame.h"
#include "app/panels/layout_tab.h"
#include "app/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "fixtures/cups_server.h"
#include "fixtures/private_env.h"
#include "fixtures/run_program.h"
#include "gui/screenshot_run.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The window asks the desktop's settings tool for its colours: this whole test program runs in
// surroundings of its own.
[[maybe_unused]] const auto* const kPrivateEnv =
    ::testing::AddGlobalTestEnvironment(new qb::testing::PrivateProcessEnv);

fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() /
                         ("qb-side-panel-window-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "appdata" / "Quirebind");
    std::ofstream(dir / "appdata" / "Quirebind" / "appearance.txt") << "light";
    return dir;
}

// Pointer script: rest away from the panel, then press and release on the tile.
struct TileClick {
    LayoutMode tile;
    int frame = 0;
    int press_frame = 20;

    void operator()(PointerInput& pointer) {
        ++frame;
        const std::optional<ScreenPoint> at = layout_tile_centre(tile);
        pointer.has_position = true;
        if (!at || frame < press_frame) {
            pointer.x = 900;
            pointer.y = 400;
            pointer.primary_down = false;
            return;
        }
        pointer.x = at->x;
        pointer.y = at->y;
        pointer.primary_down = frame == press_frame + 1;
    }
};

TEST(SidePanelWindow, PickingFourUpInTheTabPutsFourPagesOnEachSide) {
    const fs::path dir = fresh_dir("pick");
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
    unsetenv("QUIREBIND_INBOX");
    StartOptions options;
    options.presets = {"idletest"};
    std::shared_ptr<App> state;
    std::size_t sides_before = 0;
    std::uint64_t generation_before = 0;
    int frames = 0;
    const auto result = run_gui_host(window_options(options), [&](GuiContext& ctx) {
        state = std::make_shared<App>(app_new(&ctx, options));
        layout_rebuild(*state);
        sides_before = state->sides.size();
        generation_before = state->generation;
        auto pointer = std::make_shared<TileClick>(TileClick{LayoutMode::FourUp});
        return AppCallbacks{[&, app = state](GuiFrame& f) {
                                app_update(*app, f);
                                if (++frames == 60) f.request_close();
                                f.request_frame();
                            },
                            [pointer](PointerInput& p) { (*pointer)(p); }};
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_GT(sides_before, 1u);
    EXPECT_EQ(state->settings.layout, LayoutMode::FourUp);
    EXPECT_TRUE(state->settings.use_margins);
    EXPECT_EQ(state->generation, generation_before + 1);
    EXPECT_TRUE(state->dirty);
    // The preview's sides were rebuilt in the frames after the click.
    EXPECT_LT(state->sides.size(), sides_before);
    std::size_t placed = 0;
    for (const SheetSide& side : state->sides) {
        EXPECT_EQ(side.cells.size(), 4u);
        for (const SideCell& c : side.cells) placed += c.page_id.has_value();
    }
    EXPECT_EQ(placed, sides_before);  // one page a side before
    EXPECT_EQ(state->sides.size(), (sides_before + 3) / 4);
    fs::remove_all(dir);
}

// The printer row's "…" button opens the chosen printer's settings dialog; once it is closed,
// the button opens it again.
TEST(SidePanelWindow, PrinterSettingsButtonOpensTheDialog) {
    auto server = test::CupsServer::start({"Office"});
    ASSERT_TRUE(server) << server.error();
    setenv("APPDATA", ((*server)->home() / "appdata").c_str(), 1);
    unsetenv("QUIREBIND_INBOX");
    StartOptions options;
    options.presets = {"idletest"};
    std::shared_ptr<App> app;
    int frames = 0;
    int press_at = 20;       // the frame the pointer goes down, on the button or on Cancel
    bool on_cancel = false;  // the press goes to the dialog's Cancel button
    int dialogs = 0;         // dialogs that came up
    int closed = 0;          // dialogs closed with the flag cleared
    bool open_before = false;
    std::uint64_t generation = 0;
    const auto result = run_gui_host(window_options(options), [&](GuiContext& ctx) -> AppCallbacks {
        app = std::make_shared<App>(app_new(&ctx, options));
        generation = app->generation;
        return {[&](GuiFrame& f) {
                    app_update(*app, f);
                    ++frames;
                    const bool showing = app->printer_dialog.request.has_value();
                    if (showing && !on_cancel) {
                        ++dialogs;
                        EXPECT_TRUE(app->printer_dialog_open);
                        EXPECT_EQ(app->printer_dialog.request->printer, "Office");
                        on_cancel = true;
                        press_at = frames + 10;  // once it has settled
                    }
                    if (on_cancel && open_before && !app->printer_dialog_open) {
                        ++closed;
                        on_cancel = false;
                        press_at = frames + 10;
                    }
                    open_before = app->printer_dialog_open;
                    if (closed == 2 || frames > 3000) f.request_close();
                    f.request_frame();
                },
                [&](PointerInput& p) {
                    p = PointerInput{true, 900, 400, false};
                    const std::optional<ScreenPoint> button = printer_settings_button_centre();
                    if (on_cancel) {
                        p.x = app->printer_dialog.cancel_x;
                        p.y = app->printer_dialog.cancel_y;
                    } else if (button && frames >= press_at) {
                        p.x = button->x;
                        p.y = button->y;
                    }
                    p.primary_down = frames == press_at + 1 || frames == press_at + 2;
                }};
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(app->settings.printer, "Office");
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(closed, 2);
    EXPECT_FALSE(app->printer_dialog_open);
    EXPECT_EQ(app->generation, generation) << "opening the dialog is no edit";
    app.reset();
    unsetenv("APPDATA");
}

using Picture = qb::testing::ScreenshotPicture;

class SidePanelProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        env_ = qb::testing::PrivateEnv(dir_).env();
        env_.unset.insert(env_.unset.end(), {"QUIREBIND_INBOX", "GTK_THEME"});
    }
    void TearDown() override { fs::remove_all(dir_); }

    Picture shot(const std::string& name, const std::string& presets) {
        return qb::testing::screenshot_run(QB_PROGRAM, dir_ / (name + ".png"), presets, env_);
    }

    fs::path dir_;
    qb::testing::ProgramEnv env_;
};

// The selected tile's fill, in the light and the dark theme, and the miniature pages' cells.
constexpr Rgb kTileLight{255, 222, 190};
constexpr Rgb kTileDark{110, 62, 20};
constexpr Rgb kCell{214, 226, 244};

TEST_F(SidePanelProgram, LightAndDarkTabs) {
    const Picture light = shot("layout-light", "");
    EXPECT_GT(light.count(244, 245, 247, 0, 260), 20000);  // the panel's fill
    // The "1 up" tile, the first one, is selected.
    EXPECT_GT(light.count(kTileLight, 0, 60), 300);
    EXPECT_EQ(light.count(kTileLight, 60, 300), 0);
    EXPECT_GT(light.count(kCell, 0, 300), 500);

    const Picture dark = shot("layout-dark", "dark");
    EXPECT_GT(dark.count(37, 39, 43, 0, 260), 20000);
    EXPECT_GT(dark.count(kTileDark, 0, 60), 300);
    EXPECT_EQ(dark.count(kTileLight, 0, 300), 0);
}

TEST_F(SidePanelProgram, BookletAndInches) {
    // The booklet's tile is the fifth, the last of the row.
    const Picture booklet = shot("layout-booklet", "booklet");
    EXPECT_EQ(booklet.count(kTileLight, 0, 200), 0);
    EXPECT_GT(booklet.count(kTileLight, 200, 300), 300);

    const Picture cm = shot("layout-cm", "2up,gutter");
    const Picture inches = shot("layout-inches", "2up,gutter,inches");
    // Same settings but the unit: the panels differ, the previews do not.
    EXPECT_EQ(cm.p.width, inches.p.width);
    int differing_panel = 0;
    for (std::uint32_t y = 0; y < cm.p.height; ++y) {
        for (std::uint32_t x = 0; x < 300; ++x) {
            const std::size_t i = (std::size_t{y} * cm.p.width + x) * 4;
            differing_panel += cm.p.rgba[i] != inches.p.rgba[i];
        }
    }
    EXPECT_GT(differing_panel, 20);
}

}  // namespace
}  // namespace qb
