// The PDF command end to end: the dialog (a zenity stand-in), the rendered sides and the
// status texts, with the file checked by qpdf and pdfinfo.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/commands.h"
#include "app/commands_fixture.h"
#include "export/pdf_export.h"

namespace qb::test {
namespace {

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

using PdfCommandTest = CommandsTest;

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
    app.settings.layout = LayoutMode::TwoUp;
    const fs::path out = dir_ / "out.pdf";
    stub_zenity(out.string() + "\\n", 0);
    create_pdf(app);
    EXPECT_EQ(app.status, "Created PDF file " + out.string() + " (2 sheets)");
    const auto args = zenity_args();
    EXPECT_NE(std::find(args.begin(), args.end(), "--filename=Résumé (Q4).pdf"), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "--file-filter=PDF file | *.[pP][dD][fF]"),
              args.end());

    EXPECT_NE(run("qpdf --check '" + out.string() + "' 2>&1").find("No syntax or stream"),
              std::string::npos);
    const std::string info = run("pdfinfo '" + out.string() + "'");
    EXPECT_NE(info.find("Rsum Q4"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    // Two Letter pages side by side on a landscape A4 sheet.
    EXPECT_NE(info.find("841.89 x 595.28 pts"), std::string::npos) << info;
}

TEST_F(PdfCommandTest, WriteFailuresAreReported) {
    App app;
    add_job(app, "a", 1);
    const fs::path out = dir_ / "missing" / "out.pdf";
    stub_zenity(out.string() + "\\n", 0);
    create_pdf(app);
    EXPECT_EQ(app.status, "Unable to create the file \"" + out.string() +
                              "\" (No such file or directory (os error 2)).");
}

TEST_F(PdfCommandTest, RenderSheetsGivesEachSideAtItsSize) {
    App app;
    add_job(app, "a", 2);
    app.job_list.jobs[0].pages[1].rotation = 1;
    app.settings.bypass = true;
    const auto sheets = render_sheets(app, app.letterheads, app.fonts, 72.0f);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].width, 612u);
    EXPECT_EQ(sheets[0].height, 792u);
    EXPECT_EQ(sheets[1].width_pt, 792.0f);
    EXPECT_EQ(sheets[1].height_pt, 612.0f);
    // Blank pages on white: every pixel opaque white.
    EXPECT_EQ(sheets[1].pixels.size(), std::size_t{792} * 612 * 4);
    EXPECT_EQ(sheets[1].pixels[3], 255);
    EXPECT_EQ(sheets[1].pixels[0], 255);
}

}  // namespace
}  // namespace qb::test
