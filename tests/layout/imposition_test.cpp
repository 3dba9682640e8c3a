/*
 * Checks impose() against layouts worked out by hand: the place and size of cells, which page
 * lands in which cell, and the sheet, printer job and tag numbers. Most tests build a job list
 * with make_jobs, which numbers pages from 1 across the jobs, change a few settings and read the
 * sides back through ids(), where a blank cell shows as 0. The expected sizes are those of A4
 * paper with a margin of 18 points. The last tests cover layout_rebuild, which keeps its result
 * until the generation changes, and sheet_count.
 */
#include "layout/imposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "layout/imposition_fixture.h"

namespace qb {
namespace {

using test::ids;
using test::make_jobs;
using Ids = std::vector<std::uint64_t>;

// A4, 210 x 297 mm, in points of 1/72 inch. Sheet sizes are compared exactly with these floats, so
// they must reach the result without any arithmetic on the way.
constexpr float kA4W = 595.2755737f;
constexpr float kA4H = 841.8898315f;

std::vector<SheetSide> sides_for(const JobList& list, const LayoutSettings& s,
                                 const std::vector<PageTag>& tags = {}) {
    return impose(list, s, tags);
}

LayoutSettings with_layout(LayoutMode mode) {
    LayoutSettings s;
    s.layout = mode;
    return s;
}

void expect_cell(const SideCell& c, float x, float y, float w, float h) {
    EXPECT_NEAR(c.x, x, 1e-4);
    EXPECT_NEAR(c.y, y, 1e-4);
    EXPECT_NEAR(c.w, w, 1e-4);
    EXPECT_NEAR(c.h, h, 1e-4);
}

// Three pages fill one side and half of the next. The landscape sheet leaves 841.88983 - 36 =
// 805.88983 points between the margins, so each cell is 402.94492 wide and the second starts at 18
// + 402.94492 = 420.94492.
TEST(Imposition, TwoUpChoosesLandscapeTwoByOne) {
    const auto sides = sides_for(make_jobs({3}), with_layout(LayoutMode::TwoUp));
    ASSERT_EQ(sides.size(), 2u);
    for (const SheetSide& side : sides) {
        EXPECT_EQ(side.width, kA4H);
        EXPECT_EQ(side.height, kA4W);
        ASSERT_EQ(side.cells.size(), 2u);
        expect_cell(side.cells[0], 18, 18, 402.94492f, 559.27557f);
        expect_cell(side.cells[1], 420.94492f, 18, 402.94492f, 559.27557f);
        EXPECT_TRUE(side.cells[0].left_of_pair);
        EXPECT_FALSE(side.cells[1].left_of_pair);
        EXPECT_EQ(side.face, SideFace::OneSided);
    }
    EXPECT_EQ(ids(sides[0]), (Ids{1, 2}));
    EXPECT_EQ(ids(sides[1]), (Ids{3, 0}));
    EXPECT_EQ(sides[0].sheet_index, 0u);
    EXPECT_EQ(sides[1].sheet_index, 1u);
    // A blank padding cell carries no numbers.
    EXPECT_EQ(sides[1].cells[1].tag_number, 0);
    EXPECT_EQ(sides[1].cells[1].tag_total, 0);
    EXPECT_EQ(sides[1].cells[0].tag_number, 3);
    EXPECT_EQ(sides[1].cells[0].tag_total, 3);
}

// Pages are padded to a multiple of four and then taken from both ends. Five pages become 8
// positions with 6 to 8 blank, so the first front pairs blank 8 with page 1, its back page 2 with
// blank 7, and the next sheet holds blank 6, 3, 4 and 5. Right to left swaps the two cells of each
// side and changes nothing else.
TEST(Imposition, BookletPageOrder) {
    struct Case {
        int pages;
        bool rtl;
        std::vector<Ids> sides;  // front, back, front, back ...
    };
    const Case cases[] = {
        {1, false, {{0, 1}, {0, 0}}},
        {5, false, {{0, 1}, {2, 0}, {0, 3}, {4, 5}}},
        {8, false, {{8, 1}, {2, 7}, {6, 3}, {4, 5}}},
        {8, true, {{1, 8}, {7, 2}, {3, 6}, {5, 4}}},
    };
    for (const Case& c : cases) {
        const auto sides = sides_for(make_jobs({c.pages}), [&] {
            LayoutSettings s = with_layout(LayoutMode::Booklet);
            s.right_to_left = c.rtl;
            s.double_sided = false;  // ignored by booklets
            s.repeat_pages = true;   // ignored by booklets
            return s;
        }());
        ASSERT_EQ(sides.size(), c.sides.size()) << c.pages;
        for (std::size_t i = 0; i < sides.size(); ++i) {
            EXPECT_EQ(ids(sides[i]), c.sides[i]) << c.pages << " pages, side " << i;
            EXPECT_EQ(sides[i].face, i % 2 == 0 ? SideFace::Front : SideFace::Back);
            // Booklets print on both faces even with double_sided off, so sides 0 and 1 are sheet
            // 0, sides 2 and 3 sheet 1.
            EXPECT_EQ(sides[i].sheet_index, i / 2);
            // Landscape sheet: the two A4 halves.
            EXPECT_EQ(sides[i].width, kA4H);
            expect_cell(sides[i].cells[0], 18, 18, 402.94492f, 559.27557f);
            expect_cell(sides[i].cells[1], 420.94492f, 18, 402.94492f, 559.27557f);
            EXPECT_TRUE(sides[i].cells[0].left_of_pair);
        }
    }
}

// One sheet holds four pages, so five pages become a booklet of 1 to 4 and a second one with page
// 5 and three blanks. Sheet numbers run on from one booklet to the next.
TEST(Imposition, SubBookletsCutTheGroupIntoChunks) {
    LayoutSettings s = with_layout(LayoutMode::Booklet);
    s.use_sub_booklets = true;
    s.sub_booklet_sheets = 1;
    auto sides = sides_for(make_jobs({5}), s);
    ASSERT_EQ(sides.size(), 4u);
    EXPECT_EQ(ids(sides[0]), (Ids{4, 1}));
    EXPECT_EQ(ids(sides[1]), (Ids{2, 3}));
    EXPECT_EQ(ids(sides[2]), (Ids{0, 5}));
    EXPECT_EQ(sides[2].sheet_index, 1u);

    // 0 counts as 1, and values whose chunk length overflows 32 bits still give one booklet.
    s.sub_booklet_sheets = 0;
    // Side 2 shows page 5 beside a blank only if the chunk is four pages long, as with a value of
    // 1.
    EXPECT_EQ(ids(sides_for(make_jobs({5}), s)[2]), (Ids{0, 5}));
    s.sub_booklet_sheets = 0x40000000u;  // 4 * this wraps to 0 in 32 bits
    sides = sides_for(make_jobs({5}), s);
    ASSERT_EQ(sides.size(), 4u);
    // All five pages are in one booklet again: page 1 now sits beside blank position 8, not beside
    // page 4.
    EXPECT_EQ(ids(sides[0]), (Ids{0, 1}));
    s.sub_booklet_sheets = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(sides_for(make_jobs({5}), s).size(), 4u);
}

// Half of the paper inside the margins gives cells of (595.27557 - 36) / 2 = 279.63779 by
// (841.88983 - 36) / 2 = 402.94492 points. The page in a slot stays the same in all three
// variants; across and right_to_left only change where the slot lies.
TEST(Imposition, FourUpCellOrder) {
    struct Case {
        bool across, rtl;
        Ids order;  // page in each cell, cells in slot order, read back by position below
    };
    LayoutSettings s = with_layout(LayoutMode::FourUp);
    const auto sides = sides_for(make_jobs({4}), s);
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_EQ(sides[0].width, kA4W);  // portrait 2 x 2 wins
    const SheetSide& side = sides[0];
    // Column-major: pages 1 and 2 fill the left column from the top.
    expect_cell(side.cells[0], 18, 18, 279.63779f, 402.94492f);
    expect_cell(side.cells[1], 18, 420.94492f, 279.63779f, 402.94492f);
    expect_cell(side.cells[2], 297.63779f, 18, 279.63779f, 402.94492f);
    expect_cell(side.cells[3], 297.63779f, 420.94492f, 279.63779f, 402.94492f);

    // Across fills rows first, so the second slot moves from below the first to its right.
    s.across = true;
    const SheetSide across = sides_for(make_jobs({4}), s)[0];
    expect_cell(across.cells[1], 297.63779f, 18, 279.63779f, 402.94492f);

    s.across = false;
    // Right to left starts with the right column and still fills it from the top.
    s.right_to_left = true;
    const SheetSide rtl = sides_for(make_jobs({4}), s)[0];
    expect_cell(rtl.cells[0], 297.63779f, 18, 279.63779f, 402.94492f);
    expect_cell(rtl.cells[1], 297.63779f, 420.94492f, 279.63779f, 402.94492f);
    // left_of_pair follows the place on the paper and not the slot number: slots 0 and 1 are now
    // on the right, 2 and 3 on the left.
    EXPECT_FALSE(rtl.cells[0].left_of_pair);
    EXPECT_TRUE(rtl.cells[2].left_of_pair);
    EXPECT_TRUE(rtl.cells[3].left_of_pair);
}

// Four columns of (841.88983 - 36) / 4 = 201.47246 points and two rows of 279.63779. No cell is
// marked as the left one of a pair here, unlike in the two-column layouts.
TEST(Imposition, EightUpIsLandscapeFourByTwo) {
    LayoutSettings s = with_layout(LayoutMode::EightUp);
    const SheetSide side = sides_for(make_jobs({8}), s)[0];
    EXPECT_EQ(side.width, kA4H);
    expect_cell(side.cells[0], 18, 18, 201.47246f, 279.63779f);
    expect_cell(side.cells[1], 18, 297.63779f, 201.47246f, 279.63779f);  // column-major
    for (const SideCell& c : side.cells) EXPECT_FALSE(c.left_of_pair);
    s.across = true;
    const SheetSide across = sides_for(make_jobs({8}), s)[0];
    expect_cell(across.cells[1], 219.47246f, 18, 201.47246f, 279.63779f);
}

// Three pages make three sides whether or not both faces are used. In duplex the third page is a
// front on sheet 1, and no blank back is added to complete that sheet.
TEST(Imposition, OneUpSidesAndFaces) {
    LayoutSettings s;
    s.repeat_pages = true;  // ignored by OneUp
    auto sides = sides_for(make_jobs({3}), s);
    ASSERT_EQ(sides.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sides[i].sheet_index, i);
        EXPECT_EQ(sides[i].face, SideFace::OneSided);
    }
    s.double_sided = true;
    sides = sides_for(make_jobs({3}), s);
    const SideFace faces[] = {SideFace::Front, SideFace::Back, SideFace::Front};
    const std::uint64_t sheets[] = {0, 0, 1};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sides[i].face, faces[i]);
        EXPECT_EQ(sides[i].sheet_index, sheets[i]);
    }
}

