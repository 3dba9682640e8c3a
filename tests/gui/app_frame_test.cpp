// The frame function in a real window of this process, driven through the pointer hook.
#include "app/app.h"
#include "app/command_line.h"
#include "app/frame.h"
#include "app/panels/toolbar.h"
#include "app/self_test.h"
#include "app/startup.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/commands_fixture.h"
#include "gui/toolbar_layout.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

// Drags the pointer from `from_x` to `to_x` at y 400 over frames [start, start + 40).
void drag_script(PointerInput& p, int frame, int start, float from_x, float to_x) {
    // The drag has four phases counted in s: 0 to 4 hover at from_x with the button up, 5 to 29
    // move with it down, 30 to 33 hold still at to_x, 34 to 39 stay there released. The hover
    // comes first so that the press begins on a spot the pointer already rests on.
    const int s = frame - start;
    // Outside its forty frames the function leaves p alone, so several drags can be called one
    // after another on the same input and only the one whose turn it is overrides the caller's
    // resting position.
    if (s < 0 || s >= 40) return;
    p.has_position = true;
    p.y = 400;
    if (s < 5) {
        p.x = from_x;
        p.primary_down = false;
    } else if (s < 30) {
        // Dividing by 24 makes the ends exact: s = 5 gives from_x, s = 29 gives to_x. Dragging
        // from 298 to 900, s = 17 gives 298 + 602 * 12 / 24 = 599.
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

// Three drags run in one window, over frames 10 to 49, 62 to 101 and 112 to 151: far past the
// upper limit, far past the lower one, then a short way back into the range. Each width is read at
// least ten frames after the drag before it has ended, and the starting width at frame 8, before
// the first.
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
        // The App is local to this setup lambda, so the frame callback holds its own shared_ptr to
        // it; what is captured by reference lives in the test body, which outlasts the run.
        auto app = std::make_shared<App>(app_new(&ctx, options));
        return {[&, app](GuiFrame& f) {
                    app_update(*app, f);
                    // Begin with the name of a window already drawn in this frame appends to it,
                    // which makes it current so that its width can be read. It has to follow
                    // app_update, and End must pair with it.
                    ImGui::Begin("SidePanel");
                    const float w = ImGui::GetWindowWidth();
                    ImGui::End();
                    // Read in the last frame before the second and third drags begin at 62 and
                    // 112, because where the edge can be grabbed depends on where the previous
                    // drag left it.
                    if (frame == 61 || frame == 111) edge = w;
                    if (frame == 8) width_at_start = w;
                    if (frame == 60) widest = w;
                    if (frame == 110) narrowest = w;
                    if (frame == 160) width_at_end = w;
                    // The increment comes after all the readings, so the pointer script next sees
                    // the number of the coming frame.
                    if (++frame == 170) f.request_close();
                    f.request_frame();
                },
                [&](PointerInput& p) {
                    // The resting state, set afresh each time: pointer away from the edge and
                    // button up. It must come before the drag_script calls, which overwrite it
                    // during their own frames.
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
    // The panel starts 300 pixels wide and its edge moves it between 260 and 440.
    EXPECT_EQ(width_at_start, 300.0f);
    EXPECT_EQ(widest, 440.0f);
    EXPECT_EQ(narrowest, 260.0f);
    // The last drag starts from the narrowest width: it grabs at 258 and lets go at 308, so the
    // edge moves by the same 50 pixels, from 260 to 310. The offset between pointer and edge is
    // kept.
    EXPECT_EQ(width_at_end, 310.0f);
    fs::remove_all(appdata);
}

std::size_t page_count(const App& app) { return total_pages(app.job_list); }

// Each click owns a slot of 20 frames. Click k has frames 20 + 20k to 39 + 20k, is pressed at
// offsets 4 to 6 and has its result read at offset 15. The clicks build on each other, so their
// order matters: Rotate acts on the side that Next opened, and Undo takes back NewPage.
TEST(AppFrame, ToolbarButtonsClickedWithThePointer) {
    const fs::path appdata = fs::temp_directory_path() / "qb-app-frame-toolbar";
    fs::create_directories(appdata);
    setenv("APPDATA", appdata.c_str(), 1);

    StartOptions options;
    options.presets = {"idletest"};
    // One click every 20 frames, from frame 20 on; the state is read 15 frames after each.
    const std::vector<ToolbarItem> clicks = {ToolbarItem::Previous, ToolbarItem::Next,
                                             ToolbarItem::Rotate,   ToolbarItem::NewPage,
                                             ToolbarItem::Undo,     ToolbarItem::Previous};
    struct Seen {
        std::size_t side = 0, pages = 0, undo = 0, redo = 0;
        std::optional<std::uint64_t> selected;
        int rotation = -1;  // of the first page of side 1 before the clicks
    };
    std::vector<Seen> seen;
    // Stays 0 if the second side has no page in its first cell; the check after the run then stops
    // the test before any reading is judged.
    std::uint64_t turned = 0;
    std::size_t start_pages = 0;
    int frame = 0;
    const auto result = run_gui_host(window_options(options), [&](GuiContext& ctx) -> AppCallbacks {
        auto app = std::make_shared<App>(app_new(&ctx, options));
        return {[&, app](GuiFrame& f) {
                    app_update(*app, f);
                    if (frame == 10) {
                        start_pages = page_count(*app);
                        if (app->sides.size() > 1 && !app->sides[1].cells.empty()) {
                            turned = app->sides[1].cells[0].page_id.value_or(0);
                        }
                    }
                    // The size check is needed because the run lasts until frame 159: frame 155
                    // also fits the pattern and would add a seventh reading for six clicks.
                    if (frame >= 35 && (frame - 35) % 20 == 0 && seen.size() < clicks.size()) {
                        // Looked up by id in every reading, since adding and undoing pages may
                        // change the list; a page that is gone is recorded as rotation -1.
                        const Page* p = page_by_id(app->job_list, turned);
                        seen.push_back({app->current_side, page_count(*app), app->undo_stack.size(),
                                        app->redo_stack.size(), app->selected_page,
                                        p ? p->rotation : -1});
                    }
                    if (++frame == 20 * static_cast<int>(clicks.size()) + 40) f.request_close();
                    f.request_frame();
                },
                [&](PointerInput& p) {
                    p.has_position = true;
                    p.primary_down = false;
                    // Integer division gives -1 for frames 0 to 19, when the pointer rests, and 0
                    // for frames 20 to 39. After the last slot k reaches 6 and the pointer rests
                    // again.
                    const int k = frame / 20 - 1;
                    if (k < 0 || k >= static_cast<int>(clicks.size())) {
                        p.x = 800;
                        p.y = 400;
                        return;
                    }
                    // The rectangle is asked for in each frame, so the pointer follows the button
                    // if the toolbar's layout changes.
                    const ImVec2 c = testing::toolbar_button_rect(clicks[k]).centre();
                    p.x = c.x;
                    p.y = c.y;
                    const int s = frame % 20;
                    p.primary_down = s >= 4 && s < 7;
                }};
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_NE(turned, 0u);
    ASSERT_EQ(seen.size(), clicks.size());
    // Previous on the first side is disabled: nothing happens.
    EXPECT_EQ(seen[0].side, 0u);
    EXPECT_EQ(seen[0].undo, 0u);
    // Next.
    EXPECT_EQ(seen[1].side, 1u);
    // Rotate, nothing selected: the first page of the current side, with one snapshot.
    EXPECT_EQ(seen[2].rotation, 1);
    // A count of one also shows that changing sides with Next took no snapshot.
    EXPECT_EQ(seen[2].undo, 1u);
    // New page: one more page, selected, a second snapshot.
    EXPECT_EQ(seen[3].pages, start_pages + 1);
    EXPECT_EQ(seen[3].undo, 2u);
    ASSERT_TRUE(seen[3].selected.has_value());
    EXPECT_GT(*seen[3].selected, 0u);
    // Undo takes the new page away again and keeps the turn.
    EXPECT_EQ(seen[4].pages, start_pages);
    EXPECT_EQ(seen[4].undo, 1u);
    EXPECT_EQ(seen[4].redo, 1u);
    EXPECT_EQ(seen[4].rotation, 1);
    // Previous is enabled on the second side.
    EXPECT_EQ(seen[5].side, 0u);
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
    // Both start as OneUp, which neither check expects, so a frame that was never reached cannot
    // pass for a correct reading.
    LayoutMode at_30 = LayoutMode::OneUp, at_31 = LayoutMode::OneUp;
    std::uint64_t generation_30 = 0, generation_31 = 0;
    const auto result = run_gui_host(window_options(options), [&](GuiContext& ctx) -> AppCallbacks {
        state = std::make_shared<App>(app_new(&ctx, options));
        return {[&](GuiFrame& f) {
            app_update(*state, f);
            ++frames;
            // The App's own frame counter is compared here, not the local one, because the switch
            // is timed by it. The layout is still the old one after update 30 and the new one
            // after update 31.
            if (state->self_test.frame_count == 30) {
                at_30 = state->settings.layout;
                generation_30 = state->generation;
            }
            if (state->self_test.frame_count == 31) {
                at_31 = state->settings.layout;
                generation_31 = state->generation;
            }
            if (frames > 2000) f.request_close();  // the test's own guard
        }};
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(at_30, LayoutMode::TwoUp);
    EXPECT_EQ(at_31, LayoutMode::Booklet);
    // Exactly one step: the switch rebuilds the layout once.
    EXPECT_EQ(generation_31, generation_30 + 1);
    EXPECT_TRUE(state->settings.use_margins);
    EXPECT_TRUE(state->self_test.screenshot_requested);
    EXPECT_EQ(frames, 121);  // asked for at 120, saved and closed when it came
    // The test never creates the "shots" folder, and it cleared the whole directory at the start,
    // so the file can only come from this run.
    EXPECT_TRUE(fs::exists(*options.screenshot_path));
    EXPECT_EQ(state->last_title, "*untitled - Quirebind");
    state.reset();
    // This flag is global and outlives the App, so it is put back for tests that run later in the
    // same process.
    switch_booklet = false;
    fs::remove_all(dir);
}

TEST(AppFrame, CommandLineFilesBecomeThreeMoreJobsInAScreenshotRun) {
    const test::TempDir dir;
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
    unsetenv("QUIREBIND_INBOX");
    test::write_bytes(dir / "notes.txt", "first\nsecond\n");
    test::write_png_file(dir / "pic.png", 40, 30);
    test::write_pdf(dir / "doc.pdf", test::letter_pages(2));
    const fs::path shot = dir / "files.png";
    const std::vector<std::string> args = {(dir / "notes.txt").string(), (dir / "pic.png").string(),
                                           (dir / "doc.pdf").string(), "--screenshot",
                                           shot.string()};
    const CommandLine cl = parse_command_line(args, [] { return false; });
    // The option and the path after it are not counted as files to open.
    ASSERT_EQ(cl.options.files.size(), 3u);

    std::shared_ptr<App> state;
    int frames = 0;
    const auto result =
        run_gui_host(window_options(cl.options), [&](GuiContext& ctx) -> AppCallbacks {
            state = std::make_shared<App>(app_new(&ctx, cl.options));
            return {[&](GuiFrame& f) {
                // The picture waits for the PDF's worker, however slow the machine.
                if (state->job_list.jobs.size() < 5 && state->self_test.frame_count > 100) {
                    // Holding the counter at 100 before each update keeps it short of 120, where
                    // the screenshot is asked for, until the two starting jobs and the three files
                    // are all in the list. After that it runs on normally.
                    state->self_test.frame_count = 100;
                }
                app_update(*state, f);
                if (++frames > 3000) f.request_close();  // the test's own guard
            }};
        });
    ASSERT_TRUE(result.has_value()) << result.error();
    std::vector<std::string> names;
    for (const Job& job : state->job_list.jobs) names.push_back(job.name);
    // The files follow the starting jobs in command-line order, although the PDF arrives from a
    // worker.
    EXPECT_EQ(names, (std::vector<std::string>{"Quarterly Report", "Meeting Notes", "notes.txt",
                                               "pic.png", "doc.pdf"}));
    EXPECT_EQ(state->job_list.jobs[4].pages.size(), 2u);
    EXPECT_EQ(state->status, "New print job \"doc.pdf\" (2 pages)");
    EXPECT_EQ(state->selected_job, std::optional<std::uint32_t>(4));
    // One snapshot for each opened file.
    EXPECT_EQ(state->undo_stack.size(), 3u);
    EXPECT_EQ(state->last_title, "*untitled - Quirebind");
    // The preview shows the side of the new job's first page.
    ASSERT_LT(state->current_side, state->sides.size());
    // page_id is optional, so an empty cell compares unequal and fails here instead of being read
    // as a page.
    EXPECT_EQ(state->sides[state->current_side].cells.at(0).page_id,
              state->job_list.jobs[4].pages[0].id);
    EXPECT_TRUE(fs::exists(shot));
    state.reset();
}

}  // namespace
}  // namespace qb
