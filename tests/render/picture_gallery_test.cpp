// Renders one picture per page content kind, note kind and tag kind into pictures/ in the
// build folder, for a person to look at; checks only that each picture was written whole.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>

#include "model/layout_settings.h"
#include "model/letterhead.h"
#include "model/sample.h"
#include "render/content_painter.h"
#include "render/note_painter.h"
#include "render/painter_support.h"
#include "render/tag_painter.h"

namespace qb {
namespace {

using test::fonts;

// The same factor must size the pixmap and go to the painters, or the drawing would not fill its
// picture. 1.5 pixels a point × 72 points an inch gives the 108.
constexpr float kScale = 1.5f;  // 108 dpi

// Rounds up, so that a page with a fraction of a pixel at its right or bottom edge still gets that
// column or row: 595.3 points × 1.5 = 892.95 becomes 893 pixels. A page of 612 × 792 points gives
// 918 × 1188.
Pixmap page_pixmap(const Page& page) {
    return test::white_page(static_cast<std::uint32_t>(std::ceil(kScale * page.w)),
                            static_cast<std::uint32_t>(std::ceil(kScale * page.h)));
}

// Writes the picture, then reads its size back from the file on disk rather than from memory. The
// ASSERT leaves only this helper, so after a failure the calling test goes on to its next picture.
void expect_written(const Pixmap& pm, const std::string& name) {
    test::write_png(pm, name);
    int w = 0, h = 0, comp = 0;
    const std::string file = (test::picture_folder() / (name + ".png")).string();
    ASSERT_TRUE(stbi_info(file.c_str(), &w, &h, &comp)) << file;
    EXPECT_EQ(w, static_cast<int>(pm.width()));
    EXPECT_EQ(h, static_cast<int>(pm.height()));
}

// A photograph stand-in: a sky gradient over a green hill with a sun.
PageImageRef landscape(std::uint32_t w, std::uint32_t h) {
    // Four bytes a pixel. Widening `w` first keeps the product out of 32-bit arithmetic, as in the
    // index below.
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(std::size_t{y} * w + x) * 4];
            const float fx = float(x) / float(w), fy = float(y) / float(h);
            // The skyline waves between 0.55 and 0.75 of the height. `y` grows downward, so a
            // larger `fy` than this is ground.
            const float hill = 0.65f + 0.1f * std::sin(fx * 6.0f);
            // The vertical distance is turned into widths so that the sun is round. At 3000 × 2000
            // its centre is (2250, 500) and its radius 0.08 × 3000 = 240 pixels.
            const float sun = std::hypot(fx - 0.75f, (fy - 0.25f) * float(h) / float(w));
            if (fy > hill) {
                p[0] = 40;
                p[1] = std::uint8_t(120 + 80 * (1 - fy));
                p[2] = 50;
            } else if (sun < 0.08f) {
                p[0] = 255;
                p[1] = 210;
                p[2] = 60;
            } else {
                // Even at the bottom edge these would reach only 190 and 230, so the casts to a
                // byte cannot overflow.
                p[0] = std::uint8_t(90 + 100 * fy);
                p[1] = std::uint8_t(150 + 80 * fy);
                p[2] = 240;
            }
            p[3] = 255;
        }
    }
    return make_page_image(w, h, std::move(px));
}

