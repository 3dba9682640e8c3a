// What each page of a spool job shows: in bypass a PDF page drawn afresh from its file (its own
// page of it), every other page the composed side; a blank back is white paper.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/pdf_fixture.h"
#include "printing/print_command.h"

namespace qb {
namespace {

using namespace qb::test;

constexpr Rgba8 kGreen{0, 160, 0, 255};

class PrintSource : public ::testing::Test {
  protected:
    void SetUp() override {
        // Three pages of three sizes; each shows a black square at its top-left corner.
        write_pdf(pdf_, {{612, 792}, {300, 400}, {400, 500}});
        // The pages as a job holds them: the file's pages 2 and 0, with a stored picture that
        // is plain green, so that a fresh drawing from the file can be told apart.
        for (std::uint32_t index : {2u, 0u}) {
            std::vector<std::uint8_t> rgba;
            for (int i = 0; i < 16; ++i)
                rgba.insert(rgba.end(), {kGreen.r, kGreen.g, kGreen.b, 255});
            Page page;
            page.id = state_.job_list.issue_page_id();
            page.w = index == 2 ? 400 : 612;
            page.h = index == 2 ? 500 : 792;
            page.content =
                PageContent::Image{pdf_.string(), index, make_page_image(4, 4, std::move(rgba))};
            job_.pages.push_back(std::move(page));
        }
    }

    std::optional<Pixmap> draw(bool bypass, SpoolPage page, float dpi) {
        state_.job_list.jobs = {job_};
        state_.settings.bypass = bypass;
        ++state_.generation;
        layout_rebuild(state_);
        const RenderContext context = make_render_context(state_, {}, fonts_);
        const std::vector<SpoolPage> list = {page};
        const PrintPageSource source{list, bypass, state_.sides, state_.job_list, context};
        return print_side_image(source, 0, dpi);
    }

    static bool near(Rgba8 a, Rgba8 b) {
        return std::abs(a.r - b.r) < 8 && std::abs(a.g - b.g) < 8 && std::abs(a.b - b.b) < 8;
    }

    TempDir dir_;
    std::filesystem::path pdf_ = dir_ / "in.pdf";
    Job job_{"Scan", {}};
    LayoutState state_;
    RenderFonts fonts_;
};

TEST_F(PrintSource, BypassDrawsThePdfPageAfreshFromItsOwnPageNumber) {
    const auto fresh = draw(true, {0}, 300);
    ASSERT_TRUE(fresh);
    // Page 2 of the file (400 x 500 points) at 300 dpi, not the job's first page of the file.
    EXPECT_EQ(fresh->width(), 1667u);
    EXPECT_EQ(fresh->height(), 2084u);  // the page's shape: 1667 × 500 / 400
    EXPECT_TRUE(near(fresh->pixel(20, 20), {0, 0, 0, 255}));
    EXPECT_TRUE(near(fresh->pixel(fresh->width() / 2, fresh->height() - 20), {255, 255, 255, 255}));
}

TEST_F(PrintSource, TurnedPagesAndTheLayoutAreDrawnComposed) {
    // Without bypass: the composed side with the job's own picture.
    const auto composed = draw(false, {0}, 200);
    ASSERT_TRUE(composed);
    const SheetSide& side = state_.sides[0];
    EXPECT_EQ(composed->width(), static_cast<std::uint32_t>(std::round(side.width * 200 / 72)));
    EXPECT_TRUE(near(composed->pixel(composed->width() / 2, composed->height() / 2), kGreen));

    // In bypass, a page turned a quarter: its side (turned too) from the composed drawing.
    job_.pages[0].rotation = 1;
    const auto turned = draw(true, {0}, 300);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width(), 2083u);
    EXPECT_EQ(turned->height(), 1667u);
    EXPECT_TRUE(near(turned->pixel(turned->width() / 2, turned->height() / 2), kGreen));
}

TEST_F(PrintSource, ABlankBackIsWhitePaperOfItsSidesSize) {
    const auto blank = draw(false, {1, true}, 100);
    ASSERT_TRUE(blank);
    const SheetSide& side = state_.sides[1];
    EXPECT_EQ(blank->width(), static_cast<std::uint32_t>(std::round(side.width * 100 / 72)));
    EXPECT_EQ(blank->height(), static_cast<std::uint32_t>(std::round(side.height * 100 / 72)));
    for (std::uint32_t y = 0; y < blank->height(); y += 37) {
        for (std::uint32_t x = 0; x < blank->width(); x += 41) {
            ASSERT_EQ(blank->pixel(x, y).r, 255);
            ASSERT_EQ(blank->pixel(x, y).a, 255);
        }
    }
}

}  // namespace
}  // namespace qb
