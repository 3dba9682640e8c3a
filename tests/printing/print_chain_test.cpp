// The print command against a private print server: what the queue received (after the
// server's own filters) is checked with qpdf, pdfinfo and pdfimages, and the server's record
// of the jobs with its own answers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/cups_server.h"
#include "platform/print_device.h"
#include "platform/printers.h"
#include "print_fixture.h"
#include "printing/print_command.h"

namespace qb {
namespace {

using namespace qb::test;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Gives each test a print server of its own with one queue, "Office", and a layout of five pages.
// Tests change layout_, call print(), then compare status_ and the counters with what received()
// and images() bring back from the queue.
class PrintChain : public ::testing::Test {
  protected:
    void SetUp() override {
        auto started = CupsServer::start();
        ASSERT_TRUE(started) << started.error();
        server_ = std::move(*started);
        auto out = server_->add_queue("Office");
        ASSERT_TRUE(out) << out.error();
        out_ = *out;
        // The variable belongs to the whole process, so TearDown() removes it before another test
        // can see a directory of this server.
        setenv("APPDATA", (server_->home() / "appdata").c_str(), 1);
        // Two jobs: three pages and two, Letter paper, the printer's paper.
        layout_.job_list.jobs.push_back(colour_job(layout_.job_list, "Alpha", 3, 0));
        // The last argument continues Alpha's numbering. Beta's pages have ids 4 and 5 and colours
        // 3 and 4, which is why expect_side() looks up a colour by page id minus one.
        layout_.job_list.jobs.push_back(colour_job(layout_.job_list, "Beta", 2, 3));
        layout_.settings.paper = PaperSize::Letter;
        layout_.settings.printer = "Office";
        printers_.device_settings["Office"] = bytes_of("media=na_letter_8.5x11in sides=one-sided");
    }
    void TearDown() override { unsetenv("APPDATA"); }

    // Prints the layout as the tests have left it; without a selection the whole of it, otherwise
    // the pages with the given ids. Tests edit layout_ directly, so the generation is raised on
    // each call to mark it as changed. print_all() reports through status_, sheets_ and pages_.
    bool print(std::optional<std::span<const std::uint64_t>> selection = std::nullopt) {
        ++layout_.generation;
        return print_all(PrintTarget{layout_, printers_, {}, fonts_, status_, sheets_, pages_},
                         selection);
    }

    // The document the queue received, in a file of its own; empty when none arrived.
    fs::path received() {
        const auto pdf = wait_for_output(out_);
        if (!pdf) return {};
        const fs::path path = server_->dir() / "received.pdf";
        // The unnamed stream is closed at the end of this statement, so the file is fully written
        // before a tool opens it.
        std::ofstream(path, std::ios::binary) << *pdf;
        return path;
    }

    // The images of the received document, one per page, as pdfimages writes them.
    std::vector<Ppm> images(const fs::path& pdf) {
        const fs::path dir = server_->dir() / "images";
        fs::create_directories(dir);
        const auto r = run_command("pdfimages " + quoted(pdf) + " " + quoted(dir / "im"));
        EXPECT_TRUE(r.ok) << r.out;
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
        // A directory is listed in no particular order; pdfimages numbers its files, so sorting by
        // name restores the page order.
        std::sort(files.begin(), files.end());
        std::vector<Ppm> out;
        for (const auto& f : files) {
            auto p = read_ppm(f);
            EXPECT_TRUE(p) << f;
            // An unreadable picture fails the test but leaves the list shorter, so callers compare
            // the size before they index it.
            if (p) out.push_back(std::move(*p));
            // The directory is used again by a second call in the same test, which must not find
            // these pictures.
            fs::remove(f);
        }
        return out;
    }