// Each row gives the page counts of the jobs and, side by side in three lists of equal length, the
// pages, sheet number and printer job expected for each side.
TEST(Imposition, SeparationOfJobs) {
    struct Case {
        const char* what;
        LayoutMode mode;
        JobSeparation sep;
        bool duplex;
        std::vector<int> jobs;
        std::vector<Ids> sides;
        std::vector<std::uint64_t> sheets;
        std::vector<std::uint64_t> printer_jobs;
    };
    // In the first row job one fills front and back of sheet 0. In the second it ends on a front;
    // the back is left out and not listed as a blank side, so job two opens sheet 1 and the sheets
    // read 0, 1, 1. In the last row the empty job takes no printer job number, so the numbers are
    // 0 and 1 without a gap.
    const Case cases[] = {
        {"duplex 4-up new sheet",
         LayoutMode::FourUp,
         JobSeparation::NewSheet,
         true,
         {5, 5},
         {{1, 2, 3, 4}, {5, 0, 0, 0}, {6, 7, 8, 9}, {10, 0, 0, 0}},
         {0, 0, 1, 1},
         {0, 0, 0, 0}},
        {"duplex 4-up, odd first job",
         LayoutMode::FourUp,
         JobSeparation::NewSheet,
         true,
         {3, 5},
         {{1, 2, 3, 0}, {4, 5, 6, 7}, {8, 0, 0, 0}},
         {0, 1, 1},
         {0, 0, 0}},
        {"new side 2-up",
         LayoutMode::TwoUp,
         JobSeparation::NewSide,
         false,
         {3, 2},
         {{1, 2}, {3, 0}, {4, 5}},
         {0, 1, 2},
         {0, 0, 0}},
        {"new side 1-up",
         LayoutMode::OneUp,
         JobSeparation::NewSide,
         false,
         {2, 1},
         {{1}, {2}, {3}},
         {0, 1, 2},
         {0, 0, 0}},
        {"new side booklet is new sheet",
         LayoutMode::Booklet,
         JobSeparation::NewSide,
         false,
         {1, 1},
         {{0, 1}, {0, 0}, {0, 2}, {0, 0}},
         {0, 0, 1, 1},
         {0, 0, 0, 0}},
        {"new printer job",
         LayoutMode::OneUp,
         JobSeparation::NewPrinterJob,
         false,
         {1, 1, 1},
         {{1}, {2}, {3}},
         {0, 1, 2},
         {0, 1, 2}},
        {"empty job is skipped uncounted",
         LayoutMode::OneUp,
         JobSeparation::NewPrinterJob,
         false,
         {1, 0, 1},
         {{1}, {2}},
         {0, 1},
         {0, 1}},
    };
    for (const Case& c : cases) {
        LayoutSettings s = with_layout(c.mode);
        s.use_separate_jobs = true;
        s.separate_jobs = c.sep;
        s.double_sided = c.duplex;
        const auto sides = sides_for(make_jobs(c.jobs), s);
        // Has to stop the test on a difference, since the loop reads the three lists of the row by
        // side index.
        ASSERT_EQ(sides.size(), c.sides.size()) << c.what;
        for (std::size_t i = 0; i < sides.size(); ++i) {
            EXPECT_EQ(ids(sides[i]), c.sides[i]) << c.what << " side " << i;
            EXPECT_EQ(sides[i].sheet_index, c.sheets[i]) << c.what << " side " << i;
            EXPECT_EQ(sides[i].printer_job, c.printer_jobs[i]) << c.what << " side " << i;
        }
    }
    // A blank slot of a NewSide fill belongs to the job before the boundary.
    LayoutSettings s = with_layout(LayoutMode::TwoUp);
    s.use_separate_jobs = true;
    s.separate_jobs = JobSeparation::NewSide;
    const auto sides = sides_for(make_jobs({3, 2}), s);
    EXPECT_EQ(sides[1].cells[1].job_index, 0u);
    EXPECT_EQ(sides[2].cells[0].job_index, 1u);
    // Without the flag, the separation choice plays no part.
    s.use_separate_jobs = false;
    // With the flag off the second job starts in the free slot after page 3, so pages 3 and 4
    // share a side.
    EXPECT_EQ(ids(sides_for(make_jobs({3, 2}), s)[1]), (Ids{3, 4}));
}

