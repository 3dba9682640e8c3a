/*
 * Checks render_sheet() and its helpers by rendering small made-up sides and looking at the
 * pixels, the placed pages and the text calls. The builders below make pages, a job list and
 * cells; a RenderContext adds settings, letterhead, tag and text sink, and render_sheet() returns
 * the side's pixmap with a `to_sheet` transform for each page it placed. The context refers to its
 * settings and holds plain pointers to the rest, so all of these must outlive it. Positions are in
 * points, and multiplying by the scale gives pixels.
 */
#include "render/sheet_renderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "render/painter_support.h"

namespace qb {
namespace {

using test::fonts;
using test::kWhite;

// Far enough inside the limits of reddish() that pixels blended a little with white at the block's
// edge still count.
constexpr Rgba8 kRed{220, 20, 20, 255};

// A picture page of w × h points (one pixel a point) on white, with `block` filled red.
Page picture_page(std::uint64_t id, std::uint32_t w, std::uint32_t h, std::uint32_t bx,
                  std::uint32_t by, std::uint32_t bw, std::uint32_t bh) {
    // Everything starts at 255, so the page is opaque white and the block needs only its colour
    // bytes. The block must lie inside w × h; nothing here checks it.
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4, 255);
    for (std::uint32_t y = by; y < by + bh; ++y) {
        for (std::uint32_t x = bx; x < bx + bw; ++x) {
            std::uint8_t* p = &px[(std::size_t{y} * w + x) * 4];
            p[0] = kRed.r;
            p[1] = kRed.g;
            p[2] = kRed.b;
        }
    }
    Page page;
    page.id = id;
    page.w = static_cast<float>(w);
    page.h = static_cast<float>(h);
    page.content = PageContent::Image{"block.png", std::nullopt, make_page_image(w, h, px)};
    return page;
}

// A text page of one line.
Page text_page(std::uint64_t id, float w, float h, std::string line) {
    Page page;
    page.id = id;
    page.w = w;
    page.h = h;
    page.content = PageContent::Text{{std::move(line)}, false};
    return page;
}

JobList one_job(std::vector<Page> pages, std::string name = "Job") {
    JobList list;
    list.jobs.push_back({std::move(name), std::move(pages)});
    // Above the ids that the tests give to the pages of their jobs.
    list.next_page_id = 100;
    return list;
}

// The defaults describe the only page of the first job. Tests that look at numbering set
// `tag_total` themselves.
SideCell cell_for(std::uint64_t id, float x, float y, float w, float h, std::int32_t number = 1,
                  std::uint64_t job = 0) {
    SideCell c;
    c.page_id = id;
    c.job_index = job;
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    c.tag_number = number;
    c.tag_total = 1;
    return c;
}

SheetSide side_of(float w, float h, std::vector<SideCell> cells) {
    SheetSide s;
    s.width = w;
    s.height = h;
    s.cells = std::move(cells);
    return s;
}

// Loose limits, so that resampled edges count as red, while white and greys cannot: red must be
// high with green and blue low.
bool reddish(Rgba8 p) { return p.r > 150 && p.g < 110 && p.b < 110; }

// The box of the reddish pixels, right and bottom exclusive.
std::optional<test::InkBox> red_box(const Pixmap& p) { return test::box_of(p, reddish); }

// Records each text with the size of the pixmap it went into, without drawing.
struct SizedText {
    // Tells which pixmap a text went to: the one of a page or the one of the whole side.
    std::uint32_t pixmap_w = 0;
    std::string text;
    float size = 0;
};
// Since nothing is painted, a render with this sink has no text in its pixels; such tests look at
// `calls` for text and at the pixmap for the rest. The context holds only a pointer, so the sink
// must live through the render.
class SizedSink final : public TextSink {
  public:
    std::vector<SizedText> calls;
    void text(Pixmap& p, const Font&, float size, std::string_view t, float, float, Rgb,
              float) override {
        // The text is copied, because a string_view need not stay valid after the call.
        calls.push_back({p.width(), std::string(t), size});
    }
    void text_rotated(Pixmap& p, const Font&, float size, std::string_view t, float, float, float,
                      Rgb, float) override {
        // Goes into the same list, so turned and upright text cannot be told apart afterwards.
        calls.push_back({p.width(), std::string(t), size});
    }
};

TEST(SheetRenderer, ToSheetFollowsTheCornerBlockForEveryQuarterTurnTrimmedOrNot) {
    // The block lies inside the page, away from the edges, so that the fixed trim keeps it.
    for (bool trimmed : {false, true}) {
        for (std::uint8_t r = 0; r < 4; ++r) {
            SCOPED_TRACE(testing::Message() << "rotation " << int{r} << " trimmed " << trimmed);
            // The block is off centre and not square, so a wrong turn or a mirrored page would put
            // it elsewhere.
            Page page = picture_page(1, 200, 300, 30, 40, 24, 16);
            page.rotation = r;
            const JobList jobs = one_job({page});
            LayoutSettings st;
            st.layout = trimmed ? LayoutMode::TwoUp : LayoutMode::OneUp;
            st.use_margins = trimmed;
            // Two steps of 0.03 cut 6% from each edge: 12 points of the width and 18 of the
            // height. The block starts at (30, 40), so it stays whole.
            st.enlarge = 2;
            const RenderContext ctx(st, fonts());
            const SheetSide side = side_of(520, 560, {cell_for(1, 40, 30, 440, 480)});
            const float S = 1.5f;
            auto img = render_sheet(jobs, side, 0, S, ctx);
            ASSERT_TRUE(img);
            ASSERT_EQ(img->placed.size(), 1u);
            const PlacedPage& pp = img->placed[0];
            // Where the block's corners land by to_sheet, in side pixels.
            const Point a = pp.to_sheet.map({30, 40}), b = pp.to_sheet.map({54, 56});
            // A turn changes which corner is the left or the upper one, so the two mapped corners
            // are sorted before the comparison.
            const float left = std::fmin(a.x, b.x) * S, right = std::fmax(a.x, b.x) * S;
            const float top = std::fmin(a.y, b.y) * S, bottom = std::fmax(a.y, b.y) * S;
            const auto box = red_box(img->pixmap);
            ASSERT_TRUE(box);
            // The drawn edges are resampled and the box has whole pixels, hence a tolerance of a
            // pixel and a half.
            EXPECT_NEAR(box->left, left, 1.5f);
            EXPECT_NEAR(box->right, right, 1.5f);
            EXPECT_NEAR(box->top, top, 1.5f);
            EXPECT_NEAR(box->bottom, bottom, 1.5f);
            // The placed page is centred in its cell and keeps the turned proportions.
            EXPECT_NEAR(pp.page_rect.x * 2 + pp.page_rect.w, 40 * 2 + 440, 0.01f);
            // Twice the centre is compared, which avoids halving: 30 × 2 + 480 = 540 for the cell.
            EXPECT_NEAR(pp.page_rect.y * 2 + pp.page_rect.h, 30 * 2 + 480, 0.01f);
            // An odd number of quarter turns swaps the sides, so 200 × 300 becomes 1.5 wide to 1
            // high. The trim takes the same share from both directions and leaves the proportions
            // alone.
            const float aspect = (r % 2 ? 300.0f / 200.0f : 200.0f / 300.0f);
            EXPECT_NEAR(pp.page_rect.w / pp.page_rect.h, aspect, 0.02f);
            if (!trimmed) {
                // The page's top-left corner goes to the corner that the turn takes it to,
                // within the part of a pixel by which the page pixmap was rounded up.
                const Point o = pp.to_sheet.map({0, 0});
                const RectPt& pr = pp.page_rect;
                // Indexed by the rotation: each quarter turn moves the page's first corner one
                // step clockwise. A trimmed page is left out because its corner is cut away and
                // falls outside `page_rect`.
                const Point want[4] = {{pr.x, pr.y},
                                       {pr.x + pr.w, pr.y},
                                       {pr.x + pr.w, pr.y + pr.h},
                                       {pr.x, pr.y + pr.h}};
                EXPECT_NEAR(o.x, want[r].x, 1.0f);
                EXPECT_NEAR(o.y, want[r].y, 1.0f);
            }
        }
    }
}

TEST(SheetRenderer, TrimRulesFollowLayoutBypassAndEnlarge) {
    struct Case {
        LayoutMode layout;
        bool bypass, margins, smart;
        std::uint32_t enlarge;
        bool trim;
        float fraction;
    };
    // The fraction is 0.03 for each step of `enlarge` and stops at 0.18, so 40 gives the same as
    // 6. In TwoUp the trim is on even with `enlarge` 0, and off in bypass. In OneUp it is off with
    // `enlarge` 0, and with 1 it is on even in bypass.
    const Case cases[] = {
        {LayoutMode::TwoUp, false, true, false, 1, true, 0.03f},
        {LayoutMode::FourUp, false, true, false, 6, true, 0.18f},
        {LayoutMode::FourUp, false, true, false, 40, true, 0.18f},
        {LayoutMode::TwoUp, false, true, false, 0, true, 0.0f},  // only the 1.6 factor
        {LayoutMode::TwoUp, false, true, true, 3, true, 0.0f},   // smart: no fixed fraction
        {LayoutMode::TwoUp, false, false, false, 3, false, 0.0f},
        {LayoutMode::OneUp, false, true, false, 0, false, 0.0f},
        {LayoutMode::OneUp, true, true, false, 1, true, 0.03f},  // bypass is not asked
        {LayoutMode::TwoUp, true, true, false, 1, false, 0.0f},
    };
    for (const Case& c : cases) {
        LayoutSettings st;
        st.layout = c.layout;
        st.bypass = c.bypass;
        st.use_margins = c.margins;
        st.smart_margins = c.smart;
        st.enlarge = c.enlarge;
        const TrimRule rule = trim_rule(st);
        EXPECT_EQ(rule.trim, c.trim) << static_cast<int>(c.layout) << " " << c.enlarge;
        EXPECT_FLOAT_EQ(rule.fraction, c.fraction)
            << static_cast<int>(c.layout) << " " << c.enlarge;
    }
}

TEST(SheetRenderer, TrimmedPagesAreDrawnAtOnePointSixTimesTheirScale) {
    // The text of a text page is drawn at 9.5 × s: its size shows the page scale.
    const JobList jobs = one_job({text_page(1, 400, 400, "hello")});
    // A page of 400 points in a cell of 200 is drawn at half size; at scale 2 that makes one pixel
    // a point, so plain text has size 9.5.
    const SheetSide side = side_of(400, 400, {cell_for(1, 0, 0, 200, 200)});
    // Renders the one-line page with the given settings and returns the size its text was drawn
    // at. The settings come in as a copy that lives as long as the context referring to it.
    const auto size_for = [&](LayoutSettings st) {
        SizedSink sink;
        RenderContext ctx(st, fonts());
        ctx.text = &sink;
        EXPECT_TRUE(render_sheet(jobs, side, 0, 2, ctx));
        EXPECT_EQ(sink.calls.size(), 1u);
        // EXPECT does not stop the lambda, so an empty list must not be indexed.
        return sink.calls.empty() ? 0.0f : sink.calls[0].size;
    };
    LayoutSettings st;
    st.layout = LayoutMode::TwoUp;
    const float plain = size_for(st);
    EXPECT_FLOAT_EQ(plain, 9.5f * 0.5f * 2);
    st.use_margins = true;
    st.enlarge = 0;  // trim on, nothing cut away, but the finer raster
    EXPECT_FLOAT_EQ(size_for(st), plain * 1.6f);
    st.enlarge = 6;  // f = 0.18: the page is drawn for a cell 1 / 0.64 times larger
    // Cutting 0.18 from both edges leaves 0.64 of the page: 9.5 × 1.6 / 0.64 = 23.75.
    EXPECT_NEAR(size_for(st), plain * 1.6f / 0.64f, 1e-3f);
    // A page at the floor of 0.05 pixels a point.
    st.use_margins = false;
    // 400 points in a cell of 1 would give 0.0025 pixels a point. The floor raises that to 0.05,
    // so the text has size 0.475.
    const SheetSide tiny = side_of(400, 400, {cell_for(1, 0, 0, 1, 1)});
    SizedSink sink;
    RenderContext ctx(st, fonts());
    ctx.text = &sink;
    ASSERT_TRUE(render_sheet(jobs, tiny, 0, 1, ctx));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_FLOAT_EQ(sink.calls[0].size, 9.5f * 0.05f);
}

TEST(SheetRenderer, SmartCropPadsTheInkAndIgnoresBlankAndHairlinePages) {
    Pixmap p = test::white_page(800, 1000);
    for (std::uint32_t y = 200; y <= 700; ++y) {
        for (std::uint32_t x = 100; x <= 500; ++x) p.set_pixel(x, y, {0, 0, 0, 255});
    }
    // The pad is 6 pixels for each unit of scale, here 12: 100 - 12 = 88 and 200 - 12 = 188. The
    // far edges are exclusive and lie 2 pixels plus the pad past the last ink: 500 + 2 + 12 = 514
    // and 700 + 2 + 12 = 714.
    EXPECT_EQ(smart_crop(p, 2), (CropBox{88, 188, 514, 714}));
    // Clamped to the pixmap when the pad runs past its edges.
    EXPECT_EQ(smart_crop(p, 100), (CropBox{0, 0, 800, 1000}));

    const Pixmap blank = test::white_page(300, 300);
    EXPECT_FALSE(smart_crop(blank, 2));
    Pixmap hairline = test::white_page(300, 300);
    for (std::uint32_t x = 10; x < 290; ++x) hairline.set_pixel(x, 150, {0, 0, 0, 255});
    EXPECT_FALSE(smart_crop(hairline, 2));
    // Light grey (235) is not ink; 234 is.
    Pixmap pale = test::white_page(100, 100);
    for (std::uint32_t y = 10; y < 40; ++y) {
        for (std::uint32_t x = 10; x < 40; ++x) pale.set_pixel(x, y, {235, 235, 235, 255});
    }
    EXPECT_FALSE(smart_crop(pale, 1));
    // One channel below 235 is enough to make ink; red and blue are at full white here.
    pale.set_pixel(20, 20, {255, 234, 255, 255});
    pale.set_pixel(30, 30, {255, 234, 255, 255});
    // At scale 1 the pad is 6: 20 - 6 = 14 and 30 + 2 + 6 = 38. The pale square begins at 10, so
    // had it counted as ink the box would start at 4.
    EXPECT_EQ(smart_crop(pale, 1), (CropBox{14, 14, 38, 38}));
}

TEST(SheetRenderer, SmartTrimOfABlankPageFitsTheWholePage) {
    // No ink: no crop, so the page keeps its proportions.
    Page page;
    page.id = 1;
    page.w = 200;
    page.h = 300;
    const JobList jobs = one_job({page});
    LayoutSettings st;
    st.layout = LayoutMode::TwoUp;
    st.use_margins = true;
    st.smart_margins = true;
    const RenderContext ctx(st, fonts());
    auto img = render_sheet(jobs, side_of(400, 400, {cell_for(1, 0, 0, 400, 400)}), 0, 1, ctx);
    ASSERT_TRUE(img);
    ASSERT_EQ(img->placed.size(), 1u);
    // 200 × 300 fits into 400 × 400 as about 266.7 × 400.
    EXPECT_NEAR(img->placed[0].page_rect.w / img->placed[0].page_rect.h, 200.0f / 300.0f, 0.01f);
    // With real ink the trimmed page is the ink and its pad, enlarged to the cell.
    Page inked = picture_page(1, 200, 300, 50, 60, 100, 100);
    auto img2 =
        render_sheet(one_job({inked}), side_of(400, 400, {cell_for(1, 0, 0, 400, 400)}), 0, 1, ctx);
    ASSERT_TRUE(img2);
    // Square ink with an equal pad on each side makes a square crop, which fills the square cell,
    // whereas the whole page would be only 266.7 wide.
    EXPECT_NEAR(img2->placed[0].page_rect.w / img2->placed[0].page_rect.h, 1.0f, 0.02f);
    EXPECT_NEAR(img2->placed[0].page_rect.w, 400, 0.5f);
}

TEST(SheetRenderer, ColourAdjustment) {
    // Runs a single pixel through adjust_colours(). Colours go in and come out premultiplied.
    const auto adjusted = [](Rgba8 in, bool gray, bool lighten, std::uint32_t lightness) {
        Pixmap p = test::white_page(1, 1);
        p.set_pixel(0, 0, in);
        LayoutSettings st;
        st.grayscale = gray;
        st.lighten = lighten;
        st.lightness = lightness;
        adjust_colours(p, st);
        return p.pixel(0, 0);
    };
    // Red weighs 0.299 in the grey: 255 × 0.299 = 76.2.
    EXPECT_EQ(adjusted({255, 0, 0, 255}, true, false, 30), (Rgba8{76, 76, 76, 255}));
    // A lightness above 100 acts as 100, which reaches white and does not run past it.
    EXPECT_EQ(adjusted({0, 0, 0, 255}, false, true, 150), kWhite);
    EXPECT_EQ(adjusted({10, 200, 60, 255}, true, true, 150), kWhite);
    // Each channel goes 30% of the way to 255: 0 to 76.5 and 100 to 146.5, both cut down to whole
    // numbers, while 255 stays.
    EXPECT_EQ(adjusted({0, 100, 255, 255}, false, true, 30), (Rgba8{76, 146, 255, 255}));
    // Lightening moves toward the alpha, so a half-covered pixel stays half covered.
    EXPECT_EQ(adjusted({0, 0, 0, 128}, false, true, 100), (Rgba8{128, 128, 128, 128}));
    // Lighten off, or a lightness of 0, changes nothing.
    EXPECT_EQ(adjusted({1, 2, 3, 255}, false, false, 100), (Rgba8{1, 2, 3, 255}));
    EXPECT_EQ(adjusted({1, 2, 3, 255}, false, true, 0), (Rgba8{1, 2, 3, 255}));
}

TEST(SheetRenderer, BypassDrawsTheBarePagesOnly) {
    Page page = picture_page(1, 200, 300, 30, 40, 24, 16);
    Note note;
    note.kind = NoteKind::Text;
    note.text = "a note";
    note.x = 100;
    note.y = 200;
    note.w = 120;
    note.h = 20;
    page.notes.push_back(note);
    const JobList jobs = one_job({page});
    JobList lh_list;
    const LetterheadDef lh = builtin_letterhead(lh_list);
    PageTag tag = default_page_tags()[0];
    // The same tag is tried on pages and on the side, because these are separate drawing steps and
    // bypass has to leave out both.
    tag.apply = TagApply::EachPage;
    PageTag side_tag = tag;
    side_tag.apply = TagApply::EachSheet;

    for (bool bypass : {false, true}) {
        LayoutSettings st;
        st.bypass = bypass;
        st.layout = LayoutMode::TwoUp;
        st.grayscale = true;
        st.use_borders = true;
        st.border_style = BorderStyle::Thick;
        for (const PageTag* t : {&tag, &side_tag}) {
            SizedSink sink;
            RenderContext ctx(st, fonts());
            ctx.letterhead = &lh;
            ctx.page_tag = t;
            ctx.text = &sink;
            auto img =
                render_sheet(jobs, side_of(400, 400, {cell_for(1, 0, 0, 400, 400)}), 0, 1, ctx);
            ASSERT_TRUE(img);
            const PlacedPage& pp = img->placed.at(0);
            const Pixmap& pm = img->pixmap;
            // The middle of the block: 30 + 24 / 2 = 42 and 40 + 16 / 2 = 48.
            const Point block = pp.to_sheet.map({42, 48});
            const Rgba8 at_block =
                pm.pixel(static_cast<std::uint32_t>(block.x), static_cast<std::uint32_t>(block.y));
            // On the page's left edge, 100 points down and so well away from the corners.
            const Rgba8 at_border = pm.pixel(static_cast<std::uint32_t>(pp.page_rect.x),
                                             static_cast<std::uint32_t>(pp.page_rect.y + 100));
            if (bypass) {
                EXPECT_TRUE(sink.calls.empty());  // no letterhead text, note or tag
                EXPECT_TRUE(reddish(at_block));   // no grayscale
                EXPECT_EQ(at_border, kWhite);     // no border
            } else {
                EXPECT_FALSE(sink.calls.empty());
                // Grey has equal channels, while the block's own red has 220 against 20.
                EXPECT_EQ(at_block.r, at_block.g);
                EXPECT_LT(at_border.r, 60);
            }
        }
    }
}

TEST(SheetRenderer, ADeletedPageLeavesAWhiteCellAndNoPlacedPage) {
    const JobList jobs = one_job({picture_page(1, 200, 300, 0, 0, 200, 300)});
    LayoutSettings st;
    st.layout = LayoutMode::TwoUp;
    st.use_borders = true;
    const RenderContext ctx(st, fonts());
    // No page has the id 77, as when a page is deleted after the side was laid out.
    SideCell gone = cell_for(77, 300, 0, 300, 400);
    SideCell blank = cell_for(1, 0, 0, 0, 0);
    // A cell without any page id. Neither this one nor the deleted page may add a placed page.
    blank.page_id.reset();
    auto img = render_sheet(jobs, side_of(600, 400, {cell_for(1, 0, 0, 300, 400), gone, blank}), 0,
                            1, ctx);
    ASSERT_TRUE(img);
    ASSERT_EQ(img->placed.size(), 1u);
    EXPECT_EQ(img->placed[0].page_id, 1u);
    for (std::uint32_t y = 0; y < 400; y += 3) {
        // Starts at 302 and not 300, because the border of the page on the left may touch the line
        // between the cells. Every third pixel is enough to find a drawing or a border.
        for (std::uint32_t x = 302; x < 600; x += 3) ASSERT_EQ(img->pixmap.pixel(x, y), kWhite);
    }
    // 200 × 300 fits the 300 × 400 cell as about 266.7 × 400, so its centre is at (150, 200).
    EXPECT_TRUE(reddish(img->pixmap.pixel(150, 200)));
}

TEST(SheetRenderer, EmptySidesAndJobListsGiveWhiteSidesWithTheSideTag) {
    LayoutSettings st;
    PageTag tag = default_page_tags()[2];  // the watermark
    tag.apply = TagApply::EachSheet;
    SizedSink sink;
    RenderContext ctx(st, fonts());
    ctx.page_tag = &tag;
    ctx.text = &sink;
    ctx.side_count = 1;
    // The cell names a page of job 0 while the job list is empty, so looking up the job has to
    // cope with an index past the end.
    const SheetSide side = side_of(300.4f, 200.5f, {cell_for(1, 0, 0, 100, 100)});
    auto img = render_sheet(JobList{}, side, 0, 1, ctx);
    ASSERT_TRUE(img);
    // Sizes round halves away from zero.
    EXPECT_EQ(img->pixmap.width(), 300u);
    // 200.5 goes up to 201, while 300.4 goes down to 300.
    EXPECT_EQ(img->pixmap.height(), 201u);
    EXPECT_TRUE(img->placed.empty());
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].text, "TOP SECRET");
    // The sink took the watermark's text without drawing it, so the paper is still white.
    EXPECT_EQ(img->pixmap.pixel(5, 5), kWhite);
}

