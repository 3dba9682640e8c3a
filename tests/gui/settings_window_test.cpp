// The Settings and About windows in screenshot runs of the program: light and dark, and with
// the program's own printer installed on a private print server and not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fixtures/cups_server.h"
#include "fixtures/private_env.h"
#include "gui/screenshot_run.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Picture = qb::testing::ScreenshotPicture;

// The install prompt's bar, light and dark: it shows while the printer is not installed.
constexpr Rgb kPrinterBarLight{255, 243, 214};
constexpr Rgb kPrinterBarDark{80, 62, 25};

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class SettingsProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("qb-settings-window-" + std::to_string(::getpid()) + "-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "appdata" / "Quirebind");
        std::ofstream(appearance()) << "light";
        env_ = qb::testing::PrivateEnv(dir_).env();
        env_.unset.insert(env_.unset.end(), {"QUIREBIND_INBOX", "GTK_THEME"});
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path appearance() const { return dir_ / "appdata" / "Quirebind" / "appearance.txt"; }

    Picture shot(const std::string& name, const std::string& presets) {
        return qb::testing::screenshot_run(QB_PROGRAM, dir_ / (name + ".png"), presets, env_);
    }

    // Pixels that differ between two pictures of the same size.
    static int differing(const Picture& a, const Picture& b) {
        if (a.p.rgba.size() != b.p.rgba.size()) return -1;
        int n = 0;
        for (std::size_t i = 0; i < a.p.rgba.size(); i += 4) {
            n += a.p.rgba[i] != b.p.rgba[i] || a.p.rgba[i + 1] != b.p.rgba[i + 1] ||
                 a.p.rgba[i + 2] != b.p.rgba[i + 2];
        }
        return n;
    }

    fs::path dir_;
    qb::testing::ProgramEnv env_;
};

TEST_F(SettingsProgram, LightDarkAndAbout) {
    // No print server (the private surroundings have none): nothing is installed.
    const Picture plain = shot("main-light", "");
    const Picture light = shot("settings-light", "settings");
    EXPECT_GT(light.count(kPrinterBarLight, 0), 10000);
    EXPECT_GT(differing(plain, light), 20000);  // the window is on top

    const Picture dark = shot("settings-dark", "settings,dark");
    EXPECT_GT(dark.count(kPrinterBarDark, 0), 10000);
    EXPECT_EQ(dark.count(kPrinterBarLight, 0), 0);
    // The dark word holds for its run only.
    EXPECT_EQ(read_text(appearance()), "light");

    const Picture about = shot("about-light", "about");
    EXPECT_GT(differing(plain, about), 5000);
    EXPECT_GT(differing(light, about), 5000);
}

TEST_F(SettingsProgram, OwnPrinterInstalledAndNot) {
    auto server = test::CupsServer::start({"Office"});
    ASSERT_TRUE(server) << server.error();
    env_.set["CUPS_SERVER"] = (*server)->socket_path().string();
    const Picture missing = shot("settings-printer-missing", "settings");
    EXPECT_GT(missing.count(kPrinterBarLight, 0), 10000);

    ASSERT_TRUE((*server)->add_queue("Quirebind")) << (*server)->error_log();
    const Picture installed = shot("settings-printer-installed", "settings");
    EXPECT_EQ(installed.count(kPrinterBarLight, 0), 0);
    EXPECT_GT(differing(missing, installed), 2000);

    const Picture installed_dark = shot("settings-printer-installed-dark", "settings,dark");
    EXPECT_EQ(installed_dark.count(kPrinterBarDark, 0), 0);
}

}  // namespace
}  // namespace qb
