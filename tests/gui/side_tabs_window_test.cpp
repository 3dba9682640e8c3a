// The Jobs, Notes, Letterheads and Page tags tabs in real windows: in a window of this process
// each tab gets scripted clicks on its buttons and the document changes; and the program's own
// screenshot runs show each tab with the sample documents in both themes.
#include "app/app.h"
#include "app/command_line.h"
#include "app/frame.h"
#include "app/panels/widgets.h"
#include "app/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/private_env.h"
#include "gui/screenshot_run.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The window asks the desktop's settings tool for its colours: this whole test program runs in
// surroundings of its own.
[[maybe_unused]] const auto* const kPrivateEnv =
    ::testing::AddGlobalTestEnvironment(new qb::testing::PrivateProcessEnv);

// Pointer script: rest away from the panel, then one click on each target in turn, each
// pressed for one frame after the pointer has rested on it.
struct ClickScript {
    std::vector<std::string> targets;
    int frame = 0;

    static constexpr int kStart = 20;
    static constexpr int kEach = 15;

    void operator()(PointerInput& pointer) {
        ++frame;
        pointer.has_position = true;
        pointer.primary_down = false;
        pointer.x = 900;
        pointer.y = 400;
        const int step = (frame - kStart) / kEach;
        if (frame < kStart || step >= static_cast<int>(targets.size())) return;
        const std::optional<ScreenPoint> at =
            target_centre(targets[static_cast<std::size_t>(step)]);
        if (!at) return;
        pointer.x = at->x;
        pointer.y = at->y;
        pointer.primary_down = (frame - kStart) % kEach == 5;
    }
    int frames_needed() const { return kStart + kEach * static_cast<int>(targets.size()) + 10; }
};