// Each page fills a whole side of its own, so two pages make two sides. Copies do not advance the
// numbering: all four cells of the second side carry number 2.
TEST(Imposition, RepeatPagesShareNumbers) {
    LayoutSettings s = with_layout(LayoutMode::FourUp);
    s.repeat_pages = true;
    const auto sides = sides_for(make_jobs({2}), s);
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_EQ(ids(sides[0]), (Ids{1, 1, 1, 1}));
    EXPECT_EQ(ids(sides[1]), (Ids{2, 2, 2, 2}));
    for (const SideCell& c : sides[1].cells) EXPECT_EQ(c.tag_number, 2);
}

// Bypass has to win over the booklet layout, the page tag and the job separation, all of which are
// switched on here to show that they have no effect.
TEST(Imposition, BypassMakesOneSidePerPageAtItsOwnSize) {
    JobList list = make_jobs({1, 2});
    // A quarter turn: the side gets the page's height as its width.
    list.jobs[1].pages[0].rotation = 1;
    list.jobs[1].pages[1].w = 300;
    LayoutSettings s = with_layout(LayoutMode::Booklet);
    s.bypass = true;
    s.use_page_tag = true;
    s.use_separate_jobs = true;
    s.separate_jobs = JobSeparation::NewPrinterJob;
    std::vector<PageTag> tags(1);
    // A tag in use would start at 50 and begin again with the second job. The checks below expect
    // 1, 2, 3 of 3 across both jobs.
    tags[0].start_number = 50;
    tags[0].reset_each_job = true;
    const auto sides = sides_for(list, s, tags);
    ASSERT_EQ(sides.size(), 3u);
    EXPECT_EQ(sides[1].width, kA4H);
    EXPECT_EQ(sides[1].height, kA4W);
    EXPECT_EQ(sides[2].width, 300.0f);
    for (std::size_t i = 0; i < 3; ++i) {
        const SideCell& c = sides[i].cells.at(0);
        EXPECT_EQ(sides[i].sheet_index, i);
        // Stays 0 although each job asks for a new printer job; only job_index still tells the
        // jobs apart.
        EXPECT_EQ(sides[i].printer_job, 0u);
        EXPECT_EQ(sides[i].face, SideFace::OneSided);
        EXPECT_EQ(c.tag_number, static_cast<int>(i + 1));
        EXPECT_EQ(c.tag_total, 3);
        EXPECT_EQ(c.x, 0.0f);
        EXPECT_EQ(c.w, sides[i].width);
        EXPECT_EQ(c.h, sides[i].height);
    }
    EXPECT_EQ(sides[2].cells[0].job_index, 1u);
}

