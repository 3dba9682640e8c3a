// How much memory printing 200 sides holds at its peak, from the process's own high-water
// mark of resident memory: about the sides the budget lets into flight, never the job's sides
// together.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "export/pdf_export.h"
#include "fixtures/cups_server.h"
#include "print_fixture.h"
#include "printing/print_command.h"

namespace qb {
namespace {

using namespace qb::test;

// A field of /proc/self/status in kilobytes.
std::uint64_t status_kb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1));
    }
    return 0;
}

TEST(PrintMemory, TwoHundredSidesHoldOnlyTheSidesInFlight) {
    auto started = CupsServer::start();
    ASSERT_TRUE(started) << started.error();
    auto server = std::move(*started);
    ASSERT_TRUE(server->add_queue("Office"));
    setenv("APPDATA", (server->home() / "appdata").c_str(), 1);

    LayoutState layout;
    layout.job_list.jobs.push_back(colour_job(layout.job_list, "Many", 200, 0));
    layout.settings.paper = PaperSize::Letter;
    layout.settings.printer = "Office";
    PrinterState printers;
    RenderFonts fonts;
    std::string status;
    std::uint64_t sheets = 0, pages = 0;
    layout_rebuild(layout);  // the sides themselves are no pictures

    // The peak of drawing one side and making its page picture, on its own: the drawing has
    // pictures of its own besides the side (the page it draws the content into).
    const double side_mb = 1700.0 * 2200 * 4 / 1e6;  // Letter at 200 dpi, four bytes a pixel
    std::uint64_t before_kb = status_kb("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";  // the high-water mark starts again here
    {
        const RenderContext context = make_render_context(layout, {}, fonts);
        const std::vector<SpoolPage> one = {{0}};
        const PrintPageSource source{one, false, layout.sides, layout.job_list, context};
        auto drawn = print_side_image(source, 0, kPrintDpi);
        ASSERT_TRUE(drawn);
        ASSERT_TRUE(page_picture(*drawn));
    }
    const double one_mb = static_cast<double>(status_kb("VmHWM") - before_kb) * 1024 / 1e6;

    before_kb = status_kb("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";
    ASSERT_TRUE(
        print_all(PrintTarget{layout, printers, {}, fonts, status, sheets, pages}, std::nullopt))
        << status;
    EXPECT_EQ(status, "Printing to Office: 200 side(s) sent");
    const double peak_mb = static_cast<double>(status_kb("VmHWM") - before_kb) * 1024 / 1e6;
    std::cout << "printing 200 sides: peak " << peak_mb << " MB above the start; drawing one side "
              << one_mb << " MB; one side picture " << side_mb << " MB\n";
    // What the sides the budget lets into flight need, and not much more: holding the sides,
    // or one more than that, would add a side picture each.
    const unsigned in_flight = layout_sides_in_flight(layout, kPrintDpi);
    std::cout << "sides in flight: " << in_flight << "\n";
    EXPECT_LT(peak_mb, in_flight * one_mb + 0.5 * side_mb);
    unsetenv("APPDATA");
}

}  // namespace
}  // namespace qb