// Each block has its own page and pixmap, so a kind can be added without touching the others. The
// blocks share one folder, so their file names must differ.
TEST(PictureGallery, OnePicturePerContentKind) {
    const SizePt a4 = paper_size(PaperSize::A4);
    JobList list;
    // The blocks below index into this list without checking: they need a page in the first job
    // and two pages in the second.
    add_start_samples(list);
    {
        const Page& page = list.jobs[0].pages[0];
        Pixmap pm = page_pixmap(page);
        draw_page_content(pm, page, kScale, fonts(), true);
        expect_written(pm, "content-sample");
        Pixmap off = page_pixmap(page);
        // Only the last argument differs from the picture before, so the two files can be compared
        // side by side.
        draw_page_content(off, page, kScale, fonts(), false);
        expect_written(off, "content-sample-graphics-off");
        const Page& later = list.jobs[1].pages[1];
        Pixmap p2 = page_pixmap(later);
        draw_page_content(p2, later, kScale, fonts(), true);
        expect_written(p2, "content-sample-later-page");
    }
    {
        Page page;
        page.w = a4.w;
        page.h = a4.h;
        // A 3:2 landscape picture on an upright page shows how the painter fits a shape unlike the
        // page's.
        page.content = PageContent::Image{"landscape.png", {}, landscape(3000, 2000)};
        Pixmap pm = page_pixmap(page);
        draw_page_content(pm, page, kScale, fonts(), true);
        expect_written(pm, "content-image");
    }
    {
        Page page;
        page.w = a4.w;
        page.h = a4.h;
        std::vector<std::string> lines;
        for (int i = 1; i <= 70; ++i) {
            // Fixed widths keep the columns aligned. The first line has order 01037, qty 13 and
            // 19.75; the last has order 03590, qty 910 % 500 = 410 and 1382.50. The escapes are
            // the UTF-8 bytes of the euro sign, and the space after them ends the last escape: a
            // hex digit there would be read as part of it.
            lines.push_back(fmt::format("{:3}  order {:05}  qty {:4}  \xE2\x82\xAC {:8.2f}", i,
                                        1000 + i * 37, (i * 13) % 500, i * 19.75));
        }
        page.content = PageContent::Text{lines, true};
        Pixmap pm = page_pixmap(page);
        draw_page_content(pm, page, kScale, fonts(), true);
        expect_written(pm, "content-text");
    }
    {
        Page page;
        page.w = a4.w;
        page.h = a4.h;
        page.content = PageContent::Blank{};
        Pixmap pm = page_pixmap(page);
        draw_page_content(pm, page, kScale, fonts(), true);
        expect_written(pm, "content-blank");
    }
    {
        const LetterheadDef lh = builtin_letterhead(list);
        Pixmap pm = page_pixmap(lh.page);
        draw_page_content(pm, lh.page, kScale, fonts(), true);
        expect_written(pm, "content-letterhead");
    }
}

TEST(PictureGallery, OnePicturePerNoteKind) {
    const SizePt letter = paper_size(PaperSize::Letter);
    struct Kind {
        const char* preset;
        const char* file;
    };
    const Kind kinds[] = {{"Date stamp", "note-stamp"},
                          {"Sticky Note", "note-sticky"},
                          {"Text Note", "note-text"},
                          {"Rectangle", "note-rectangle"},
                          {"Ellipse", "note-ellipse"},
                          {"Highlight", "note-highlight"},
                          {"Confidential", "note-stamp-confidential"}};
    PlaceholderContext ctx;
    ctx.job_name = "Quarterly Report";
    ctx.page_number = 2;
    ctx.total_pages = 6;
    for (const Kind& k : kinds) {
        // A new page and pixmap for each kind, so that no note is drawn over another kind's
        // picture.
        Page page;
        page.w = letter.w;
        page.h = letter.h;
        page.content = PageContent::Sample{"Quarterly Report", 2, 11};
        Pixmap pm = page_pixmap(page);
        draw_page_content(pm, page, kScale, fonts(), true);
        // The preset where it is made, and a copy turned by 30 degrees further down.
        Note n = note_from_preset(k.preset);
        // Only `y` is moved; the other values stay as the preset gave them, for both drawings. The
        // second reuses this same note, so its `y` and `angle` are changed after the first is on
        // the pixmap.
        n.y = 250;
        draw_note(pm, n, kScale, fonts(), ctx);
        n.y = 560;
        n.angle = 30;
        draw_note(pm, n, kScale, fonts(), ctx);
        expect_written(pm, k.file);
    }
}

TEST(PictureGallery, PageTags) {
    const SizePt letter = paper_size(PaperSize::Letter);
    const std::vector<PageTag> tags = default_page_tags();
    PlaceholderContext ctx;
    ctx.job_name = "Quarterly Report";
    ctx.page_number = 3;
    ctx.total_pages = 12;
    ctx.inside_is_left = true;
    Page page;
    page.w = letter.w;
    page.h = letter.h;
    page.content = PageContent::Sample{"Quarterly Report", 3, 11};
    Pixmap pm = page_pixmap(page);
    draw_page_content(pm, page, kScale, fonts(), true);
    for (const PageTag& tag : tags) {
        if (tag.name == "Company Confidential") continue;  // the other footer is shown
        draw_page_tag(pm, tag, kScale, page.w, page.h, fonts(), ctx);
    }
    PageTag header;
    // One item that mixes three alignments, a line break and placeholders. It goes onto the same
    // pixmap as the default tags, so the single picture shows them together.
    header.items.push_back({TagPosition::Header,
                            "<Left><JobName><Right>Printed by <User><NewLine><Center>turned",
                            10,
                            10,
                            {30, 60, 170},
                            false});
    draw_page_tag(pm, header, kScale, page.w, page.h, fonts(), ctx);
    expect_written(pm, "tags");
}

}  // namespace
}  // namespace qb