TEST(SheetRenderer, TagApplyTableAgainstSideIndicesAndPageNumbers) {
    // Two pages numbered 1 and 2 (of 2) on each of three sides; the tag prints its numbers.
    Page a;
    a.id = 1;
    a.w = 100;
    a.h = 100;
    Page b = a;
    b.id = 2;
    const JobList jobs = one_job({a, b});
    SideCell c1 = cell_for(1, 0, 0, 100, 100, 1);
    SideCell c2 = cell_for(2, 100, 0, 100, 100, 2);
    // The total belongs to the cell and is what a tag on a page prints. A tag on a side prints the
    // context's `side_count`.
    c1.tag_total = c2.tag_total = 2;
    const SheetSide side = side_of(200, 100, {c1, c2});
    struct Case {
        TagApply apply;
        std::uint32_t starting_on, start_number;
        // What each side shows: texts on pages (pixmap 100 wide) and on the side (200).
        std::vector<std::string> pages;
        std::vector<std::string> side0, side1;
    };
    // For EachPage, `starting_on` is the first page number that gets the tag, and 0 acts like 1.
    // FirstPageOnly picks the page whose number is `start_number`. Tags on a side print its index
    // plus one, so side 0 of 3 shows "1/3". In the last row both numbers are the largest 32-bit
    // value, where a sum that wrapped round would wrongly let pages 1 and 2 through.
    const Case cases[] = {
        {TagApply::EachPage, 1, 1, {"1/2", "2/2"}, {}, {}},
        {TagApply::EachPage, 0, 1, {"1/2", "2/2"}, {}, {}},
        {TagApply::EachPage, 2, 1, {"2/2"}, {}, {}},
        {TagApply::EachPage, 3, 1, {}, {}, {}},
        {TagApply::FirstPageOnly, 1, 1, {"1/2"}, {}, {}},
        {TagApply::FirstPageOnly, 1, 0, {"1/2"}, {}, {}},  // 0 counts as 1
        {TagApply::FirstPageOnly, 1, 2, {"2/2"}, {}, {}},
        {TagApply::EachSheet, 1, 1, {}, {"1/3"}, {"2/3"}},
        {TagApply::FirstSheetOnly, 1, 1, {}, {"1/3"}, {}},
        {TagApply::EachPage, 4294967295u, 4294967295u, {}, {}, {}},  // no wrap-around
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.apply) << " starting on "
                                        << c.starting_on << " start " << c.start_number);
        PageTag tag;
        tag.apply = c.apply;
        tag.starting_on = c.starting_on;
        tag.start_number = c.start_number;
        // The item prints the two numbers, so the recorded text shows both where the tag went and
        // which numbering it used.
        tag.items.push_back({TagPosition::Header, "<Page>/<TotalPages>", 10, 0, {0, 0, 0}, false});
        LayoutSettings st;
        st.layout = LayoutMode::TwoUp;
        // The page texts must be the same on both sides, because they follow the cells' numbers
        // and not the side's index.
        for (std::size_t index : {std::size_t{0}, std::size_t{1}}) {
            SizedSink sink;
            RenderContext ctx(st, fonts());
            ctx.page_tag = &tag;
            ctx.text = &sink;
            ctx.side_count = 3;
            ASSERT_TRUE(render_sheet(jobs, side, index, 1, ctx));
            std::vector<std::string> on_pages, on_side;
            // At scale 1 the side is 200 pixels wide and each page 100, so the width alone tells
            // the two apart.
            for (const SizedText& t : sink.calls) {
                (t.pixmap_w == 200 ? on_side : on_pages).push_back(t.text);
            }
            EXPECT_EQ(on_pages, c.pages) << "side " << index;
            EXPECT_EQ(on_side, index == 0 ? c.side0 : c.side1) << "side " << index;
        }
        // Never in bypass.
        LayoutSettings by;
        by.bypass = true;
        SizedSink sink;
        RenderContext ctx(by, fonts());
        ctx.page_tag = &tag;
        ctx.text = &sink;
        ASSERT_TRUE(render_sheet(jobs, side, 0, 1, ctx));
        EXPECT_TRUE(sink.calls.empty());
    }
}