    // Whether the upright picture shows `side` (drawn at `dpi` and turned): every cell's
    // centre has its page's colour; a blank page is white there.
    void expect_side(const Ppm& image, const SpoolPage& page, float dpi, std::size_t n) {
        const SheetSide& side = layout_.sides[page.side];
        // Cells are measured in points, 72 to the inch; at 200 dpi one point is about 2.78 pixels.
        const float s = dpi / 72.0f;
        // A side wider than high is printed turned onto upright paper.
        const bool turned = side.width > side.height;
        for (const SideCell& cell : side.cells) {
            const auto px = static_cast<std::uint32_t>((cell.x + cell.w / 2) * s);
            const auto py = static_cast<std::uint32_t>((cell.y + cell.h / 2) * s);
            // A quarter turn clockwise. On a 1700 by 2200 picture, the side's point (550, 850) is
            // found at x = 1700 - 1 - 850 = 849, y = 550.
            const std::uint32_t x = turned ? image.width - 1 - py : px;
            const std::uint32_t y = turned ? px : py;
            // Also catches a point beyond the edge in the turned case, where the unsigned
            // subtraction would wrap to a huge number.
            ASSERT_LT(x, image.width);
            ASSERT_LT(y, image.height);
            // White stays the expected colour for a blank page and for a cell that holds no page.
            Rgb want{255, 255, 255};
            if (!page.blank && cell.page_id) want = page_colour(*cell.page_id - 1);
            const Rgb got = image.at(x, y);
            // Each channel may differ by up to three levels.
            EXPECT_NEAR(got.r, want.r, 3) << "page " << n;
            EXPECT_NEAR(got.g, want.g, 3) << "page " << n;
            EXPECT_NEAR(got.b, want.b, 3) << "page " << n;
        }
    }

    std::unique_ptr<CupsServer> server_;
    fs::path out_;
    LayoutState layout_;
    PrinterState printers_;
    RenderFonts fonts_;
    std::string status_;
    std::uint64_t sheets_ = 0;
    std::uint64_t pages_ = 0;
};

TEST_F(PrintChain, DoubleSidedCopiesArriveAsWholeSheetsInOrder) {
    layout_.settings.layout = LayoutMode::TwoUp;
    layout_.settings.double_sided = true;
    layout_.settings.copies = 2;
    layout_.settings.collate = true;
    ASSERT_TRUE(print()) << status_;
    // Five pages two-up: sheet 0 front and back, sheet 1 a front whose back is blank; twice.
    ASSERT_EQ(layout_.sides.size(), 3u);
    // Three sides and the blank back make four a copy, eight for two copies. Those are two sheets
    // a copy, four in all, and five layout pages printed twice make ten.
    EXPECT_EQ(status_, "Printing to Office: 8 side(s) sent");
    EXPECT_EQ(sheets_, 4u);
    EXPECT_EQ(pages_, 10u);

    const fs::path pdf = received();
    ASSERT_FALSE(pdf.empty()) << server_->error_log();
    const auto check = run_command("qpdf --check " + quoted(pdf));
    EXPECT_TRUE(check.ok) << check.out;
    const auto info = run_command("pdfinfo " + quoted(pdf));
    // The line break in the searched text ties the match to the end of the number.
    EXPECT_NE(info.out.find("Pages:           8\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Page size:       612 x 792 pts (letter)"), std::string::npos)
        << info.out;
    // Every image at the drawing resolution: 200 dpi, below the printer's 600.
    const auto list = run_command("pdfimages -list " + quoted(pdf));
    std::istringstream rows(list.out);
    std::string line;
    int image_rows = 0;
    while (std::getline(rows, line)) {
        std::istringstream f(line);
        std::vector<std::string> cols{std::istream_iterator<std::string>(f), {}};
        // Skips the heading and the ruled line of the table, as well as entries of another type
        // such as masks.
        if (cols.size() < 14 || cols[2] != "image") continue;
        ++image_rows;
        // Letter paper at 200 dpi: 8.5 inches give 1700 pixels and 11 inches give 2200.
        EXPECT_EQ(cols[3], "1700");  // the side turned upright
        EXPECT_EQ(cols[4], "2200");
        EXPECT_EQ(cols[5], "rgb");
        EXPECT_EQ(cols[8], "image") << line;  // Flate: lossless, as sent
        EXPECT_EQ(cols[12], "200") << line;
        EXPECT_EQ(cols[13], "200") << line;
    }
    EXPECT_EQ(image_rows, 8) << list.out;

    const std::vector<Ppm> pictures = images(pdf);
    ASSERT_EQ(pictures.size(), 8u);
    // Each entry is a side's index and whether it is the blank back behind that side. The full run
    // comes twice, which is what collated copies mean; uncollated ones would repeat sheet by
    // sheet.
    const std::vector<SpoolPage> want = {{0}, {1}, {2}, {2, true}, {0}, {1}, {2}, {2, true}};
    for (std::size_t i = 0; i < want.size(); ++i) expect_side(pictures[i], want[i], 200, i);

    const auto jobs = server_jobs("Office");
    // Both copies travel inside one document, so the server sees a single job.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].name, "Alpha");
    EXPECT_EQ(jobs[0].sides, "two-sided-long-edge");  // the duplex, over the stored one-sided
}

// Pages whose every row differs: a picture of a colour pattern, drawn scaled up.
Job pattern_job(JobList& list, std::size_t count) {
    // Builds the given number of Letter pages, each with a 75 by 97 picture. A shift, a lost row
    // or a swapped page changes the pixels, which the flat colours of colour_job() could not show
    // everywhere.
    Job job{"Pattern", {}};
    for (std::size_t k = 0; k < count; ++k) {
        std::vector<std::uint8_t> rgba;
        for (std::uint32_t y = 0; y < 97; ++y) {
            for (std::uint32_t x = 0; x < 75; ++x) {
                // The casts keep the low eight bits: for x = 74 and k = 6, 222 + 240 = 462 becomes
                // 206. The term in k makes each page's colours differ.
                rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 3 + k * 40),
                                         static_cast<std::uint8_t>(y * 2 + x),
                                         static_cast<std::uint8_t>((x * y + k) % 256), 255});
            }
        }
        Page page;
        page.id = list.issue_page_id();
        page.w = 612;
        page.h = 792;
        page.content =
            PageContent::Image{"", std::nullopt, make_page_image(75, 97, std::move(rgba))};
        job.pages.push_back(std::move(page));
    }
    return job;
}

