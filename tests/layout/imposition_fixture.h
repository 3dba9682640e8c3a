// Small builders for imposition tests: jobs of plain pages and readable side summaries.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "layout/imposition.h"

namespace qb::test {

inline JobList make_jobs(const std::vector<int>& page_counts, float w = 595.2755737f,
                         float h = 841.8898315f) {
    JobList list;
    for (std::size_t j = 0; j < page_counts.size(); ++j) {
        Job job{"job " + std::to_string(j + 1), {}};
        for (int i = 0; i < page_counts[j]; ++i) {
            Page p;
            p.id = list.issue_page_id();
            p.w = w;
            p.h = h;
            job.pages.push_back(std::move(p));
        }
        list.jobs.push_back(std::move(job));
    }
    return list;
}

// The page ids of a side's cells, 0 for a blank cell.
inline std::vector<std::uint64_t> ids(const SheetSide& side) {
    std::vector<std::uint64_t> out;
    for (const SideCell& c : side.cells) out.push_back(c.page_id.value_or(0));
    return out;
}

}  // namespace qb::test