// The letterhead's blue top band (the first 10 points of its page) on a page's side picture.
Rgba8 band_pixel(const SideImage& img, std::size_t i, float scale) {
    // (300, 4) lies inside the band on a page of the letterhead's size. at() throws if the page
    // was not placed, where an index would read past the end.
    const Point p = img.placed.at(i).to_sheet.map({300, 4});
    return img.pixmap.pixel(static_cast<std::uint32_t>(p.x * scale),
                            static_cast<std::uint32_t>(p.y * scale));
}
// The limit on red keeps white paper out, since white has full blue too.
bool blue_band(Rgba8 p) { return p.b > 100 && p.r < 80; }

TEST(SheetRenderer, TheLetterheadShowsThroughPicturePagesWhereTheyHaveNoInk) {
    // An opaque picture page the size of the letterhead: white with a black block at the
    // top, right where the letterhead's band is.
    std::vector<std::uint8_t> px(std::size_t{612} * 792 * 4, 255);
    // The block is 30 rows high and the band 10, so one column can be checked both inside the band
    // (row 4) and below it (row 20).
    for (std::uint32_t y = 0; y < 30; ++y) {
        for (std::uint32_t x = 400; x < 500; ++x) {
            std::uint8_t* p = &px[(std::size_t{y} * 612 + x) * 4];
            p[0] = p[1] = p[2] = 0;
        }
    }
    Page page;
    page.id = 1;
    page.w = 612;
    page.h = 792;
    page.content = PageContent::Image{"scan.pdf", 0, make_page_image(612, 792, std::move(px))};
    const JobList jobs = one_job({page});
    JobList lh_list;
    const LetterheadDef lh = builtin_letterhead(lh_list);
    LayoutSettings st;
    // Cell, page and picture are all 612 × 792 and the scale is 1, so side pixels can be addressed
    // by page coordinates.
    const SheetSide side = side_of(612, 792, {cell_for(1, 0, 0, 612, 792)});

    RenderContext with(st, fonts());
    with.letterhead = &lh;
    auto img = render_sheet(jobs, side, 0, 1, with);
    ASSERT_TRUE(img);
    test::write_png(img->pixmap, "sheet_letterhead_under_picture_page");
    // The page's opaque white must let the band through.
    EXPECT_TRUE(blue_band(img->pixmap.pixel(300, 4))) << int{img->pixmap.pixel(300, 4).b};
    EXPECT_LT(img->pixmap.pixel(450, 4).r, 10);      // the page's ink wins
    EXPECT_LT(img->pixmap.pixel(450, 20).r, 10);     // under the band too
    EXPECT_EQ(img->pixmap.pixel(300, 400), kWhite);  // paper stays paper

    // Without a letterhead, and on pages the letterhead skips, the page is what it was:
    // the same pixels as a render that knows no letterhead at all.
    const RenderContext without(st, fonts());
    auto plain = render_sheet(jobs, side, 0, 1, without);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->pixmap.pixel(300, 4), kWhite);
    LetterheadDef skip = lh;
    // The only page is the first of its job, so this leaves the letterhead out altogether.
    skip.skip_first_page = true;
    RenderContext skipping(st, fonts());
    skipping.letterhead = &skip;
    auto skipped = render_sheet(jobs, side, 0, 1, skipping);
    ASSERT_TRUE(skipped);
    std::size_t differ = 0;
    for (std::uint32_t y = 0; y < 792; ++y) {
        for (std::uint32_t x = 0; x < 612; ++x) {
            // Every pixel is compared, so a page that still took the letterhead's blending path
            // with nothing under it would show even a difference of one level.
            differ += plain->pixmap.pixel(x, y) != skipped->pixmap.pixel(x, y);
        }
    }
    EXPECT_EQ(differ, 0u);
}

