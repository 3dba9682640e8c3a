// Checks the invariants of the imposition over every combination of settings on a spread
// of job lists: each page appears as often as repetition says, in job and page order when
// the sides are read in order, blanks only pad, fronts and backs share a sheet, and sheet
// and printer-job numbers never go down.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "layout/imposition.h"
#include "layout/imposition_fixture.h"

namespace qb {
namespace {

// One combination under test: the settings plus the page count of each job. The text of describe()
// is shown with a failed check, with -1 for jobs that are not separated and 0 for no sub-booklets,
// so that the combination can be set up again by hand.
struct Config {
    LayoutSettings s;
    std::vector<int> jobs;
    std::string describe() const {
        std::ostringstream o;
        o << "layout " << int(s.layout) << " duplex " << s.double_sided << " sep "
          << (s.use_separate_jobs ? int(s.separate_jobs) : -1) << " repeat " << s.repeat_pages
          << " rtl " << s.right_to_left << " across " << s.across << " sub "
          << (s.use_sub_booklets ? int(s.sub_booklet_sheets) : 0) << " jobs";
        for (int j : jobs) o << ' ' << j;
        return o.str();
    }
};

// Reading order of a booklet: for each chunk, the positions 0 .. P-1 of its sheets.
std::vector<const SideCell*> booklet_reading_order(const Config& c,
                                                   const std::vector<SheetSide>& sides) {
    // Slot counts of the groups, then of their chunks.
    std::vector<std::size_t> groups{0};
    // Without separation all jobs flow into one group; with it each job is a group of its own. A
    // job without pages then leaves a group of 0 slots, which takes no sides in the loop below.
    for (std::size_t j = 0; j < c.jobs.size(); ++j) {
        groups.back() += static_cast<std::size_t>(c.jobs[j]);
        if (c.s.use_separate_jobs && j + 1 < c.jobs.size()) groups.push_back(0);
    }
    std::vector<const SideCell*> order;
    std::size_t side = 0;
    for (std::size_t n : groups) {
        // The product is formed in size_t, so a large sheet count does not wrap. With sub-booklets
        // off, an empty group gives a chunk of 0, but the loop that steps by it is then not
        // entered.
        const std::size_t chunk =
            c.s.use_sub_booklets ? 4 * std::max<std::size_t>(1, c.s.sub_booklet_sheets) : n;
        for (std::size_t start = 0; start < n; start += chunk) {
            const std::size_t len = std::min(chunk, n - start);
            // Rounds up to whole sheets of four positions: 5 pages take 8 positions, 8 pages stay
            // at 8.
            const std::size_t padded = (len + 3) / 4 * 4;
            std::vector<const SideCell*> pos(padded, nullptr);
            for (std::size_t j = 0; j < padded / 4; ++j, side += 2) {
                const SheetSide& front = sides.at(side);
                const SheetSide& back = sides.at(side + 1);
                // In physical order: the left cell shows the higher position on the front.
                const std::size_t fl = c.s.right_to_left ? 1 : 0, fr = 1 - fl;
                // Each sheet takes two positions from the start of the chunk and two from its end.
                // With 8 pages the first sheet shows 8 and 1 on the front, 2 and 7 on the back,
                // which gives pos[0] = 1, pos[7] = 8, pos[1] = 2 and pos[6] = 7; the second sheet
                // fills positions 2 to 5. For right to left, fl and fr trade places and the same
                // order comes out.
                pos[2 * j] = &front.cells[fr];
                pos[padded - 1 - 2 * j] = &front.cells[fl];
                pos[2 * j + 1] = &back.cells[fl];
                pos[padded - 2 - 2 * j] = &back.cells[fr];
            }
            order.insert(order.end(), pos.begin(), pos.end());
        }
    }
    // Sides left over mean more sheets than the groups call for; too few already throw in at().
    EXPECT_EQ(side, sides.size());
    return order;
}

// Imposes one combination and compares the result with a sequence worked out from the job list
// alone. A failed ASSERT leaves only this function, so the caller has to ask HasFailure itself.
void check(const Config& c) {
    SCOPED_TRACE(c.describe());
    const JobList list = test::make_jobs(c.jobs);
    const auto sides = impose(list, c.s, {});
    const bool booklet = c.s.layout == LayoutMode::Booklet;
    const std::size_t repeat = (c.s.repeat_pages && !booklet) ? slots_per_side(c.s.layout) : 1;

    std::vector<const SideCell*> order;
    if (booklet) {
        order = booklet_reading_order(c, sides);
    } else {
        // Cells are stored in slot order, so they can be read as they stand: across and
        // right_to_left move a cell on the paper, not in this list.
        for (const SheetSide& side : sides) {
            ASSERT_EQ(side.cells.size(), slots_per_side(c.s.layout));
            for (const SideCell& cell : side.cells) order.push_back(&cell);
        }
    }

    // Expected sequence: each job's pages in order, each repeated.
    std::vector<std::uint64_t> expected;
    std::map<std::uint64_t, std::size_t> first_of_job;
    for (std::size_t j = 0; j < list.jobs.size(); ++j) {
        for (std::size_t p = 0; p < list.jobs[j].pages.size(); ++p) {
            expected.insert(expected.end(), repeat, list.jobs[j].pages[p].id);
            if (p == 0) first_of_job[list.jobs[j].pages[p].id] = j;
        }
    }
    std::vector<std::uint64_t> seen;
    std::size_t blank_run = 0;
    // A booklet chunk is filled up to a multiple of four, so it ends in at most 3 blanks. The
    // other layouts only fill up a side that has been started; a longer run there would mean a
    // side with nothing on it.
    const std::size_t max_padding = booklet ? 3 : slots_per_side(c.s.layout) - 1;
    bool after_blank = false;
    for (const SideCell* cell : order) {
        if (!cell->page_id) {
            EXPECT_EQ(cell->tag_number, 0);
            ++blank_run;
            after_blank = true;
            continue;
        }
        // A run of blanks is judged when a page ends it. The last run has no page after it and is
        // judged after the loop.
        EXPECT_LE(blank_run, max_padding);
        blank_run = 0;
        // Padding only ever ends where a job (or a fresh booklet chunk) begins.
        if (after_blank && !(c.s.use_sub_booklets && booklet)) {
            EXPECT_TRUE(first_of_job.count(*cell->page_id))
                << "blank before page " << *cell->page_id;
        }
        after_blank = false;
        seen.push_back(*cell->page_id);
    }
    EXPECT_LE(blank_run, max_padding);
    EXPECT_EQ(seen, expected);

    // Faces pair on one sheet; counters never go down.
    for (std::size_t i = 0; i < sides.size(); ++i) {
        const SheetSide& s = sides[i];
        if (i > 0) {
            EXPECT_GE(s.sheet_index, sides[i - 1].sheet_index);
            EXPECT_GE(s.printer_job, sides[i - 1].printer_job);
        }
        switch (s.face) {
            case SideFace::Back:
                // Stops before sides[i - 1] is read at i = 0, where the index would wrap.
                ASSERT_GT(i, 0u);
                EXPECT_EQ(sides[i - 1].face, SideFace::Front);
                EXPECT_EQ(sides[i - 1].sheet_index, s.sheet_index);
                break;
            case SideFace::Front:
                EXPECT_TRUE(booklet || c.s.double_sided);
                // A front may lack a back when the pages end on it, as with 3 pages one-up; the
                // next side then has to be on a later sheet.
                if (i + 1 < sides.size() && sides[i + 1].face == SideFace::Back) {
                    EXPECT_EQ(sides[i + 1].sheet_index, s.sheet_index);
                } else if (i + 1 < sides.size()) {
                    EXPECT_GT(sides[i + 1].sheet_index, s.sheet_index);
                }
                break;
            case SideFace::OneSided:
                EXPECT_FALSE(booklet || c.s.double_sided);
                if (i > 0) {
                    EXPECT_GT(s.sheet_index, sides[i - 1].sheet_index);
                }
                break;
        }
    }
    if (!sides.empty()) {
        EXPECT_EQ(sheet_count(sides), sides.back().sheet_index + 1);
    }
}

// Seven fixed job lists and 17 drawn ones meet 64 settings for each layout and sub-booklet size,
// 12288 combinations in all. The seed is fixed, so a failure comes back on the next run.
TEST(ImpositionProperty, InvariantsHoldForEveryCombination) {
    std::mt19937 rng(20261221);
    std::vector<std::vector<int>> job_lists = {{}, {0}, {1}, {20}, {0, 0}, {3, 0, 5}, {1, 1, 1}};
    std::uniform_int_distribution<int> pages(0, 20), count(1, 3);
    while (job_lists.size() < 24) {
        std::vector<int> jobs(static_cast<std::size_t>(count(rng)));
        for (int& j : jobs) j = pages(rng);
        job_lists.push_back(jobs);
    }
    const LayoutMode modes[] = {LayoutMode::OneUp, LayoutMode::TwoUp, LayoutMode::FourUp,
                                LayoutMode::EightUp, LayoutMode::Booklet};
    for (LayoutMode mode : modes) {
        const std::vector<std::uint32_t> subs = mode == LayoutMode::Booklet
                                                    ? std::vector<std::uint32_t>{0, 1, 2, 5}
                                                    : std::vector<std::uint32_t>{0};
        // A sep of -1 leaves the separation flag off; 0 to 2 are cast to the JobSeparation values.
        for (int duplex = 0; duplex < 2; ++duplex)
            for (int sep = -1; sep < 3; ++sep)
                for (int repeat = 0; repeat < 2; ++repeat)
                    for (int rtl = 0; rtl < 2; ++rtl)
                        for (int across = 0; across < 2; ++across)
                            for (std::uint32_t sub : subs)
                                for (const auto& jobs : job_lists) {
                                    Config c;
                                    c.s.layout = mode;
                                    c.s.double_sided = duplex;
                                    c.s.use_separate_jobs = sep >= 0;
                                    if (sep >= 0)
                                        c.s.separate_jobs = static_cast<JobSeparation>(sep);
                                    c.s.repeat_pages = repeat;
                                    c.s.right_to_left = rtl;
                                    c.s.across = across;
                                    c.s.use_sub_booklets = sub > 0;
                                    c.s.sub_booklet_sheets = sub;
                                    c.jobs = jobs;
                                    check(c);
                                    // Ends at the first bad combination, as one broken rule would
                                    // otherwise be reported thousands of times.
                                    if (HasFailure()) return;
                                }
    }
}

}  // namespace
}  // namespace qb