// The sheet is turned for each side by the page on it, not once for the whole list: a landscape
// page followed by a portrait page gives a landscape side and then a portrait one.
TEST(Imposition, EachSideChoosesItsOwnOrientation) {
    JobList list = make_jobs({2});
    list.jobs[0].pages[0].w = kA4H;  // a landscape picture page
    list.jobs[0].pages[0].h = kA4W;
    const auto sides = sides_for(list, LayoutSettings{});
    EXPECT_EQ(sides[0].width, kA4H);
    EXPECT_EQ(sides[1].width, kA4W);
    EXPECT_EQ(sides[0].height, kA4W);
}

// Follows one tag through its settings. page_tag is an index into the list, so 1 picks the second
// tag; the first keeps its defaults.
TEST(Imposition, PageTagNumbering) {
    std::vector<PageTag> tags(2);
    tags[1].start_number = 0;  // counts as 1
    LayoutSettings s;
    s.use_page_tag = true;
    s.page_tag = 1;
    // Reads the first cell only, which is enough because these sides hold one page each.
    auto number_and_total = [](const std::vector<SheetSide>& sides) {
        std::vector<std::pair<int, int>> out;
        for (const SheetSide& side : sides)
            out.emplace_back(side.cells[0].tag_number, side.cells[0].tag_total);
        return out;
    };
    using NT = std::vector<std::pair<int, int>>;
    EXPECT_EQ(number_and_total(sides_for(make_jobs({2, 1}), s, tags)),
              (NT{{1, 3}, {2, 3}, {3, 3}}));

    // With a reset, number and total both belong to the job: the first job gives 10 and 11 of 2,
    // the second starts again with 10 of 1. The total is a count of pages, not the last number.
    tags[1].start_number = 10;
    tags[1].reset_each_job = true;
    EXPECT_EQ(number_and_total(sides_for(make_jobs({2, 1}), s, tags)),
              (NT{{10, 2}, {11, 2}, {10, 1}}));

    // An index equal to the list length means no tag at all.
    s.page_tag = 2;
    EXPECT_EQ(number_and_total(sides_for(make_jobs({2, 1}), s, tags)),
              (NT{{1, 3}, {2, 3}, {3, 3}}));
    // The flag off means no tag either.
    s.page_tag = 1;
    s.use_page_tag = false;
    EXPECT_EQ(number_and_total(sides_for(make_jobs({2, 1}), s, tags)),
              (NT{{1, 3}, {2, 3}, {3, 3}}));

    // Numbers past the 32-bit range wrap instead of overflowing.
    s.use_page_tag = true;
    // Page one gets 4294967295, which reads as -1 in a signed 32-bit number, and page two wraps to
    // 0. A tag number of 0 therefore does not prove that a cell is blank.
    tags[1].start_number = std::numeric_limits<std::uint32_t>::max();
    tags[1].reset_each_job = false;
    EXPECT_EQ(number_and_total(sides_for(make_jobs({2}), s, tags)), (NT{{-1, 2}, {0, 2}}));
}