TEST(SheetRenderer, ATextPageOverTheLetterheadKeepsItsOwnInkColour) {
    // A letterhead printed on tinted paper, as a picture filling its page.
    constexpr Rgba8 kTint{255, 170, 60, 255};
    // Half as many pixels as points each way keeps the page's 612 × 792 proportions, so the
    // picture covers the paper without a margin.
    std::vector<std::uint8_t> tint(std::size_t{306} * 396 * 4);
    for (std::size_t i = 0; i < tint.size(); i += 4) {
        tint[i] = kTint.r;
        tint[i + 1] = kTint.g;
        tint[i + 2] = kTint.b;
        tint[i + 3] = 255;
    }
    LetterheadDef lh;
    lh.name = "Tinted";
    lh.page.id = 50;
    lh.page.w = 612;
    lh.page.h = 792;
    lh.page.content =
        PageContent::Image{"paper.png", std::nullopt, make_page_image(306, 396, std::move(tint))};

    const JobList jobs = one_job({text_page(1, 612, 792, "MMMMMMMMMMMMMMMM")});
    const LayoutSettings st;
    RenderContext ctx(st, fonts());
    ctx.letterhead = &lh;
    // Text of 9.5 points becomes 28.5 pixels high, enough for the strokes of an M to hold fully
    // covered pixels. At a small scale each pixel would mix ink and paper, and the darkest would
    // not be the ink colour.
    const float S = 3;
    auto img = render_sheet(jobs, side_of(612, 792, {cell_for(1, 0, 0, 612, 792)}), 0, S, ctx);
    ASSERT_TRUE(img);
    test::write_png(img->pixmap, "sheet_text_page_over_letterhead");

    // The darkest pixel of the line is the text's own (20, 20, 20), not the ink multiplied
    // by the paper under it; the paper shows beside the text.
    Rgba8 darkest = kWhite;
    // A box of points around the first line of text, taken to pixels. It must reach the letters,
    // or `darkest` would end up as the tint.
    for (auto y = std::uint32_t(54 * S); y < std::uint32_t(64 * S); ++y) {
        for (auto x = std::uint32_t(54 * S); x < std::uint32_t(160 * S); ++x) {
            const Rgba8 p = img->pixmap.pixel(x, y);
            if (p.r + p.g + p.b < darkest.r + darkest.g + darkest.b) darkest = p;
        }
    }
    EXPECT_NEAR(darkest.r, 20, 2);
    EXPECT_NEAR(darkest.g, 20, 2);
    // Blue separates the two cases best: ink multiplied by this paper would give 20 × 60 / 255,
    // about 5, while red would stay at 20 either way.
    EXPECT_NEAR(darkest.b, 20, 2);
    // A spot without text shows the exact tint, so the text page lays no white of its own over the
    // paper.
    EXPECT_EQ(img->pixmap.pixel(std::uint32_t(300 * S), std::uint32_t(400 * S)), kTint);
}

