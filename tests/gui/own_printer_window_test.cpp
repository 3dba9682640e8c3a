// The whole road of a print job: the program's printer installed on a private print server,
// a real PDF printed to it with lp, and the running program showing it as a new job named
// after the document's title.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "fixtures/cups_server.h"
#include "fixtures/pdf_fixture.h"
#include "fixtures/run_program.h"
#include "fixtures/wait_until.h"
#include "gui/program_window.h"
#include "gui/x11_probe.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qb::testing::BackgroundProgram;
using qb::testing::ProgramEnv;
using qb::testing::run_program;
using test::wait_until;

const std::string kProgram = QB_PROGRAM;

std::size_t entries_in(const fs::path& dir) {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); ++it) {
        ++n;
    }
    return n;
}

TEST(OwnPrinterWindow, APrintedDocumentBecomesAJobNamedAfterItsTitle) {
    if (::geteuid() != 0) GTEST_SKIP() << "installing a printer needs the administrator";
    test::CupsServerOptions options;
    options.own_backend_folder = true;
    auto server = test::CupsServer::start({}, options);
    ASSERT_TRUE(server) << server.error();
    const fs::path dir = (*server)->dir() / "window";
    for (const char* sub :
         {"appdata/Quirebind", "runtime", "cache", "bin", "units", "config", "tmp"}) {
        fs::create_directories(dir / sub);
    }
    std::ofstream(dir / "appdata" / "Quirebind" / "appearance.txt") << "light";
    const char* path = std::getenv("PATH");
    ProgramEnv env;
    env.set = {{"APPDATA", (dir / "appdata").string()},
               {"XDG_RUNTIME_DIR", (dir / "runtime").string()},
               {"XDG_CACHE_HOME", (dir / "cache").string()},
               {"XDG_CONFIG_HOME", (dir / "config").string()},
               {"TMPDIR", (dir / "tmp").string()},
               {"QUIREBIND_INBOX", (dir / "base").string()},
               {"QUIREBIND_CUPS_BACKEND_DIR", (*server)->backend_dir().string()},
               {"QUIREBIND_UNIT_DIR", (dir / "units").string()},
               {"QUIREBIND_AUTOSTART_DIR", (dir / "config").string()},
               {"PATH", (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}};
    env.unset = {"GTK_THEME"};

    const auto installed = run_program(kProgram, {"--install-printer"}, env, 120s);
    ASSERT_EQ(installed.out, "Quirebind added to the print dialog\n")
        << installed.err << (*server)->error_log();

    BackgroundProgram program(kProgram, {}, env);
    std::uint64_t window = 0;
    ASSERT_TRUE(wait_until([&] { return (window = main_window_of(program.pid())) != 0; }, 60s));

    const fs::path doc = dir / "statement.pdf";
    test::write_pdf(doc, test::letter_pages(3), "Annual Statement 2026");
    const auto printed = run_program("/usr/bin/lp", {"-d", "Quirebind", doc.string()}, env, 60s);
    ASSERT_EQ(printed.exit_code, 0) << printed.err;
    const fs::path jobs = dir / "cache" / "Quirebind" / "jobs";
    ASSERT_TRUE(wait_until([&] { return entries_in(jobs) == 1; }, 90s))
        << "the watcher took the job from the inbox\n"
        << (*server)->error_log();
    EXPECT_EQ(entries_in(dir / "base" / "inbox"), 0u);

    // The window holds the job under the document's title: the saved session names it.
    const fs::path session = dir / "check.qbs";
    std::ofstream(dir / "bin" / "zenity")
        << "#!/bin/sh\nprintf '%s\\n' '" << session.string() << "'\n";
    fs::permissions(dir / "bin" / "zenity", fs::perms::owner_all);
    std::string text;
    const bool named = wait_until(
        [&] {
            x11_tap_key(window, true, "s");
            std::this_thread::sleep_for(500ms);
            text = test::read_bytes(session);
            return text.find("\"Annual Statement 2026\"") != std::string::npos;
        },
        60s);
    EXPECT_TRUE(named) << text.substr(0, 2000);
    EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace qb