// These sizes give no usable scale for comparing sheet orientations, and every comparison with NaN
// is false. The result must still have sides, with the portrait sheet that comes first. Ordinary
// A4 pages would give a landscape sheet in both of these layouts.
TEST(Imposition, DegenerateSizesUseTheFirstCandidate) {
    struct Case {
        const char* what;
        float w, h;
        float gutter_in;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"zero page", 0, 0, 0},
        {"negative page", -10, -10, 0},
        {"nan page", nan, nan, 0},
        {"gutter wider than the sheet", 595, 842, 100},
    };
    for (const Case& c : cases) {
        for (LayoutMode mode : {LayoutMode::TwoUp, LayoutMode::Booklet}) {
            LayoutSettings s = with_layout(mode);
            s.use_gutter = c.gutter_in > 0;
            s.gutter_in = c.gutter_in;
            const auto sides = sides_for(make_jobs({2}, c.w, c.h), s);
            ASSERT_FALSE(sides.empty()) << c.what;
            // First candidate: portrait sheet (and a 2 x 1 grid for TwoUp).
            EXPECT_EQ(sides[0].width, kA4W) << c.what;
            EXPECT_EQ(sides[0].height, kA4H) << c.what;
            EXPECT_EQ(sides[0].cells.size(), 2u) << c.what;
        }
    }
}

