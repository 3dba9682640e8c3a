// The program's main window on a virtual X server, driven by its own screenshot mode.
#include "platform/windows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/commands_fixture.h"
#include "fixtures/private_env.h"
#include "fixtures/run_program.h"
#include "gui/toolbar_layout.h"
#include "gui/x11_probe.h"
#include "icon/icon_files.h"
#include "platform/codecs.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qb::testing::ProgramEnv;
using qb::testing::ProgramRun;
using qb::testing::run_program;

const std::string kProgram = QB_PROGRAM;

struct Colour {
    int r, g, b;
    bool operator==(const Colour&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Colour& c) {
    return os << '(' << c.r << ", " << c.g << ", " << c.b << ')';
}

struct Palette {
    Colour toolbar, toolbar_outline, status, printer_bar, side, central;
};

const Palette kLight{{250, 250, 251}, {210, 210, 210}, {236, 237, 240},
                     {255, 243, 214}, {244, 245, 247}, {118, 124, 133}};
const Palette kDark{{32, 34, 38}, {60, 60, 60}, {28, 30, 33},
                    {80, 62, 25}, {37, 39, 43}, {58, 61, 67}};

struct Picture {
    DecodedPicture p;
    Colour at(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* px = &p.rgba[(std::size_t{y} * p.width + x) * 4];
        return {px[0], px[1], px[2]};
    }
};

class AppWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("qb-app-window-" + std::to_string(::getpid()) + "-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "appdata" / "Quirebind");
        // A fixed appearance, whatever the desktop says.
        std::ofstream(dir_ / "appdata" / "Quirebind" / "appearance.txt") << "light";
        env_ = qb::testing::PrivateEnv(dir_).env();
        env_.unset.insert(env_.unset.end(), {"QUIREBIND_INBOX", "GTK_THEME"});
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs a screenshot start, and reads the window's title and class while it is open.
    ProgramRun run(const std::vector<std::string>& args, std::chrono::seconds limit = 60s) {
        return run_program(kProgram, args, env_, limit, [&] {
            if (seen_title_ == "untitled - Quirebind") return;
            auto windows = find_x11_windows_by_class("Window Class");
            if (!windows || windows->empty()) return;
            if (auto info = read_x11_window(windows->front())) {
                seen_title_ = info->title;
                seen_class_ = info->class_name;
                seen_instance_ = info->instance;
            }
        });
    }

    Picture load(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        auto decoded = decode_picture(bytes);
        EXPECT_TRUE(decoded.has_value()) << (decoded ? "" : decoded.error());
        return Picture{decoded ? std::move(*decoded) : DecodedPicture{}};
    }

    void check_regions(const Picture& pic, const Palette& c) {
        ASSERT_EQ(pic.p.width, 1280u);
        ASSERT_EQ(pic.p.height, 820u);
        for (std::size_t i = 3; i < pic.p.rgba.size(); i += 4) {
            ASSERT_EQ(pic.p.rgba[i], 255) << "pixel " << i / 4;
        }
        // Toolbar across the top, inside its 1 px outline.
        EXPECT_EQ(pic.at(640, 0), c.toolbar_outline);
        EXPECT_EQ(pic.at(0, 8), c.toolbar_outline);
        EXPECT_EQ(pic.at(640, 8), c.toolbar);
        // Status bar along the bottom.
        EXPECT_EQ(pic.at(640, 815), c.status);
        EXPECT_EQ(pic.at(5, 815), c.status);
        // The printer bar right under the toolbar (no printer of the program's own here).
        std::uint32_t bar = 0;
        for (std::uint32_t y = 1; y < 200 && !bar; ++y) {
            if (pic.at(640, y) == c.printer_bar) bar = y;
        }
        ASSERT_GT(bar, 10u);
        EXPECT_EQ(pic.at(640, bar - 1), c.toolbar_outline);
        EXPECT_EQ(pic.at(1270, bar + 2), c.printer_bar);
        // Side panel 300 px wide, then the central panel.
        EXPECT_EQ(pic.at(150, 400), c.side);
        EXPECT_EQ(pic.at(299, 400), c.side);
        EXPECT_EQ(pic.at(300, 400), c.central);
        // Beside the sheet that the preview draws in the middle.
        EXPECT_EQ(pic.at(1200, 700), c.central);
        EXPECT_EQ(pic.at(1279, bar + 40), c.central);
    }

    fs::path dir_;
    ProgramEnv env_;
    std::string seen_title_, seen_class_, seen_instance_;
};

TEST_F(AppWindow, ScreenshotRunLight) {
    const fs::path shot = dir_ / "out" / "light.png";
    const ProgramRun r = run({"--screenshot", shot.string()});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(seen_title_, "untitled - Quirebind");
    EXPECT_EQ(seen_class_, "Window Class");
    EXPECT_EQ(seen_instance_, "Quirebind");
    ASSERT_TRUE(fs::exists(shot));
    check_regions(load(shot), kLight);
}

TEST_F(AppWindow, ScreenshotRunDarkPreset) {
    const fs::path shot = dir_ / "dark.png";
    const ProgramRun r = run({"--preset", "dark", "--screenshot", shot.string()});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(fs::exists(shot));
    check_regions(load(shot), kDark);
    // The word holds for this run only.
    std::ifstream in(dir_ / "appdata" / "Quirebind" / "appearance.txt");
    std::string word;
    in >> word;
    EXPECT_EQ(word, "light");
}

// Pixels within `tolerance` of `c` in every channel: the edges of small glyphs are blended.
int count_near(const Picture& pic, Colour c, int tolerance, float x0, float y0, float x1,
               float y1) {
    int n = 0;
    for (auto y = static_cast<std::uint32_t>(y0); y < static_cast<std::uint32_t>(y1); ++y) {
        for (auto x = static_cast<std::uint32_t>(x0); x < static_cast<std::uint32_t>(x1); ++x) {
            const Colour p = pic.at(x, y);
            n += std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
                 std::abs(p.b - c.b) <= tolerance;
        }
    }
    return n;
}

int count_in(const Picture& pic, Colour c, float x0, float y0, float x1, float y1) {
    return count_near(pic, c, 0, x0, y0, x1, y1);
}

int count_in(const Picture& pic, Colour c, const testing::ToolbarRect& r) {
    return count_near(pic, c, 0, r.x0, r.y0, r.x1, r.y1);
}

// The toolbar with its buttons and separators, the update bar (a stand-in offer) above the
// printer bar, and the status bar, light and dark.
TEST_F(AppWindow, ToolbarPromptsAndStatusBarInBothThemes) {
    struct BarColours {
        Colour icon, disabled_icon, separator, update_bar;
    };
    struct Theme {
        const char* presets;
        const Palette& palette;
        BarColours bars;
    };
    const Theme themes[] = {
        {"update", kLight, {{60, 90, 140}, {190, 190, 190}, {205, 205, 205}, {220, 236, 255}}},
        {"dark,update,installing",
         kDark,
         {{130, 170, 230}, {95, 95, 95}, {70, 70, 70}, {30, 52, 84}}},
    };
    const Colour accent{232, 128, 30};
    for (const Theme& t : themes) {
        const fs::path shot = dir_ / (std::string(t.presets) + ".png");
        const ProgramRun r = run({"--preset", t.presets, "--screenshot", shot.string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const Picture pic = load(shot);
        ASSERT_EQ(pic.p.width, 1280u);
        SCOPED_TRACE(t.presets);

        // The print buttons and Bypass carry the accent; Previous is grey on the first side,
        // Next is not.
        using T = ToolbarItem;
        for (T item : {T::Print, T::PrintAndClose, T::Bypass}) {
            EXPECT_GT(count_in(pic, accent, testing::toolbar_button_rect(item)), 20);
        }
        EXPECT_GT(count_in(pic, t.bars.disabled_icon, testing::toolbar_button_rect(T::Previous)),
                  10);
        EXPECT_EQ(count_in(pic, t.bars.icon, testing::toolbar_button_rect(T::Previous)), 0);
        EXPECT_GT(count_in(pic, t.bars.icon, testing::toolbar_button_rect(T::Next)), 10);
        EXPECT_EQ(count_in(pic, t.bars.disabled_icon, testing::toolbar_button_rect(T::Next)), 0);
        // The check mark of "Print & Close".
        const testing::ToolbarRect tick = testing::toolbar_button_rect(T::PrintAndClose);
        EXPECT_GT(count_near(pic, {40, 150, 60}, 50, tick.x0, tick.y0, tick.x1, tick.y1), 3);
        // Each separator is a line about 34 px long.
        const auto places = testing::toolbar_places();
        ASSERT_EQ(places.separators.size(), 4u);
        for (const testing::ToolbarRect& s : places.separators) {
            EXPECT_GE(count_in(pic, t.bars.separator, s), 30);
        }
        // Under the toolbar: the update bar, then the printer bar.
        std::uint32_t update_y = 0, printer_y = 0;
        for (std::uint32_t y = 55; y < 200; ++y) {
            if (!update_y && pic.at(1270, y) == t.bars.update_bar) update_y = y;
            if (!printer_y && pic.at(1270, y) == t.palette.printer_bar) printer_y = y;
        }
        ASSERT_GT(update_y, 0u);
        EXPECT_GT(printer_y, update_y);
        EXPECT_EQ(pic.at(640, 30), t.palette.toolbar);
        // The blue arrow of the update bar and the orange sign of the printer bar.
        EXPECT_GT(count_near(pic, {40, 110, 220}, 80, 0, update_y, 40, printer_y), 5);
        EXPECT_GT(count_near(pic, accent, 80, 0, printer_y, 40, printer_y + 25), 3);
        // The status bar has its texts on the left and the zoom at the right.
        const Colour fill = pic.at(1279, 818);
        EXPECT_EQ(fill, t.palette.status);
        EXPECT_GT(800 - count_in(pic, fill, 0, 800, 40, 820), 40);
        EXPECT_GT(1000 - count_in(pic, fill, 1180, 800, 1230, 820), 40);
    }
}

TEST_F(AppWindow, AnEditBeforeTheFirstFrameStarsTheTitle) {
    // The notes preset edits the document before the first frame: the title gets its star.
    const fs::path shot = dir_ / "notes.png";
    const ProgramRun r = run({"--preset", "notes", "--screenshot", shot.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(seen_title_, "*untitled - Quirebind");
}

TEST_F(AppWindow, UnsavablePictureIsReportedAndTheWindowStillCloses) {
    const fs::path blocker = dir_ / "file";
    std::ofstream(blocker) << "x";
    const ProgramRun r = run({"--screenshot", (blocker / "shot.png").string()});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.err.starts_with("could not save screenshot: ")) << r.err;
}

TEST_F(AppWindow, DragTestThatIsNeverArmedStillEndsTheRun) {
    // Without the thumbnails view the scripted drag never starts; the run must end anyway.
    const fs::path shot = dir_ / "never.png";
    const ProgramRun r = run({"--preset", "dndtest", "--screenshot", shot.string()}, 120s);
    ASSERT_FALSE(r.timed_out) << "the window stayed open";
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(AppWindow, FilesOnTheCommandLineOpenInAScreenshotRun) {
    test::write_bytes(dir_ / "notes.txt", "first\nsecond\n");
    test::write_png_file(dir_ / "pic.png", 40, 30);
    test::write_pdf(dir_ / "doc.pdf", test::letter_pages(2));
    const fs::path shot = dir_ / "files.png";
    std::string last_title;
    const ProgramRun r = run_program(kProgram,
                                     {(dir_ / "notes.txt").string(), (dir_ / "pic.png").string(),
                                      (dir_ / "doc.pdf").string(), "--screenshot", shot.string()},
                                     env_, 60s, [&] {
                                         auto windows = find_x11_windows_by_class("Window Class");
                                         if (!windows || windows->empty()) return;
                                         if (auto info = read_x11_window(windows->front())) {
                                             last_title = info->title;
                                         }
                                     });
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The opened files are unsaved changes from the first frame on.
    EXPECT_EQ(last_title, "*untitled - Quirebind");
    ASSERT_TRUE(fs::exists(shot));
    check_regions(load(shot), kLight);
}

TEST_F(AppWindow, TheWindowShowsTheProgramIcon) {
    std::vector<std::uint32_t> seen;
    const ProgramRun r =
        run_program(kProgram, {"--screenshot", (dir_ / "icon.png").string()}, env_, 60s, [&] {
            if (!seen.empty()) return;
            auto windows = find_x11_windows_by_class("Window Class");
            if (windows && !windows->empty()) seen = x11_window_icon(windows->front());
        });
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(seen.size(), 2u + 64 * 64) << "one icon of 64 × 64";
    EXPECT_EQ(seen[0], 64u);
    EXPECT_EQ(seen[1], 64u);
    // Design point (30, 150), the printer body, is pixel (7, 37) at 64 pixels.
    EXPECT_EQ(seen[2 + 37 * 64 + 7], 0xFF2E3E62u);
    EXPECT_EQ(seen[2], 0u) << "a transparent corner";
    // Every pixel is the drawn icon's, in straight alpha.
    const auto icon = window_icon();
    ASSERT_TRUE(icon);
    for (std::size_t i = 0; i < 64 * 64; ++i) {
        const std::uint8_t* p = &icon->rgba[i * 4];
        const std::uint32_t argb = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) |
                                   (std::uint32_t{p[1]} << 8) | p[2];
        ASSERT_EQ(seen[2 + i], argb) << "pixel " << i % 64 << "," << i / 64;
    }
}

}  // namespace
}  // namespace qb
