// The PDF command end to end: the dialog (a zenity stand-in), the rendered sides and the
// status texts, with the file checked by qpdf and pdfinfo.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/commands.h"
#include "app/commands_fixture.h"
#include "export/pdf_export.h"
#include "model/letterhead.h"
#include "model/page_tag.h"
#include "model/sample.h"
#include "render/font.h"
#include "render/pixmap.h"

namespace qb::test {
namespace {

// Runs a shell command and returns what it wrote to standard output. The exit status is dropped
// and a command that can't be started gives an empty string, so callers judge by the text. Lines
// longer than the buffer arrive in pieces and are joined again.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

class PdfCommandTest : public CommandsTest {
  protected:
    // Samples, a picture, a note, the letterhead, the page tag and borders, four up.
    void busy_layout(App& app) {
        app.fonts = load_render_fonts();
        add_start_samples(app.job_list);
        const fs::path picture = dir_ / "photo.png";
        write_png_file(picture, 300, 200);
        // Prints nothing and exits with 1, the answer of a cancelled dialog, in case opening the
        // picture asks something.
        stub_zenity("", 1);
        open_path(app, picture);
        // Relies on the samples added above: the first job must already exist and have at least
        // two pages.
        app.job_list.jobs[0].pages[1].notes.push_back(note_from_preset("Confidential"));
        app.letterheads.push_back(builtin_letterhead(app.job_list));
        app.page_tags = default_page_tags();
        app.settings.layout = LayoutMode::FourUp;
        app.settings.use_letterhead = true;
        // A tag that showed the time could differ between two exports and break the byte
        // comparisons of the tests that use this layout.
        app.settings.use_page_tag = true;  // "Company Confidential": no clock in it
        app.settings.use_borders = true;
        // The jobs and settings were changed in place, so the generation is raised by hand.
        ++app.generation;
    }
};

TEST_F(PdfCommandTest, NothingToSaveWithoutPages) {
    App app;
    add_job(app, "empty", 0);
    stub_zenity("", 0);
    create_pdf(app);
    EXPECT_EQ(app.status, "There is nothing to save.");
    EXPECT_TRUE(zenity_args().empty());  // no dialog was shown
}

TEST_F(PdfCommandTest, CancelChangesNothing) {
    App app;
    add_job(app, "a", 1);
    // A known text to start from shows that cancelling neither clears the status nor writes a new
    // one.
    app.status = "before";
    stub_zenity("", 1);
    create_pdf(app);
    EXPECT_EQ(app.status, "before");
}

TEST_F(PdfCommandTest, WritesEveryRenderedSideAndReports) {
    App app;
    // The first job is empty: it still gives the title and the suggested name.
    add_job(app, "Résumé (Q4)", 0);
    add_job(app, "pages", 3);
    // Three pages at two to a side need two sides, the last half filled. Both the "(2 sheets)" of
    // the status and the page count from pdfinfo follow from this.
    app.settings.layout = LayoutMode::TwoUp;
    const fs::path out = dir_ / "out.pdf";
    // The dialog's answer ends in a line break, which must not stay in the path: the status below
    // has the bare file name.
    stub_zenity(out.string() + "\\n", 0);
    create_pdf(app);
    EXPECT_EQ(app.status, "Created PDF file " + out.string() + " (2 sheets)");
    const auto args = zenity_args();
    EXPECT_NE(std::find(args.begin(), args.end(), "--filename=Résumé (Q4).pdf"), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "--file-filter=PDF file | *.[pP][dD][fF]"),
              args.end());