// Compares each printed picture pixel by pixel with the same side drawn by print_side_image().
// Seven pages give four sides two-up and seven sides one-up.
TEST_F(PrintChain, PrintedPicturesAreTheSidesDrawnDirectly) {
    layout_.job_list.jobs.clear();
    layout_.job_list.jobs.push_back(pattern_job(layout_.job_list, 7));
    // Two-up sides are wider than high and printed turned; one-up sides are upright.
    for (LayoutMode mode : {LayoutMode::TwoUp, LayoutMode::OneUp}) {
        layout_.settings.layout = mode;
        // The server still lists the first round's job in the second round, so the new one is
        // recognised by the grown count.
        const std::size_t jobs_before = server_jobs("Office").size();
        ASSERT_TRUE(print()) << status_;
        std::vector<JobRecord> jobs;
        // Waits up to a minute. The queue's output is read after the job has completed, as it
        // could otherwise still be the document of the round before.
        for (int i = 0; i < 600; ++i) {
            jobs = server_jobs("Office");
            if (jobs.size() > jobs_before && jobs.back().state == IPP_JSTATE_COMPLETED) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The loop also ends when time runs out, so both conditions are asserted here.
        ASSERT_EQ(jobs.size(), jobs_before + 1);
        ASSERT_EQ(jobs.back().state, IPP_JSTATE_COMPLETED);
        const fs::path pdf = received();
        ASSERT_FALSE(pdf.empty()) << server_->error_log();
        const std::vector<Ppm> pictures = images(pdf);
        ASSERT_EQ(pictures.size(), layout_.sides.size());

        // print() has worked out layout_.sides by now; the direct drawing uses the same sides, so
        // the two can differ only in drawing and transport.
        const RenderContext context = make_render_context(layout_, {}, fonts_);
        std::vector<SpoolPage> pages;
        for (std::size_t i = 0; i < layout_.sides.size(); ++i) pages.push_back({i});
        const PrintPageSource source{pages, false, layout_.sides, layout_.job_list, context};
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const auto drawn = print_side_image(source, i, 200);
            ASSERT_TRUE(drawn);
            const std::uint32_t w = drawn->width(), h = drawn->height();
            const bool turned = w > h;
            const Ppm& got = pictures[i];
            ASSERT_EQ(got.width, turned ? h : w);
            ASSERT_EQ(got.height, turned ? w : h);
            std::size_t wrong = 0;
            for (std::uint32_t y = 0; y < got.height; ++y) {
                for (std::uint32_t x = 0; x < got.width; ++x) {
                    // The inverse of the turn in expect_side(): with h = 1700, the printed pixel
                    // (849, 550) comes from the drawn pixel (550, 850).
                    const Rgba8 p = turned ? drawn->pixel(y, h - 1 - x) : drawn->pixel(x, y);
                    // Lays a colour already multiplied by its alpha over white: 100 at alpha 200
                    // becomes 155, and a fully transparent pixel becomes 255. The minimum keeps
                    // the sum within a byte.
                    const auto white = [&](std::uint8_t c) { return std::min(255, c + 255 - p.a); };
                    const Rgb g = got.at(x, y);
                    // Differences are counted so that a bad side gives one failure, not one for
                    // each of its 3.7 million pixels.
                    wrong += g.r != white(p.r) || g.g != white(p.g) || g.b != white(p.b);
                }
            }
            EXPECT_EQ(wrong, 0u) << "side " << i << (turned ? " (turned)" : "");
        }
    }
}

