// Imposition: the pages of all jobs laid out on sheet sides (n-up grids, booklets,
// separation of jobs) and numbered for page tags. Pure function of the document, the
// settings and the page-tag list, cached by the edit counter.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/document.h"
#include "model/layout_settings.h"
#include "model/page_tag.h"

namespace qb {

enum class SideFace : std::uint8_t { OneSided, Front, Back };

struct SideCell {
    std::optional<std::uint64_t> page_id;  // absent: blank cell
    std::uint64_t job_index = 0;
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    std::int32_t tag_number = 0;
    std::int32_t tag_total = 0;
    // Left cell of a side-by-side pair: the page's binding edge is its right edge.
    bool left_of_pair = false;
};

struct SheetSide {
    std::vector<SideCell> cells;
    std::uint64_t sheet_index = 0;
    std::uint64_t printer_job = 0;
    float width = 0;
    float height = 0;
    SideFace face = SideFace::OneSided;
};

// Only exist while the sides are built.
struct PageSlot {
    std::optional<std::uint64_t> page_id;
    std::uint64_t job_index = 0;
    std::int32_t tag_number = 0;
    std::int32_t tag_total = 0;
};

struct SlotGroup {
    std::vector<PageSlot> slots;
    bool new_printer_job = false;  // the groups after this one go to the next spool job
};

// The part of the application state that the imposition reads and writes.
struct LayoutState {
    JobList job_list;
    LayoutSettings settings;
    std::vector<PageTag> page_tags;
    std::vector<SheetSide> sides;
    std::uint64_t generation = 1;    // bumped by every edit
    std::uint64_t layout_stamp = 0;  // generation of the last build
    std::size_t current_side = 0;
};

// The sides for the given inputs, without any caching.
std::vector<SheetSide> impose(const JobList& list, const LayoutSettings& settings,
                              std::span<const PageTag> page_tags);

// Rebuilds `sides` when `generation` moved since the last build, then keeps
// `current_side` in range. Does nothing at all when nothing changed.
void layout_rebuild(LayoutState& state);

// Pages a side of the layout holds: 1, 2, 4, 8, and 1 for a booklet half.
std::size_t slots_per_side(LayoutMode mode);

// Physical sheets: one more than the largest sheet index, 0 without sides.
std::uint64_t sheet_count(std::span<const SheetSide> sides);

}  // namespace qb