TEST(SheetRenderer, LetterheadOnEveryPageFirstPageOnlyOrAllButTheFirst) {
    std::vector<Page> pages;
    for (std::uint64_t id = 1; id <= 3; ++id) {
        Page p;
        p.id = id;
        p.w = 612;
        p.h = 792;
        pages.push_back(p);
    }
    const JobList jobs = one_job(pages);
    JobList lh_list;
    LetterheadDef lh = builtin_letterhead(lh_list);
    LayoutSettings st;
    st.layout = LayoutMode::TwoUp;
    // Page 1 is the first of its job wherever it stands on the side.
    const SheetSide side =
        side_of(1836, 792,
                {cell_for(2, 0, 0, 612, 792, 2), cell_for(1, 612, 0, 612, 792, 1),
                 cell_for(3, 1224, 0, 612, 792, 3)});
    struct Case {
        bool first_only, skip_first;
        bool want[3];  // for the cells holding pages 2, 1, 3
    };
    // With both flags set, `first_page_only` wins: page 1 has the letterhead and the others do
    // not.
    for (const Case& c :
         {Case{false, false, {true, true, true}}, Case{true, false, {false, true, false}},
          Case{false, true, {true, false, true}}, Case{true, true, {false, true, false}}}) {
        lh.first_page_only = c.first_only;
        lh.skip_first_page = c.skip_first;
        RenderContext ctx(st, fonts());
        ctx.letterhead = &lh;
        // At half scale the band is 5 pixels high, and band_pixel() reads row 2 of it.
        auto img = render_sheet(jobs, side, 0, 0.5f, ctx);
        ASSERT_TRUE(img);
        ASSERT_EQ(img->placed.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(blue_band(band_pixel(*img, i, 0.5f)), c.want[i])
                << "first only " << c.first_only << " skip " << c.skip_first << " cell " << i;
        }
    }
}