// Pages drawn on several threads at once, some left out, still arrive in page order; a page
// source that fails ends the job with its reason instead of leaving the other threads waiting.
TEST_F(PrintChain, PagesDrawnTogetherArriveInOrder) {
    PrintRequest request;
    request.printer = "Office";
    request.document = "Together";
    const PrintPlan plan{true, 3};
    // Called from several threads at once, so it captures nothing and makes a new pixmap for each
    // page.
    auto source = [](std::size_t i, float) -> std::optional<Pixmap> {
        if (i == 2 || i == 5) return std::nullopt;
        auto p = Pixmap::create(170, 220);
        const Rgb c = page_colour(i);
        p->fill(Rgba8{c.r, c.g, c.b, 255});
        return std::move(*p);
    };
    const auto printed = print_pages_gdi(request, 9, source, plan);
    ASSERT_TRUE(printed) << printed.error();
    // Nine pages less the two left out; skipped pages are not counted and are no error.
    EXPECT_EQ(*printed, 7u);
    const fs::path pdf = received();
    ASSERT_FALSE(pdf.empty()) << server_->error_log();
    const std::vector<Ppm> pictures = images(pdf);
    const std::vector<std::size_t> want = {0, 1, 3, 4, 6, 7, 8};
    ASSERT_EQ(pictures.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        const Rgb c = page_colour(want[k]);
        const Rgb got = pictures[k].at(85, 110);
        // The colours must match exactly here, without the tolerance of expect_side().
        EXPECT_TRUE(got.r == c.r && got.g == c.g && got.b == c.b) << "page " << k;
    }

    // Page 4 throws on whichever thread draws it. The call must still return, with the exception's
    // text inside the error message.
    auto failing = [&](std::size_t i, float dpi) -> std::optional<Pixmap> {
        if (i == 4) throw std::runtime_error("the side could not be drawn");
        return source(i, dpi);
    };
    const auto failed = print_pages_gdi(request, 9, failing, plan);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Printing to \"Office\" failed (the side could not be drawn).");
}