// Runs the program's frame function in a window with the preset words and the clicks;
// `before` sees the state as start-up left it, `after` as the clicks left it.
// A folder of the test's own with a light appearance, for the program's settings.
class TestFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("qb-side-tabs-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "appdata" / "Quirebind");
        std::ofstream(dir_ / "appdata" / "Quirebind" / "appearance.txt") << "light";
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

class SideTabsWindow : public TestFolder {
  protected:
    void run_clicks(std::vector<std::string> presets, std::vector<std::string> targets,
                    const std::function<void(App&)>& before,
                    const std::function<void(App&)>& after);
};

void SideTabsWindow::run_clicks(std::vector<std::string> presets, std::vector<std::string> targets,
                                const std::function<void(App&)>& before,
                                const std::function<void(App&)>& after) {
    setenv("APPDATA", (dir_ / "appdata").c_str(), 1);
    unsetenv("QUIREBIND_INBOX");
    StartOptions options;
    options.presets = std::move(presets);
    options.presets.insert(options.presets.begin(), "idletest");
    std::shared_ptr<App> state;
    int frames = 0;
    auto pointer = std::make_shared<ClickScript>(ClickScript{std::move(targets)});
    const int limit = pointer->frames_needed();
    const auto result = run_gui_host(window_options(options), [&](GuiContext& ctx) {
        state = std::make_shared<App>(app_new(&ctx, options));
        layout_rebuild(*state);
        before(*state);
        return AppCallbacks{[&, app = state](GuiFrame& f) {
                                app_update(*app, f);
                                if (++frames == limit) f.request_close();
                                f.request_frame();
                            },
                            [pointer](PointerInput& p) { (*pointer)(p); }};
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    after(*state);
}

TEST_F(SideTabsWindow, MoveDownInTheJobsTabReordersTheSheets) {
    std::string first, second;
    std::uint64_t generation = 0;
    run_clicks(
        {"jobs"}, {"Move down"},
        [&](App& app) {
            ASSERT_EQ(app.job_list.jobs.size(), 2u);
            first = app.job_list.jobs[0].name;
            second = app.job_list.jobs[1].name;
            generation = app.generation;
        },
        [&](App& app) {
            ASSERT_EQ(app.job_list.jobs.size(), 2u);
            EXPECT_EQ(app.job_list.jobs[0].name, second);
            EXPECT_EQ(app.job_list.jobs[1].name, first);
            EXPECT_EQ(app.selected_job, 1u);
            EXPECT_EQ(app.generation, generation + 1);
            EXPECT_EQ(app.undo_stack.size(), 1u);
            // The sheets were rebuilt: the first side now shows the other job's first page.
            ASSERT_FALSE(app.sides.empty());
            EXPECT_EQ(app.sides[0].cells[0].page_id, app.job_list.jobs[0].pages[0].id);
        });
}

TEST_F(SideTabsWindow, LargerInTheNotesTabGrowsTheSelectedNote) {
    NoteSelection selected;
    float w = 0;
    run_clicks(
        {"notestab", "notes"}, {"Larger"},
        [&](App& app) {
            ASSERT_TRUE(app.selected_note.has_value());
            selected = *app.selected_note;
            w = page_by_id(app.job_list, selected.page_id)->notes.at(selected.index).w;
        },
        [&](App& app) {
            const Note& note = page_by_id(app.job_list, selected.page_id)->notes.at(selected.index);
            EXPECT_EQ(note.w, w * 1.1f);
            EXPECT_EQ(app.undo_stack.size(), 3u);  // the two notes of the preset, and this edit
        });
}

TEST_F(SideTabsWindow, ALetterheadMadeFromTheJobAndPutIntoUse) {
    run_clicks(
        {"lhtab"}, {"Create using current job", "Use this letterhead"},
        [](App& app) { ASSERT_EQ(app.letterheads.size(), 1u); },
        [](App& app) {
            ASSERT_EQ(app.letterheads.size(), 2u);
            EXPECT_EQ(app.letterheads[1].name, app.job_list.jobs[0].name);
            EXPECT_EQ(app.letterheads[1].page.id, app.job_list.jobs[0].pages[0].id);
            EXPECT_TRUE(app.settings.use_letterhead);
            EXPECT_EQ(app.settings.letterhead, 1u);
            EXPECT_TRUE(app.dirty);
        });
}

TEST_F(SideTabsWindow, ANewPageTagPutIntoUseNumbersThePages) {
    run_clicks(
        {"tagstab"}, {"New page tag", "Use this tag"},
        [](App& app) { ASSERT_EQ(app.page_tags.size(), 3u); },
        [](App& app) {
            ASSERT_EQ(app.page_tags.size(), 4u);
            EXPECT_EQ(app.page_tags[3].name, "New page tag 4");
            EXPECT_TRUE(app.settings.use_page_tag);
            EXPECT_EQ(app.settings.page_tag, 3u);
            ASSERT_FALSE(app.sides.empty());
            EXPECT_EQ(app.sides[0].cells[0].tag_number, 1);
        });
}

// ---- Screenshot runs of the program ----

struct Colour {
    int r, g, b;
};

// Pixels of the colour in [x0, x1) × [y0, y1).
int count_in(const qb::testing::ScreenshotPicture& pic, Colour c, std::uint32_t x0,
             std::uint32_t x1, std::uint32_t y0 = 0, std::uint32_t y1 = 100000) {
    const DecodedPicture& p = pic.p;
    int n = 0;
    for (std::uint32_t y = y0; y < std::min(y1, p.height); ++y) {
        for (std::uint32_t x = x0; x < std::min(x1, p.width); ++x) {
            const std::uint8_t* px = &p.rgba[(std::size_t{y} * p.width + x) * 4];
            n += px[0] == c.r && px[1] == c.g && px[2] == c.b;
        }
    }
    return n;
}

class SideTabsProgram : public TestFolder {
  protected:
    std::vector<std::uint32_t> tag_rows_[2];  // top of the selected button, by button row

    qb::testing::ScreenshotPicture shot(const std::string& name, const std::string& presets) {
        qb::testing::ProgramEnv env = qb::testing::PrivateEnv(dir_).env();
        env.unset.insert(env.unset.end(), {"QUIREBIND_INBOX", "GTK_THEME"});
        return qb::testing::screenshot_run(QB_PROGRAM, dir_ / (name + ".png"), presets, env);
    }
};

constexpr Colour kAccent{232, 128, 30};
constexpr Colour kPanelLight{244, 245, 247};
constexpr Colour kPanelDark{37, 39, 43};

struct Box {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive
    int pixels = 0;
};

// Where the colour lies in the columns [0, x_end) below the bars along the top.
Box colour_box(const qb::testing::ScreenshotPicture& pic, Colour c, std::uint32_t x_end,
               std::uint32_t y_begin, std::uint32_t y_end) {
    const DecodedPicture& p = pic.p;
    Box box{p.width, p.height, 0, 0, 0};
    for (std::uint32_t y = y_begin; y < std::min(y_end, p.height); ++y) {
        for (std::uint32_t x = 0; x < std::min(x_end, p.width); ++x) {
            const std::uint8_t* px = &p.rgba[(std::size_t{y} * p.width + x) * 4];
            if (px[0] != c.r || px[1] != c.g || px[2] != c.b) continue;
            box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x),
                   std::max(box.y1, y), box.pixels + 1};
        }
    }
    return box;
}

// Each tab in both themes: the panel's fill, and the accent on that tab's button alone (the
// tab bar's first row holds Layout, Jobs, Notes, Letterheads; Page tags wraps below them).
TEST_F(SideTabsProgram, EachTabInBothThemes) {
    struct Case {
        const char* name;
        const char* presets;
        std::uint32_t left, width;  // the selected button's
        bool second_row;
    };
    const Case cases[] = {
        {"jobs", "jobs", 60, 33, false},
        {"notes", "notestab,notes", 96, 42, false},
        {"letterheads", "lhtab", 142, 80, false},
        {"tags", "tagstab", 8, 68, true},
    };
    for (const Case& c : cases) {
        for (bool dark : {false, true}) {
            const std::string name = std::string(c.name) + (dark ? "-dark" : "-light");
            const auto pic = shot(name, std::string(c.presets) + (dark ? ",dark" : ""));
            EXPECT_GT(count_in(pic, dark ? kPanelDark : kPanelLight, 0, 260), 20000) << name;
            // Below the toolbar's accent icons and the printer bar.
            const Box box = colour_box(pic, kAccent, 300, 95, 300);
            EXPECT_GT(box.pixels, 300) << name;
            EXPECT_NEAR(box.x0, c.left, 3) << name;
            EXPECT_NEAR(box.x1 + 1 - box.x0, c.width, 3) << name;
            // Only the button carries it: its box is mostly filled.
            const auto area = static_cast<int>((box.x1 + 1 - box.x0) * (box.y1 + 1 - box.y0));
            EXPECT_GT(box.pixels, area * 6 / 10) << name;  // the rest is its text
            tag_rows_[c.second_row].push_back(box.y0);
        }
    }
    // Page tags sits one button row lower than the others.
    ASSERT_FALSE(tag_rows_[0].empty());
    ASSERT_FALSE(tag_rows_[1].empty());
    for (std::uint32_t first : tag_rows_[0]) {
        for (std::uint32_t second : tag_rows_[1]) EXPECT_GT(second, first + 15);
    }
}

}  // namespace
}  // namespace qb
