// Our PDF files as other programs see them: qpdf and the poppler tools.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include <unistd.h>

#include "export/pdf_writer.h"
#include "export_fixture.h"

namespace qb {
namespace {

using namespace qb::test;
using ::testing::HasSubstr;

struct Side {
    std::uint32_t w, h;
    float w_pt, h_pt;
    const char* pdfinfo_size;  // a regular expression
};

// 200 dpi sides: A4, Letter landscape and a small card.
const Side kSides[] = {
    {1654, 2339, 595.2756f, 841.88983f, "595.28 x 841.89 pts \\(A4\\)"},
    {2200, 1700, 792.0f, 612.0f, "792 x 612 pts \\(letter\\)"},
    {800, 600, 288.0f, 216.0f, "288 x 216 pts"},
};

class PdfToolsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // ctest runs every test in a process of its own, several at once.
        dir_ = new fs::path(fs::temp_directory_path() /
                            ("qb-export-pdf-tools-" + std::to_string(::getpid())));
        fs::remove_all(*dir_);
        fs::create_directories(*dir_);
        sheets_ = new std::vector<RenderedSheet>();
        std::uint32_t seed = 1;
        for (const Side& s : kSides)
            sheets_->push_back(synthetic_sheet(s.w, s.h, s.w_pt, s.h_pt, seed++));
        ASSERT_TRUE(write_pdf(*sheets_, file(), "R\xC3\xA9sum\xC3\xA9 (Q4)"));
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir_);
        delete sheets_;
        delete dir_;
    }
    static fs::path file() { return *dir_ / "sheets.pdf"; }
    static std::string quoted() { return "'" + file().string() + "'"; }

    static fs::path* dir_;
    static std::vector<RenderedSheet>* sheets_;
};

fs::path* PdfToolsTest::dir_ = nullptr;
std::vector<RenderedSheet>* PdfToolsTest::sheets_ = nullptr;

TEST_F(PdfToolsTest, QpdfFindsNoFault) {
    const CommandResult r = run("qpdf --check " + quoted());
    EXPECT_TRUE(r.ok) << r.out;
    EXPECT_THAT(r.out, HasSubstr("No syntax or stream encoding errors found"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("WARNING")));
}

TEST_F(PdfToolsTest, PdfinfoReadsTitleProducerAndPageSizes) {
    const CommandResult r = run("pdfinfo -f 1 -l 3 " + quoted());
    ASSERT_TRUE(r.ok) << r.out;
    EXPECT_THAT(r.out, ::testing::ContainsRegex("Title: +Rsum Q4\n"));
    EXPECT_THAT(r.out, ::testing::ContainsRegex("Producer: +bindloom\n"));
    EXPECT_THAT(r.out, ::testing::ContainsRegex("Pages: +3\n"));
    for (std::size_t i = 0; i < std::size(kSides); ++i) {
        EXPECT_THAT(r.out, ::testing::ContainsRegex("Page +" + std::to_string(i + 1) + " size: +" +
                                                    kSides[i].pdfinfo_size + "\n"));
    }
}

TEST_F(PdfToolsTest, PdfimagesListsOneJpegAt200PpiPerPage) {
    const CommandResult r = run("pdfimages -list " + quoted());
    ASSERT_TRUE(r.ok) << r.out;
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    std::istringstream lines(r.out);
    std::string line;
    std::size_t n = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.size() < 14 || w[0].find_first_not_of("0123456789") != std::string::npos) continue;
        ASSERT_LT(n, std::size(kSides));
        const std::vector<std::string> want = {std::to_string(n + 1),
                                               "image",
                                               std::to_string(kSides[n].w),
                                               std::to_string(kSides[n].h),
                                               "rgb",
                                               "3",
                                               "8",
                                               "jpeg",
                                               "no"};
        const std::vector<std::string> got = {w[0], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9]};
        EXPECT_EQ(got, want) << line;
        EXPECT_EQ(w[12], "200") << line;  // x-ppi
        EXPECT_EQ(w[13], "200") << line;  // y-ppi
        ++n;
    }
    EXPECT_EQ(n, std::size(kSides)) << r.out;
}

// Decodes a binary PPM as pdftoppm writes it.
std::vector<std::uint8_t> read_ppm(const fs::path& p, std::uint32_t& w, std::uint32_t& h) {
    std::ifstream in(p, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> w >> h >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255) return {};
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 3);
    in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
    return px;
}

// Poppler's own rasteriser resamples pictures drawn at about their size, but from four times
// their size up it repeats each pixel; so the page is rendered at 800 dpi and every 4 x 4
// block of the result is one pixel of the picture as the PDF reader decoded it. (The A4
// side's 1654 pixels over 595.28 points fall just short of four times at 800 dpi.)
TEST_F(PdfToolsTest, PdftoppmGivesBackTheSidesPixels) {
    struct Crop {
        int page;
        std::uint32_t x, y, w, h;  // in pixels of the side
    };
    const Crop crops[] = {
        {3, 0, 0, 800, 600},       // the whole card
        {2, 0, 0, 500, 700},       // heading and text of the Letter side
        {2, 1000, 800, 600, 300},  // its translucent block
    };
    for (const Crop& c : crops) {
        const Side& side = kSides[c.page - 1];
        const fs::path prefix = *dir_ / ("page" + std::to_string(c.page));
        const CommandResult r =
            run("pdftoppm -r 800 -singlefile -f " + std::to_string(c.page) + " -l " +
                std::to_string(c.page) + " -x " + std::to_string(4 * c.x) + " -y " +
                std::to_string(4 * c.y) + " -W " + std::to_string(4 * c.w) + " -H " +
                std::to_string(4 * c.h) + " " + quoted() + " '" + prefix.string() + "'");
        ASSERT_TRUE(r.ok) << r.out;
        std::uint32_t w = 0, h = 0;
        const std::vector<std::uint8_t> got = read_ppm(prefix.string() + ".ppm", w, h);
        ASSERT_EQ(w, 4 * c.w);
        ASSERT_EQ(h, 4 * c.h);
        ASSERT_EQ(got.size(), std::size_t{w} * h * 3);
        const std::vector<std::uint8_t> want = sheet_to_rgb((*sheets_)[c.page - 1]);
        double total = 0;
        double squared = 0;
        for (std::uint32_t y = 0; y < c.h; ++y) {
            for (std::uint32_t x = 0; x < c.w; ++x) {
                for (int ch = 0; ch < 3; ++ch) {
                    int sum = 0;
                    for (std::uint32_t j = 0; j < 4; ++j) {
                        for (std::uint32_t i = 0; i < 4; ++i) {
                            sum += got[((4 * y + j) * w + 4 * x + i) * 3 + ch];
                        }
                    }
                    const double d =
                        sum / 16.0 - want[((c.y + y) * std::size_t{side.w} + c.x + x) * 3 + ch];
                    total += std::abs(d);
                    squared += d * d;
                }
            }
        }
        const double n = 3.0 * c.w * c.h;
        const double psnr = 10 * std::log10(255.0 * 255.0 * n / std::max(squared, 1.0));
        EXPECT_LT(total / n, 3.0) << "page " << c.page << " at " << c.x << ", " << c.y;
        EXPECT_GT(psnr, 35.0) << "page " << c.page << " at " << c.x << ", " << c.y;
    }
}

}  // namespace
}  // namespace qb