// With double-sided printing, Alpha's three sides are filled up to four, so that Beta begins on a
// sheet of its own.
TEST_F(PrintChain, ASeparatedJobIsASecondSpoolJob) {
    layout_.settings.use_separate_jobs = true;
    layout_.settings.separate_jobs = JobSeparation::NewPrinterJob;
    layout_.settings.double_sided = true;
    layout_.settings.binding = Binding::ShortSide;
    ASSERT_TRUE(print()) << status_;
    EXPECT_EQ(status_, "Printing to Office: 6 side(s) sent");  // 3 + blank back, 2
    // Wait until the server has both jobs done; the file holds the last one.
    std::vector<JobRecord> jobs;
    // Polls for up to 30 seconds; the size is tested first, so jobs[1] is not read before it
    // exists.
    for (int i = 0; i < 300; ++i) {
        jobs = server_jobs("Office");
        if (jobs.size() == 2 && jobs[1].state == IPP_JSTATE_COMPLETED) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].name, "Alpha");
    EXPECT_EQ(jobs[1].name, "Beta");
    EXPECT_EQ(jobs[0].sides, "two-sided-short-edge");
    EXPECT_EQ(jobs[1].sides, "two-sided-short-edge");
    const fs::path pdf = received();
    ASSERT_FALSE(pdf.empty());
    const auto info = run_command("pdfinfo " + quoted(pdf));
    // Two pages are Beta alone: its sides fill one sheet, so no blank back is added.
    EXPECT_NE(info.out.find("Pages:           2\n"), std::string::npos) << info.out;
}

TEST_F(PrintChain, TheUsersDefaultsDoNotChangeTheLayout) {
    // Defaults of the user's lpoptions would put two pages on a sheet and print copies.
    fs::create_directories(server_->home() / ".cups");
    std::ofstream(server_->home() / ".cups" / "lpoptions")
        << "Default Office number-up=2 copies=3 orientation-requested=4\n";
    layout_.settings.copies = 0;  // counts as one
    ASSERT_TRUE(print()) << status_;
    // Five pages, one to a side, printed once. Had the defaults applied, the page count or the
    // paper size checked below would differ.
    EXPECT_EQ(status_, "Printing to Office: 5 side(s) sent");
    EXPECT_EQ(sheets_, 5u);
    EXPECT_EQ(pages_, 5u);
    const fs::path pdf = received();
    ASSERT_FALSE(pdf.empty());
    const auto info = run_command("pdfinfo " + quoted(pdf));
    EXPECT_NE(info.out.find("Pages:           5\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Page size:       612 x 792 pts (letter)"), std::string::npos)
        << info.out;
    EXPECT_EQ(images(pdf).size(), 5u);
}

// The selection holds page ids. Beta's two sides are sent twice, which makes four, while the
// counters advance by all five sheets and pages for each copy.
TEST_F(PrintChain, ASelectionPrintsItsSidesAndCountsTheWholeLayout) {
    layout_.settings.copies = 2;
    const std::vector<std::uint64_t> beta = {4, 5};
    ASSERT_TRUE(print(beta)) << status_;
    EXPECT_EQ(status_, "Printing to Office: 4 side(s) sent");
    EXPECT_EQ(sheets_, 10u);  // five sheets, twice
    EXPECT_EQ(pages_, 10u);
    const fs::path pdf = received();
    ASSERT_FALSE(pdf.empty());
    const std::vector<Ppm> pictures = images(pdf);
    ASSERT_EQ(pictures.size(), 4u);
    // Side indices start at zero, so page ids 4 and 5 are sides 3 and 4 in this one-up layout.
    const std::vector<SpoolPage> want = {{3}, {4}, {3}, {4}};
    for (std::size_t i = 0; i < want.size(); ++i) expect_side(pictures[i], want[i], 200, i);
    EXPECT_EQ(server_jobs("Office").at(0).name, "Beta");
}

TEST_F(PrintChain, FailuresLeaveTheCountersAlone) {
    // Starting from values other than zero shows a reset to zero as well as an unwanted increase.
    sheets_ = 7;
    pages_ = 9;
    layout_.settings.printer = "Nowhere";
    EXPECT_FALSE(print());
    EXPECT_EQ(status_, "Could not open printer \"Nowhere\".");

    // A queue that takes no jobs.
    layout_.settings.printer = "Office";
    const auto rejected = run_command("cupsreject Office");
    ASSERT_TRUE(rejected.ok) << rejected.out;
    EXPECT_FALSE(print());
    EXPECT_EQ(status_, "Could not start print job.");
    // The queue is opened again so that the last failure comes from the stopped server. Stopping
    // has to come last, since cupsreject and cupsaccept need a running server.
    ASSERT_TRUE(run_command("cupsaccept Office").ok);

    server_->stop();
    EXPECT_FALSE(print());
    EXPECT_EQ(status_, "Could not open printer \"Office\".");
    EXPECT_EQ(sheets_, 7u);
    EXPECT_EQ(pages_, 9u);
}

