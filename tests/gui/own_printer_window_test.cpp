// The whole road of a print job: the program's printer installed on a private print server,
// a real A4 PDF printed to it with lp arriving as that very PDF, the running program showing
// it as a new job named after the document's title, and the job printed from the window two
// up and double-sided to another queue of the server, every page in its place.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/cups_server.h"
#include "fixtures/pdf_fixture.h"
#include "fixtures/private_env.h"
#include "fixtures/run_program.h"
#include "fixtures/wait_until.h"
#include "gui/program_window.h"
#include "gui/x11_probe.h"
#include "printing/print_fixture.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qb::testing::BackgroundProgram;
using qb::testing::ProgramEnv;
using qb::testing::run_program;
using test::wait_until;

const std::string kProgram = QB_PROGRAM;

constexpr double kA4W = 595.2756, kA4H = 841.8898;

// A4 pages, page i filled with page_colour(i), the mark that tells the pages apart on paper.
void write_marked_pdf(const fs::path& path, std::size_t pages, const std::string& title) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kA4W, kA4H);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_t* cr = cairo_create(surface);
    for (std::size_t i = 0; i < pages; ++i) {
        const Rgb c = test::page_colour(i);
        cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
        cairo_paint(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// The pages that a side picture shows two up, in reading order: the centres of its halves
// (top and bottom when the side was turned upright), each the page of its colour; -1 where
// no page's colour is.
std::vector<int> pages_on(const test::Ppm& side, std::size_t pages) {
    std::vector<int> found;
    const bool upright = side.height > side.width;
    for (const int half : {1, 3}) {
        const std::uint32_t x = upright ? side.width / 2 : side.width * half / 4;
        const std::uint32_t y = upright ? side.height * half / 4 : side.height / 2;
        const Rgb got = side.at(x, y);
        int page = -1;
        for (std::size_t i = 0; i < pages; ++i) {
            const Rgb want = test::page_colour(i);
            if (std::abs(got.r - want.r) <= 8 && std::abs(got.g - want.g) <= 8 &&
                std::abs(got.b - want.b) <= 8) {
                page = static_cast<int>(i);
            }
        }
        found.push_back(page);
    }
    return found;
}

// A folder that cannot be opened, such as one not created yet, counts as 0, so callers can poll it
// before the first file arrives. Subfolders are counted but not entered.
std::size_t entries_in(const fs::path& dir) {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); ++it) {
        ++n;
    }
    return n;
}

TEST(OwnPrinterWindow, APrintedDocumentTravelsTheWholeRoadToPaper) {
    if (::geteuid() != 0) GTEST_SKIP() << "installing a printer needs the administrator";
    test::CupsServerOptions options;
    options.own_backend_folder = true;
    auto server = test::CupsServer::start({}, options);
    ASSERT_TRUE(server) << server.error();
    const auto office = (*server)->add_queue("Office");
    ASSERT_TRUE(office) << office.error();
    // The window prints to the server's default printer.
    ASSERT_TRUE((*server)->set_server_default("Office"));
    const fs::path dir = (*server)->dir() / "window";
    for (const char* sub : {"bin", "units"}) fs::create_directories(dir / sub);
    // The test's own tools (pdfinfo, pdfimages) as much as the programs it starts.
    testing::PrivateEnv private_env(dir, (*server)->socket_path());
    private_env.use_here();
    fs::create_directories(private_env.appdata() / "Quirebind");
    std::ofstream(private_env.appdata() / "Quirebind" / "appearance.txt") << "light";
    const char* path = std::getenv("PATH");
    ProgramEnv env = private_env.env();
    env.set.insert({{"QUIREBIND_INBOX", (dir / "base").string()},
                    {"QUIREBIND_CUPS_BACKEND_DIR", (*server)->backend_dir().string()},
                    {"QUIREBIND_UNIT_DIR", (dir / "units").string()},
                    {"QUIREBIND_AUTOSTART_DIR", private_env.config().string()},
                    {"PATH", (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}});
    env.unset.push_back("GTK_THEME");

    const auto installed = run_program(kProgram, {"--install-printer"}, env, 120s);
    ASSERT_EQ(installed.out, "Quirebind added to the print dialog\n")
        << installed.err << (*server)->error_log();

    BackgroundProgram program(kProgram, {"--preset", "2up,duplex"}, env);
    std::uint64_t window = 0;
    ASSERT_TRUE(wait_until([&] { return (window = main_window_of(program.pid())) != 0; }, 60s));

    constexpr std::size_t kPages = 8;
    const fs::path doc = dir / "statement.pdf";
    write_marked_pdf(doc, kPages, "Annual Statement 2026");
    const auto printed = run_program("/usr/bin/lp", {"-d", "Quirebind", doc.string()}, env, 60s);
    ASSERT_EQ(printed.exit_code, 0) << printed.err;
    const fs::path jobs = private_env.cache() / "Quirebind" / "jobs";
    ASSERT_TRUE(wait_until([&] { return entries_in(jobs) == 1; }, 90s))
        << "the watcher took the job from the inbox\n"
        << (*server)->error_log();
    EXPECT_EQ(entries_in(dir / "base" / "inbox"), 0u);

    // What arrived is the printed PDF itself, every page A4.
    const fs::path kept = fs::directory_iterator(jobs)->path();
    EXPECT_TRUE(test::read_bytes(kept) == test::read_bytes(doc))
        << test::read_bytes(kept).substr(0, 64);
    const auto sizes = test::page_sizes(kept);
    ASSERT_EQ(sizes.size(), kPages);
    for (const auto& size : sizes) {
        EXPECT_NEAR(size.w, kA4W, 0.01);
        EXPECT_NEAR(size.h, kA4H, 0.01);
    }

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

    // Printed from the window: four sides, two pages on each in order, asking for both sides.
    x11_tap_key(window, true, "p");
    const auto output = test::wait_for_output(*office, 120s);
    ASSERT_TRUE(output) << (*server)->error_log();
    const std::string envelope = test::read_bytes(*office);
    EXPECT_NE(envelope.find("@PJL SET DUPLEX=ON"), std::string::npos) << envelope.substr(0, 600);
    EXPECT_NE(envelope.find("@PJL SET BINDING=LONGEDGE"), std::string::npos);
    const fs::path received = dir / "received.pdf";
    std::ofstream(received, std::ios::binary) << *output;
    fs::create_directories(dir / "images");
    const auto images = test::run_command("pdfimages " + test::quoted(received) + " " +
                                          test::quoted(dir / "images" / "side"));
    ASSERT_TRUE(images.ok) << images.out;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir / "images")) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<int> order;
    for (const fs::path& f : files) {
        const auto side = test::read_ppm(f);
        ASSERT_TRUE(side) << f;
        for (const int page : pages_on(*side, kPages)) order.push_back(page);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(test::page_sizes(received).size(), 4u);
    EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace qb