TEST(SheetRenderer, HugePagesAndSidesTakeTheCannotBeCreatedPath) {
    // A page of a million points a side at the floor of 0.05 pixels a point would be
    // 50000 pixels a side; one of 600000 points, 30000 × 30000 pixels (3.6 GB).
    for (float size : {1.0e6f, 6.0e5f, 3.4e38f}) {
        Page huge;
        huge.id = 1;
        huge.w = size;
        huge.h = size;
        huge.content = PageContent::Text{{"x"}, false};
        // An ordinary page follows the huge one, to show that one page's failure does not lose the
        // rest of the side.
        const JobList jobs = one_job({huge, picture_page(2, 100, 100, 0, 0, 100, 100)});
        LayoutSettings st;
        st.layout = LayoutMode::TwoUp;
        st.use_borders = true;
        const RenderContext ctx(st, fonts());
        const auto start = std::chrono::steady_clock::now();
        auto img = render_sheet(
            jobs, side_of(200, 100, {cell_for(1, 0, 0, 100, 100), cell_for(2, 100, 0, 100, 100)}),
            0, 1, ctx);
        ASSERT_TRUE(img) << size;
        // Catches an attempt to really allocate or paint the huge page, which could succeed but
        // take long.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        ASSERT_EQ(img->placed.size(), 1u);
        EXPECT_EQ(img->placed[0].page_id, 2u);
        EXPECT_EQ(img->pixmap.pixel(50, 50), kWhite);
        EXPECT_TRUE(reddish(img->pixmap.pixel(150, 50)));
    }
    // A side too large for a pixmap, or of no size at all at a NaN scale: nothing.
    const LayoutSettings st;
    const RenderContext ctx(st, fonts());
    // A failed page leaves only its cell white, but without a pixmap for the side there is nothing
    // to return.
    EXPECT_FALSE(render_sheet(JobList{}, side_of(1e6f, 1e6f, {}), 0, 1, ctx));
    auto nan_scale = render_sheet(JobList{}, side_of(100, 100, {}), 0, NAN, ctx);
    ASSERT_TRUE(nan_scale);
    // A NaN size ends up as the smallest pixmap, one pixel wide, and not as an error.
    EXPECT_EQ(nan_scale->pixmap.width(), 1u);
}