// The second page is landscape but carries identifier 1 as well. A lookup by identifier finds the
// portrait page of the first job, so the second side is portrait too.
TEST(Imposition, ReferencePageIsTheFirstMatchOfItsIdentifier) {
    // A session file can hold two pages with one identifier: the first one decides.
    JobList list = make_jobs({1, 1});
    list.jobs[1].pages[0].id = 1;
    list.jobs[1].pages[0].w = kA4H;
    list.jobs[1].pages[0].h = kA4W;
    const auto sides = sides_for(list, LayoutSettings{});
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_EQ(sides[1].width, kA4W);
}

// Whoever changes the jobs must raise the generation, or layout_rebuild keeps the old sides. Each
// real rebuild adds one to layout_stamp and pulls current_side back into range: 7 becomes 2 with
// three sides.
TEST(LayoutRebuild, CachesByGenerationAndClampsTheCurrentSide) {
    LayoutState st;
    st.job_list = make_jobs({3});
    st.current_side = 7;
    layout_rebuild(st);
    EXPECT_EQ(st.sides.size(), 3u);
    EXPECT_EQ(st.layout_stamp, 1u);
    EXPECT_EQ(st.current_side, 2u);

    // Nothing changed: not even the clamp runs.
    st.current_side = 9;
    st.job_list.jobs.clear();
    layout_rebuild(st);
    EXPECT_EQ(st.sides.size(), 3u);
    EXPECT_EQ(st.current_side, 9u);

    ++st.generation;
    layout_rebuild(st);
    // With no sides left current_side has to become 0; taking the last index as size - 1 would
    // wrap.
    EXPECT_TRUE(st.sides.empty());
    EXPECT_EQ(st.current_side, 0u);
    EXPECT_EQ(st.layout_stamp, 2u);
    EXPECT_EQ(sheet_count(st.sides), 0u);

    // Jobs without pages give no sides either.
    st.job_list = make_jobs({0, 0});
    ++st.generation;
    layout_rebuild(st);
    EXPECT_TRUE(st.sides.empty());
}

// Nine pages four-up fill three sides, which lie on sheets 0, 0 and 1 in duplex, so two sheets. As
// a booklet they are padded to 12 positions and take three.
TEST(SheetCount, IsOneMoreThanTheLargestSheetIndex) {
    LayoutSettings s = with_layout(LayoutMode::FourUp);
    s.double_sided = true;
    EXPECT_EQ(sheet_count(sides_for(make_jobs({9}), s)), 2u);
    EXPECT_EQ(sheet_count(sides_for(make_jobs({9}), with_layout(LayoutMode::Booklet))), 3u);
}

}  // namespace
}  // namespace qb
