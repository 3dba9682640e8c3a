// The sheet preview in real windows: the scripted page drag of the "dndtest" preset in this
// process (its state is read afterwards), and screenshot runs of the program itself.
#include "app/app.h"
#include "app/command_line.h"
#include "app/drag_test_input.h"
#include "app/frame.h"
#include "app/preview/preview.h"
#include "app/self_test.h"
#include "app/startup.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "fixtures/private_env.h"
#include "fixtures/run_program.h"
#include "gui/screenshot_picture.h"
#include "platform/codecs.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

// The window asks the desktop's settings tool for its colours: this whole test program runs in
// surroundings of its own.
[[maybe_unused]] const auto* const kPrivateEnv =
    ::testing::AddGlobalTestEnvironment(new qb::testing::PrivateProcessEnv);
using namespace std::chrono_literals;

std::vector<std::uint64_t> page_order(const JobList& list) {
    std::vector<std::uint64_t> ids;
    for (const Job& j : list.jobs)
        for (const Page& p : j.pages) ids.push_back(p.id);
    return ids;
}

fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() /
                         ("qb-preview-window-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "appdata" / "Quirebind");
    std::ofstream(dir / "appdata" / "Quirebind" / "appearance.txt") << "light";
    return dir;
}

// The drag test runs once per process (its step counter is process-wide): this is the only
// test of this executable that runs it.
TEST(PreviewWindow, ScriptedDragPutsTheFirstPageBehindTheLastPageOfTheSecondSide) {
    const fs::path dir = fresh_dir("dndtest");
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
    unsetenv("QUIREBIND_INBOX");

    StartOptions options;
    options.presets = {"thumbs", "dndtest"};
    options.screenshot_path = dir / "out.png";
    std::shared_ptr<App> state;
    std::uint64_t moved = 0, target = 0;
    std::vector<std::uint64_t> before;
    const auto result = run_gui_host(window_options(options), [&](GuiContext& ctx) {
        state = std::make_shared<App>(app_new(&ctx, options));
        layout_rebuild(*state);
        before = page_order(state->job_list);
        if (state->sides.size() >= 2) {
            for (const SideCell& c : state->sides[0].cells) {
                if (c.page_id) {
                    moved = *c.page_id;
                    break;
                }
            }
            for (const SideCell& c : state->sides[1].cells) {
                if (c.page_id) target = *c.page_id;
            }
        }
        return AppCallbacks{[app = state](GuiFrame& f) { app_update(*app, f); },
                            TestInputHook(state)};
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_NE(moved, 0u);
    ASSERT_NE(target, 0u);
    EXPECT_TRUE(drag_test_done.load());
    EXPECT_TRUE(fs::exists(dir / "out.png"));

    // The order before, with the first page taken out and put right after the target.
    std::vector<std::uint64_t> expected = before;
    std::erase(expected, moved);
    expected.insert(std::find(expected.begin(), expected.end(), target) + 1, moved);
    EXPECT_EQ(page_order(state->job_list), expected);
    EXPECT_EQ(state->selected_page, moved);
    EXPECT_EQ(state->status, "Page moved");
    EXPECT_EQ(state->undo_stack.size(), 1u);
    fs::remove_all(dir);
}

// preview_ui in a toolkit window of exactly 500 x 400 px.
TEST(PreviewWindow, ZoomPercentOfTheFittedSideAndOfNoSides) {
    const fs::path dir = fresh_dir("zoom");
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
    StartOptions options;
    options.presets = {"idletest"};
    std::vector<float> percents;
    int frame = 0;
    const auto result = run_gui_host(window_options(options), [&](GuiContext& ctx) {
        auto app = std::make_shared<App>(app_new(&ctx, options));
        app->settings.paper = PaperSize::Letter;
        app->settings.layout = LayoutMode::OneUp;
        bump(*app);
        return AppCallbacks{[&, app](GuiFrame& f) {
            ImGui::SetNextWindowPos(ImVec2(10, 10));
            ImGui::SetNextWindowSize(ImVec2(500, 400));
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
            ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
            ImGui::Begin("Area", nullptr,
                         ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoDecoration);
            ImGui::PopStyleVar(2);
            if (frame == 5) app->zoom = ZoomMode::at_percent(250);
            if (frame == 10) {
                app->job_list.jobs.clear();
                bump(*app);
            }
            percents.push_back(preview_ui(*app, f));
            ImGui::End();
            if (++frame == 15) f.request_close();
            f.request_frame();
        }};
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_EQ(percents.size(), 15u);
    EXPECT_FLOAT_EQ(percents[2], 32.007576f);  // min(452 / 612, 338 / 792)
    EXPECT_FLOAT_EQ(percents[7], 250.0f);
    EXPECT_FLOAT_EQ(percents[12], 100.0f);  // no sides
    fs::remove_all(dir);
}

using Picture = qb::testing::ScreenshotPicture;
using qb::testing::load_screenshot;

class PreviewProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        env_ = qb::testing::PrivateEnv(dir_).env();
        env_.unset.insert(env_.unset.end(), {"QUIREBIND_INBOX", "GTK_THEME"});
    }
    void TearDown() override { fs::remove_all(dir_); }

    qb::testing::ProgramRun run(const std::vector<std::string>& args) {
        return qb::testing::run_program(QB_PROGRAM, args, env_, 150s);
    }

    fs::path dir_;
    qb::testing::ProgramEnv env_;
};

TEST_F(PreviewProgram, ThumbnailsDragTestEndsByItself) {
    const fs::path shot = dir_ / "thumbs.png";
    const auto r = run({"--preset", "thumbs,dndtest", "--screenshot", shot.string()});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(fs::exists(shot));
    const Picture pic = load_screenshot(shot);
    // The current side's frame in the accent colour.
    EXPECT_GT(pic.count(232, 128, 30, 300), 100);
}

TEST_F(PreviewProgram, SelectedNoteIsOutlined) {
    // Two pages a side, so that the selected second page is on the side shown.
    const fs::path plain = dir_ / "plain.png";
    const fs::path shot = dir_ / "select.png";
    ASSERT_EQ(run({"--preset", "2up,select", "--screenshot", plain.string()}).exit_code, 0);
    const auto r = run({"--preset", "2up,select,notes", "--screenshot", shot.string()});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The selection blue, right of the side panel: the selected page's outline, and with the
    // notes the selected note's outline and its four 6 x 6 handles as well.
    const int without_note = load_screenshot(plain).count(40, 110, 220, 300);
    const int with_note = load_screenshot(shot).count(40, 110, 220, 300);
    EXPECT_GT(without_note, 1000);
    EXPECT_GT(with_note, without_note + 4 * 30) << without_note << " " << with_note;
}

}  // namespace
}  // namespace qb
