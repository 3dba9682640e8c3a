/*
 * Places pages on sheet sides. Outside bypass mode, impose first flattens the jobs into groups of
 * numbered slots, then turns each group into sides as a booklet or as a grid. Both ways try the
 * paper upright and turned and keep the arrangement that shows a reference page largest. One set
 * of counters runs through all groups in order, so sheet numbers continue from group to group.
 * layout_rebuild keeps the result until the generation changes.
 */
#include "layout/imposition.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

namespace qb {

namespace {

// Lengths are in points, 72 to the inch, so the margin is a quarter of an inch on each edge.
constexpr float kMargin = 18.0f;
constexpr float kMargins = 36.0f;  // both edges of one dimension
// Scales closer than this count as equal, which lets the earlier candidate win and keeps rounding
// noise from turning the paper.
constexpr float kEpsilon = 0.0001f;

// Tag numbers are 32-bit and wrap; computing them unsigned keeps the wrap defined.
std::int32_t wrap32(std::uint64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// Looks pages up by identifier with the first match winning, built once per rebuild so
// that the reference-page lookups stay linear overall.
class PageIndex {
  public:
    // Stores pointers into the job list, so the list must stay alive and unchanged while the index
    // is used.
    explicit PageIndex(const JobList& list) {
        index_.reserve(total_pages(list));
        for (const Job& job : list.jobs) {
            for (const Page& page : job.pages) index_.try_emplace(page.id, &page);
        }
    }
    const Page* find(std::uint64_t id) const {
        auto it = index_.find(id);
        return it == index_.end() ? nullptr : it->second;
    }

  private:
    std::unordered_map<std::uint64_t, const Page*> index_;
};

// Effective size of the first slot that names a page; the paper when there is none or
// that page is gone.
SizePt reference_size(std::span<const PageSlot> slots, const PageIndex& pages, SizePt paper) {
    for (const PageSlot& slot : slots) {
        // Blank slots are passed over, but the first slot with an identifier settles the size: if
        // its page is not found, later slots are not tried.
        if (!slot.page_id) continue;
        const Page* page = pages.find(*slot.page_id);
        return page ? effective_size(*page) : paper;
    }
    return paper;
}

// Picks the candidate with the largest scale; a later one must beat the best by epsilon.
// When none beats the starting value (degenerate sizes, NaN), the first candidate is used.
template <class Candidate>
const Candidate& best_candidate(std::span<const Candidate> candidates) {
    // The list must not be empty, as the first element is taken unseen. Zero page sizes can give
    // infinite scales; once one has won, no later candidate can beat it.
    float best = -1.0f;
    const Candidate* winner = &candidates[0];
    for (const Candidate& c : candidates) {
        if (c.scale > best + kEpsilon) {
            best = c.scale;
            winner = &c;
        }
    }
    return *winner;
}

SideCell cell_for(const PageSlot* slot, float x, float y, float w, float h, bool left_of_pair) {
    // A null slot leaves the defaults, a cell without a page and with zero tag numbers, but it
    // still gets its place on the side.
    SideCell cell;
    if (slot) {
        cell.page_id = slot->page_id;
        cell.job_index = slot->job_index;
        cell.tag_number = slot->tag_number;
        cell.tag_total = slot->tag_total;
    }
    cell.x = x;
    cell.y = y;
    cell.w = w;
    cell.h = h;
    cell.left_of_pair = left_of_pair;
    return cell;
}

// Passed by reference through all groups. The sheet number runs on across printer jobs and does
// not restart with them.
struct Counters {
    std::uint64_t sheet = 0;
    std::uint64_t printer_job = 0;
};

// Flattens the jobs into slots and starts a new group where a job must begin on a fresh sheet.
// There is at least one group, which may be empty. Tag numbers start at the tag's start number,
// raised to 1 if it is 0, and run through all jobs unless the tag resets for each job; the total
// then is that job's page count.
std::vector<SlotGroup> make_groups(const JobList& list, const LayoutSettings& s,
                                   const PageTag* tag) {
    const std::uint32_t start = tag ? std::max<std::uint32_t>(1, tag->start_number) : 1;
    const bool reset = tag && tag->reset_each_job;
    const std::uint64_t total = total_pages(list);
    const bool booklet = s.layout == LayoutMode::Booklet;
    const std::size_t per_side = slots_per_side(s.layout);
    // Repeating fills a whole side with one page, and all copies carry the same tag number because
    // k moves once per page. Booklets ignore the setting.
    const std::size_t repeat = (s.repeat_pages && !booklet) ? per_side : 1;

    std::vector<SlotGroup> groups(1);
    std::uint64_t k = 0;
    for (std::size_t j = 0; j < list.jobs.size(); ++j) {
        const Job& job = list.jobs[j];
        if (reset) k = 0;
        const std::int32_t tag_total = wrap32(reset ? job.pages.size() : total);
        // Fetched anew for each job: emplace_back below may move the groups in memory, after which
        // this reference is no longer valid.
        auto& slots = groups.back().slots;
        for (const Page& page : job.pages) {
            PageSlot slot{page.id, j, wrap32(start + k), tag_total};
            slots.insert(slots.end(), repeat, slot);
            ++k;
        }
        if (!s.use_separate_jobs || j + 1 == list.jobs.size()) continue;
        // A new side within the same group needs padding with blanks: a job of 5 pages in four-up
        // gets 3. A booklet cannot be split that way, so there a new side means a new group and
        // thus a new sheet.
        const bool new_side_fill = s.separate_jobs == JobSeparation::NewSide && !booklet;
        if (new_side_fill) {
            PageSlot blank{std::nullopt, j, 0, 0};
            while (slots.size() % per_side != 0) slots.push_back(blank);
        } else {
            groups.back().new_printer_job = s.separate_jobs == JobSeparation::NewPrinterJob;
            groups.emplace_back();
        }
    }
    return groups;
}

void booklet_sides(std::span<const PageSlot> group, const LayoutSettings& s, SizePt paper,
                   float gutter, const PageIndex& pages, Counters& n, std::vector<SheetSide>& out) {
    const float W = paper.w, H = paper.h, g = gutter;
    const std::uint64_t chunk_len =
        s.use_sub_booklets ? 4 * std::max<std::uint64_t>(1, s.sub_booklet_sheets) : group.size();

    for (std::uint64_t start = 0; start < group.size(); start += chunk_len) {
        auto chunk = group.subspan(start, std::min<std::uint64_t>(chunk_len, group.size() - start));
        const SizePt ref = reference_size(chunk, pages, paper);
        const float pw = ref.w, ph = ref.h;
        const float a = ((W - kMargins) - g) * 0.5f;
        const float b = ((H - kMargins) - g) * 0.5f;
        struct Candidate {
            float scale;
            bool landscape;
        };
        // The first two candidates keep the page upright in a half of the upright or turned paper;
        // the last two give it a quarter turn. For 612 × 792 pages on such paper without gutter
        // the scales are about 0.47, 0.62, 0.48 and 0.36, so the paper is turned and each half is
        // 378 × 576.
        const Candidate candidates[] = {
            {std::fmin(a / pw, (H - kMargins) / ph), false},
            {std::fmin(b / pw, (W - kMargins) / ph), true},
            {std::fmin(b / ph, (W - kMargins) / pw), true},
            {std::fmin((H - kMargins) / pw, a / ph), false},
        };
        const bool landscape = best_candidate(std::span<const Candidate>(candidates)).landscape;
        const float sw = landscape ? H : W, sh = landscape ? W : H;

        const float cw = ((sw - kMargins) - g) * 0.5f;
        const float ch = sh - kMargins;
        const float right_x = (kMargin + cw) + g;

        const std::uint64_t count = chunk.size();
        // Rounded up to whole sheets: 6 slots become 8, and slot_at returns null for positions 6
        // and 7, which makes blank cells.
        const std::uint64_t padded = (count + 3) / 4 * 4;
        auto slot_at = [&](std::uint64_t pos) -> const PageSlot* {
            return pos < count ? &chunk[pos] : nullptr;
        };
        for (std::uint64_t j = 0; j < padded / 4; ++j) {
            const std::uint64_t i = 2 * j;
            // Pairs run from the outside of the fold inwards. With 8 positions, counted from 0,
            // the first sheet has 7 and 0 in front and 1 and 6 behind, the second 5 and 2 in front
            // and 3 and 4 behind. Stacked and folded, they read in order.
            std::uint64_t front_l = padded - 1 - i, front_r = i;
            std::uint64_t back_l = i + 1, back_r = padded - 2 - i;
            if (s.right_to_left) {
                std::swap(front_l, front_r);
                std::swap(back_l, back_r);
            }
            for (auto [face, l, r] : {std::tuple{SideFace::Front, front_l, front_r},
                                      std::tuple{SideFace::Back, back_l, back_r}}) {
                SheetSide side;
                side.width = sw;
                side.height = sh;
                side.sheet_index = n.sheet;
                side.printer_job = n.printer_job;
                side.face = face;
                side.cells.push_back(cell_for(slot_at(l), kMargin, kMargin, cw, ch, true));
                side.cells.push_back(cell_for(slot_at(r), right_x, kMargin, cw, ch, false));
                out.push_back(std::move(side));
            }
            // Moves once after both faces, so front and back share one sheet number.
            ++n.sheet;
        }
    }
}

// Cuts the group into runs of one side each and picks grid and paper direction afresh for every
// side from its first page, so sides of one group may differ in size.
void nup_sides(std::span<const PageSlot> group, const LayoutSettings& s, SizePt paper, float gutter,
               const PageIndex& pages, Counters& n, std::vector<SheetSide>& out) {
    const float W = paper.w, H = paper.h, g = gutter;
    struct Grid {
        int c, r;
    };
    std::span<const Grid> grids;
    static constexpr Grid one[] = {{1, 1}}, two[] = {{2, 1}, {1, 2}}, four[] = {{2, 2}},
                          eight[] = {{4, 2}, {2, 4}};
    switch (s.layout) {
        case LayoutMode::TwoUp:
            grids = two;
            break;
        case LayoutMode::FourUp:
            grids = four;
            break;
        case LayoutMode::EightUp:
            grids = eight;
            break;
        default:
            grids = one;
            break;
    }
    const std::size_t per_side = slots_per_side(s.layout);

    std::uint64_t t = 0;
    for (std::size_t start = 0; start < group.size(); start += per_side, ++t) {
        auto taken = group.subspan(start, std::min(per_side, group.size() - start));
        const SizePt ref = reference_size(taken, pages, paper);

        struct Candidate {
            float scale;
            Grid grid;
            bool landscape;
        };
        // Enough for two grids in two paper directions each.
        Candidate candidates[4];
        std::size_t m = 0;
        for (const Grid& gr : grids) {
            const float c = static_cast<float>(gr.c), r = static_cast<float>(gr.r);
            const float cg = static_cast<float>(gr.c - 1) * g,
                        rg = static_cast<float>(gr.r - 1) * g;
            candidates[m++] = {
                std::fmin((((W - kMargins) - cg) / c) / ref.w, (((H - kMargins) - rg) / r) / ref.h),
                gr, false};
            candidates[m++] = {
                std::fmin((((H - kMargins) - cg) / c) / ref.w, (((W - kMargins) - rg) / r) / ref.h),
                gr, true};
        }
        const Candidate& win = best_candidate(std::span<const Candidate>(candidates, m));
        const int c = win.grid.c, r = win.grid.r;
        const float sw = win.landscape ? H : W, sh = win.landscape ? W : H;
        const float cw = ((sw - kMargins) - static_cast<float>(c - 1) * g) / static_cast<float>(c);
        const float ch = ((sh - kMargins) - static_cast<float>(r - 1) * g) / static_cast<float>(r);
        // With a single row or column both orders give the same cells, so the choice matters just
        // for larger grids.
        const bool row_major = s.across || r == 1 || c == 1;

        SheetSide side;
        side.width = sw;
        side.height = sh;
        side.sheet_index = n.sheet;
        side.printer_job = n.printer_job;
        side.face =
            !s.double_sided ? SideFace::OneSided : (t % 2 == 0 ? SideFace::Front : SideFace::Back);
        side.cells.reserve(static_cast<std::size_t>(c * r));
        // Goes through the whole grid, so a short last side is filled up with blank cells. In a 4
        // × 2 grid, k = 5 lands in column 1, row 1 when filling across, and in column 2, row 1
        // when filling down. Right to left mirrors the column alone.
        for (int k = 0; k < c * r; ++k) {
            const int col = row_major ? k % c : k / r;
            const int row = row_major ? k / c : k % r;
            const int phys = s.right_to_left ? c - 1 - col : col;
            const float x = kMargin + static_cast<float>(phys) * (cw + g);
            const float y = kMargin + static_cast<float>(row) * (ch + g);
            const PageSlot* slot = static_cast<std::size_t>(k) < taken.size() ? &taken[k] : nullptr;
            side.cells.push_back(cell_for(slot, x, y, cw, ch, c == 2 && phys == 0));
        }
        out.push_back(std::move(side));
        // A front keeps the number for the back that follows; single-sided output moves on after
        // each side.
        if (!(s.double_sided && t % 2 == 0)) ++n.sheet;
    }
    // A group that ends on a front leaves its back out; the next group starts a new sheet.
    if (s.double_sided && t % 2 == 1) ++n.sheet;
}

// Gives each page a sheet of exactly its effective size, without margins, gutter or tag settings.
// Numbers run from 1 across all jobs, and everything stays in printer job 0.
std::vector<SheetSide> bypass_sides(const JobList& list) {
    std::vector<SheetSide> sides;
    const std::int32_t total = wrap32(total_pages(list));
    std::uint64_t i = 0;
    for (std::size_t j = 0; j < list.jobs.size(); ++j) {
        for (const Page& page : list.jobs[j].pages) {
            const SizePt size = effective_size(page);
            SheetSide side;
            side.width = size.w;
            side.height = size.h;
            side.sheet_index = i;
            side.cells.push_back(
                SideCell{page.id, j, 0, 0, size.w, size.h, wrap32(i + 1), total, false});
            sides.push_back(std::move(side));
            ++i;
        }
    }
    return sides;
}

}  // namespace

std::vector<SheetSide> impose(const JobList& list, const LayoutSettings& s,
                              std::span<const PageTag> page_tags) {
    if (s.bypass) return bypass_sides(list);

    const SizePt paper = paper_size(s.paper);
    const float gutter = s.use_gutter ? s.gutter_in * 72.0f : 0.0f;
    // An index beyond the list counts as no tag, and numbering then starts at 1.
    const PageTag* tag =
        (s.use_page_tag && s.page_tag < page_tags.size()) ? &page_tags[s.page_tag] : nullptr;

    const std::vector<SlotGroup> groups = make_groups(list, s, tag);
    const PageIndex pages(list);
    std::vector<SheetSide> sides;
    Counters n;
    for (const SlotGroup& group : groups) {
        // Skips the printer job step below as well, so a job without pages leaves no gap in the
        // printer job numbers.
        if (group.slots.empty()) continue;
        if (s.layout == LayoutMode::Booklet) {
            booklet_sides(group.slots, s, paper, gutter, pages, n, sides);
        } else {
            nup_sides(group.slots, s, paper, gutter, pages, n, sides);
        }
        if (group.new_printer_job) ++n.printer_job;
    }
    return sides;
}

void layout_rebuild(LayoutState& state) {
    // A fresh state has generation 1 and stamp 0, so the first call builds. An edit that does not
    // change the generation goes unnoticed here.
    if (state.layout_stamp == state.generation) return;
    state.sides = impose(state.job_list, state.settings, state.page_tags);
    state.layout_stamp = state.generation;
    // After a rebuild that left 4 sides, a current side of 9 becomes 3.
    if (state.current_side >= state.sides.size()) {
        state.current_side = state.sides.empty() ? 0 : state.sides.size() - 1;
    }
}

std::size_t slots_per_side(LayoutMode mode) {
    switch (mode) {
        case LayoutMode::TwoUp:
            return 2;
        case LayoutMode::FourUp:
            return 4;
        case LayoutMode::EightUp:
            return 8;
        case LayoutMode::OneUp:
        case LayoutMode::Booklet:
            break;
    }
    return 1;
}

std::uint64_t sheet_count(std::span<const SheetSide> sides) {
    std::uint64_t n = 0;
    // Takes the maximum because two faces share an index: sides on sheets 0, 0 and 1 make 2
    // sheets.
    for (const SheetSide& side : sides) n = std::max(n, side.sheet_index + 1);
    return n;
}

}  // namespace qb