TEST(SheetRenderer, ContextAsPrintingBuildsIt) {
    LayoutState state;
    state.job_list.jobs = {{"First", {}}, {"Second", {}}};
    state.page_tags = default_page_tags();
    state.sides.resize(5);
    JobList lh_list;
    const std::vector<LetterheadDef> letterheads = {builtin_letterhead(lh_list)};

    state.settings.use_page_tag = true;
    state.settings.page_tag = 2;
    state.settings.use_letterhead = true;
    state.settings.letterhead = 0;
    const RenderContext ctx = make_render_context(state, letterheads, fonts());
    EXPECT_EQ(ctx.job_names, (std::vector<std::string>{"First", "Second"}));
    // Addresses are compared: the context points into `state` and `letterheads` and copies
    // neither. Both must outlive it, and their vectors must not be resized while it is in use.
    EXPECT_EQ(ctx.page_tag, &state.page_tags[2]);
    EXPECT_EQ(ctx.letterhead, &letterheads[0]);
    EXPECT_EQ(ctx.side_count, 5u);
    // The settings are held by reference, so the changes below show through `ctx` too. Its tag and
    // letterhead were chosen when it was built, which is why each change is followed by a new
    // context.
    EXPECT_EQ(&ctx.settings, &state.settings);

    state.settings.page_tag = 3;  // out of range
    state.settings.letterhead = 1;
    const RenderContext out_of_range = make_render_context(state, letterheads, fonts());
    // An index past the end means no tag or letterhead, and the render goes on without it.
    EXPECT_EQ(out_of_range.page_tag, nullptr);
    EXPECT_EQ(out_of_range.letterhead, nullptr);
    // Both indices are valid again, so only the switches can be what turns the two off.
    state.settings.page_tag = 0;
    state.settings.letterhead = 0;
    state.settings.use_page_tag = false;
    state.settings.use_letterhead = false;
    const RenderContext off = make_render_context(state, letterheads, fonts());
    EXPECT_EQ(off.page_tag, nullptr);
    EXPECT_EQ(off.letterhead, nullptr);
}

}  // namespace
}  // namespace qb