    // Error output is folded into standard output, the only stream run() reads, so any complaint
    // from qpdf goes through the same search.
    EXPECT_NE(run("qpdf --check '" + out.string() + "' 2>&1").find("No syntax or stream"),
              std::string::npos);
    const std::string info = run("pdfinfo '" + out.string() + "'");
    // The document title loses the accented letters and the brackets, while the suggested file
    // name above keeps them.
    EXPECT_NE(info.find("Rsum Q4"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    // Two Letter pages side by side on a landscape A4 sheet.
    EXPECT_NE(info.find("841.89 x 595.28 pts"), std::string::npos) << info;
}

TEST_F(PdfCommandTest, WriteFailuresAreReported) {
    App app;
    add_job(app, "a", 1);
    // The directory is never created, so the dialog succeeds and the failure comes only when the
    // file is opened, as the system's error 2.
    const fs::path out = dir_ / "missing" / "out.pdf";
    stub_zenity(out.string() + "\\n", 0);
    create_pdf(app);
    EXPECT_EQ(app.status, "Unable to create the file \"" + out.string() +
                              "\" (No such file or directory, os error 2).");
}

TEST_F(PdfCommandTest, RenderSheetsGivesEachSideAtItsSize) {
    App app;
    add_job(app, "a", 2);
    app.job_list.jobs[0].pages[1].rotation = 1;
    // With bypass each page gets a side of its own in the page's own size, so two pages give two
    // sides.
    app.settings.bypass = true;
    // At 72 dots per inch a point is one pixel, so 612 x 792 points give as many pixels. The
    // quarter turn of the second page swaps the two to 792 x 612.
    const auto sheets = render_sheets(app, app.letterheads, app.fonts, 72.0f);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].width, 612u);
    EXPECT_EQ(sheets[0].height, 792u);
    EXPECT_EQ(sheets[1].width_pt, 792.0f);
    EXPECT_EQ(sheets[1].height_pt, 612.0f);
    // The rasteriser's own pixmap, not a copy. Blank pages on white: every pixel opaque white.
    ASSERT_NE(sheets[1].pixmap, nullptr);
    EXPECT_TRUE(sheets[1].pixels.empty());
    EXPECT_TRUE(has_whole_picture(sheets[1]));
    EXPECT_EQ(sheets[1].pixmap->width(), 792u);
    EXPECT_EQ(sheets[1].pixmap->pixel(0, 0), (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(sheets[1].pixmap->pixel(791, 611), (Rgba8{255, 255, 255, 255}));
}

TEST_F(PdfCommandTest, SidesDrawnOnSeveralThreadsGiveTheSameFile) {
    App app;
    busy_layout(app);

    auto bytes_with = [&](unsigned threads) {
        SheetSource source = export_sheet_source(app, app.letterheads, app.fonts, 50.0f);
        source.threads = threads;
        const fs::path out = dir_ / ("threads-" + std::to_string(threads) + ".pdf");
        // A lambda that returns a value can't use ASSERT_TRUE, which returns nothing. The title is
        // the same each time, so only the thread count varies.
        EXPECT_TRUE(write_pdf(source, out, "t"));
        std::ifstream in(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string one = bytes_with(1);
    // Guards the comparisons below: files that could not be read would give empty strings, and
    // those would be equal.
    EXPECT_GT(one.size(), 1000u);
    EXPECT_EQ(bytes_with(8), one);
    EXPECT_EQ(bytes_with(3), one);
}

// The export encodes the rasteriser's pixmaps as they are; the file is the one of the same
// sides copied out as RGBA bytes.
TEST_F(PdfCommandTest, TheExportIsTheFileOfTheSidesAsRgbaBytes) {
    App app;
    busy_layout(app);
    ASSERT_TRUE(write_pdf(export_sheet_source(app, app.letterheads, app.fonts, 50.0f),
                          dir_ / "pixmaps.pdf", "t"));

    const SheetSource source = export_sheet_source(app, app.letterheads, app.fonts, 50.0f);
    std::vector<RenderedSheet> copies;
    for (std::size_t i = 0; i < source.count; ++i) {
        std::optional<RenderedSheet> side = source.render(i);
        ASSERT_TRUE(side && side->pixmap);
        const Pixmap& px = *side->pixmap;
        // The copy keeps the side's sizes but lets go of the pixmap, leaving its pixels as the
        // only picture to write. The side itself still holds the pixmap, so px stays valid in the
        // loops.
        RenderedSheet copy = *side;
        copy.pixmap.reset();
        for (std::uint32_t y = 0; y < px.height(); ++y) {
            for (std::uint32_t x = 0; x < px.width(); ++x) {
                const Rgba8 p = px.pixel(x, y);
                // Rows from the top, each from the left, four bytes a pixel: pixel (x, y) starts
                // at byte 4 * (y * width + x).
                copy.pixels.insert(copy.pixels.end(), {p.r, p.g, p.b, p.a});
            }
        }
        copies.push_back(std::move(copy));
    }
    // With a single side, a mistake in the order of the sides would go unnoticed.
    ASSERT_GT(copies.size(), 1u);
    ASSERT_TRUE(write_pdf(copies, dir_ / "bytes.pdf", "t"));

    auto slurp = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string pixmaps = slurp(dir_ / "pixmaps.pdf");
    EXPECT_GT(pixmaps.size(), 1000u);
    EXPECT_EQ(pixmaps, slurp(dir_ / "bytes.pdf"));
}

}  // namespace
}  // namespace qb::test