TEST_F(PrintChain, AJobTheServerDropsWhileItIsSentIsAFailure) {
    PrintRequest request;
    request.printer = "Office";
    request.document = "Dropped";
    int drawn = 0;
    auto source = [&](std::size_t i, float) {
        // The server cancels the job (as "cancel -a" does) before its second page arrives.
        if (i == 1) {
            // Cancelling inside the page source fixes the moment: the job has been started and
            // page 1 is not yet handed over.
            EXPECT_TRUE(run_command("cancel -a Office").ok);
        }
        ++drawn;
        auto p = Pixmap::create(100, 130);
        p->fill(Rgba8{200, 10, 10, 255});
        return std::optional<Pixmap>(std::move(*p));
    };
    const auto printed = print_pages_gdi(request, 3, source);
    ASSERT_FALSE(printed) << *printed << " pages sent";
    EXPECT_TRUE(printed.error().starts_with("Printing to \"Office\" failed (")) << printed.error();
    // The reason must mention the cancelling, so that the user learns why the job ended.
    EXPECT_NE(printed.error().find("cancel"), std::string::npos) << printed.error();
}

TEST_F(PrintChain, AJobWithNothingToSendIsCancelledAndReported) {
    PrintRequest request;
    request.printer = "Office";
    request.document = "Empty";
    auto none = [](std::size_t, float) { return std::optional<Pixmap>(); };
    // Three pages were asked for and none could be drawn, which is an error; asking for zero pages
    // below succeeds with a count of zero.
    const auto failed = print_pages_gdi(request, 3, none);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Printing to \"Office\" failed (no page could be drawn).");
    const auto empty = print_pages_gdi(request, 0, none);
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(*empty, 0u);
    const auto jobs = server_jobs("Office");
    ASSERT_EQ(jobs.size(), 2u);
    // Both calls had already created a job on the server, and neither may leave it waiting in the
    // queue.
    for (const JobRecord& job : jobs) EXPECT_EQ(job.state, IPP_JSTATE_CANCELED) << job.id;
}

// A server that freezes part-way through a job cannot be told to cancel it then; the job is
// cancelled once the server answers again, by the next printer list or the next print.
TEST_F(PrintChain, AJobCutOffByAFrozenServerIsCancelledWhenItAnswersAgain) {
    using namespace std::chrono_literals;
    // The server is kept for both rounds, so the second check also covers the job left by the
    // first.
    for (const bool next_is_print : {false, true}) {
        SCOPED_TRACE(next_is_print ? "then a print" : "then a printer list");
        {
            auto device = PrintDevice::open("Office", "", 1s);
            ASSERT_TRUE(device) << device.error().reason;
            ASSERT_TRUE(device->start_job("Frozen", PrintSides::AsSettings));
            // This small write succeeds, so the job already has data on the server when it
            // freezes.
            ASSERT_TRUE(device->write(bytes_of("%PDF-1.4\n")));
            server_->freeze();
            // More than the connection holds while nobody reads it.
            EXPECT_FALSE(device->write(Bytes(std::size_t{32} << 20, ' ')));
        }
        // The device has gone out of scope while the server was still frozen, so its own clean-up
        // could not reach the server.
        server_->thaw();
        if (next_is_print) {
            // The new print must succeed itself, besides clearing away the job that was cut off.
            EXPECT_TRUE(print()) << status_;
            EXPECT_TRUE(wait_for_output(out_));
        } else {
            EXPECT_FALSE(list_printers().names.empty());
        }
        for (const JobRecord& job : server_jobs("Office")) {
            if (job.name == "Frozen") {
                EXPECT_EQ(job.state, IPP_JSTATE_CANCELED) << "job " << job.id << " is left";
            }
        }
    }
}

}  // namespace
}  // namespace qb
