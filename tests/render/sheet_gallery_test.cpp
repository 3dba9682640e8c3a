// The two sample documents in every layout, with a page tag, notes, the letterhead and
// borders, written as PNG files under pictures/ for a person to look at, with a few
// pixels of each side checked.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "layout/imposition.h"
#include "model/letterhead.h"
#include "model/sample.h"
#include "render/painter_support.h"
#include "render/sheet_renderer.h"

namespace qb {
namespace {

using test::fonts;

bool yellowish(Rgba8 p) { return p.r > 200 && p.g > 170 && p.b < 160; }
bool bluish(Rgba8 p) { return p.b > 100 && p.r < 90; }
bool dark(Rgba8 p) { return p.r < 120 && p.g < 120 && p.b < 120; }

Rgba8 at(const SideImage& img, const PlacedPage& pp, float x, float y, float scale) {
    const Point p = pp.to_sheet.map({x, y});
    return img.pixmap.pixel(static_cast<std::uint32_t>(p.x * scale),
                            static_cast<std::uint32_t>(p.y * scale));
}

bool grey_ink(Rgba8 p) { return p.r < 200 && p.g < 200 && p.b < 200; }

// Any grey ink in the box of page points (x0, y0) to (x1, y1).
bool ink_in(const SideImage& img, const PlacedPage& pp, float x0, float y0, float x1, float y1,
            float scale) {
    for (float y = y0; y <= y1; y += 0.5f) {
        for (float x = x0; x <= x1; x += 0.5f) {
            if (grey_ink(at(img, pp, x, y, scale))) return true;
        }
    }
    return false;
}

TEST(SheetGallery, SampleJobsInEveryLayoutWithTagsNotesLetterheadAndBorders) {
    LayoutState state;
    add_start_samples(state.job_list);
    const LetterheadDef lh = builtin_letterhead(state.job_list);
    // A sticky note on the first page, a highlight on the report's second.
    Page& first = state.job_list.jobs[0].pages[0];
    first.notes.push_back(note_from_preset("Sticky Note"));
    Note mark = note_from_preset("Highlight");
    mark.y = 500;
    state.job_list.jobs[0].pages[1].notes.push_back(mark);
    const std::uint64_t first_id = first.id;
    state.page_tags = default_page_tags();
    const std::vector<LetterheadDef> letterheads = {lh};

    const float scale = 100.0f / 72.0f;
    struct Variant {
        LayoutMode layout;
        const char* name;
        std::size_t tag;  // 1: the page-number footer; 2: the watermark on every side
    };
    for (const Variant v :
         {Variant{LayoutMode::OneUp, "one_up", 1}, Variant{LayoutMode::TwoUp, "two_up", 1},
          Variant{LayoutMode::FourUp, "four_up", 1}, Variant{LayoutMode::EightUp, "eight_up", 2},
          Variant{LayoutMode::Booklet, "booklet", 1}}) {
        SCOPED_TRACE(v.name);
        state.settings = LayoutSettings{};
        state.settings.layout = v.layout;
        state.settings.use_page_tag = true;
        state.settings.page_tag = v.tag;
        state.settings.use_letterhead = true;
        state.settings.letterhead = 0;
        state.settings.use_borders = true;
        state.settings.border_style = BorderStyle::Medium;
        state.page_tags[2].apply = TagApply::EachSheet;
        state.sides = impose(state.job_list, state.settings, state.page_tags);
        ASSERT_FALSE(state.sides.empty());
        RenderContext ctx = make_render_context(state, letterheads, fonts());
        ctx.sources = test::march7();

        std::size_t placed_total = 0;
        for (std::size_t i = 0; i < state.sides.size(); ++i) {
            SCOPED_TRACE(i);
            auto img = render_sheet(state.job_list, state.sides[i], i, scale, ctx);
            ASSERT_TRUE(img);
            test::write_png(img->pixmap, fmt::format("sheet_{}_side{}", v.name, i + 1));
            placed_total += img->placed.size();
            for (const PlacedPage& pp : img->placed) {
                // The letterhead's band across the top of every page.
                EXPECT_TRUE(bluish(at(*img, pp, 300, 4, scale)));
                // The border frames the page, except in a booklet.
                const float left = pp.page_rect.x * scale;
                const Rgba8 edge = img->pixmap.pixel(
                    static_cast<std::uint32_t>(left),
                    static_cast<std::uint32_t>((pp.page_rect.y + pp.page_rect.h / 2) * scale));
                EXPECT_EQ(dark(edge), v.layout != LayoutMode::Booklet);
                if (pp.page_id == first_id) {
                    EXPECT_TRUE(yellowish(at(*img, pp, 306, 420, scale)));
                }
                if (v.tag == 1) {
                    // The page-number footer ends 36 points from the right, 22 from the bottom.
                    EXPECT_TRUE(ink_in(*img, pp, 500, 812, 559, 820, scale)) << pp.page_id;
                    // and nothing of it further left, where the footer's middle is empty.
                    EXPECT_FALSE(ink_in(*img, pp, 250, 812, 330, 820, scale)) << pp.page_id;
                }
            }
            if (v.tag == 2) {
                // The watermark across the middle of the side, a pale red.
                bool tinted = false;
                const std::uint32_t cx = img->pixmap.width() / 2, cy = img->pixmap.height() / 2;
                for (std::uint32_t y = cy - 40; y < cy + 40; ++y) {
                    for (std::uint32_t x = cx - 40; x < cx + 40; ++x) {
                        const Rgba8 p = img->pixmap.pixel(x, y);
                        tinted = tinted || (p.r > 200 && p.r - p.g > 40);
                    }
                }
                EXPECT_TRUE(tinted);
            }
        }
        // Every page of both jobs is placed once (booklets and n-up alike).
        EXPECT_EQ(placed_total, 9u);
    }
}

}  // namespace
}  // namespace qb
