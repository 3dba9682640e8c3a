/*
 * Builds jobs made of sample pages and tells whether a list holds no other kind of page.
 */
#include "model/sample.h"

#include <variant>

namespace qb {

void sample_job(JobList& list, const std::string& title, std::uint64_t pages, std::uint32_t seed,
                PaperSize paper) {
    const SizePt size = paper_size(paper);
    Job job{title, {}};
    for (std::uint64_t k = 1; k <= pages; ++k) {
        Page p;
        // The list's own counter keeps page identifiers distinct across all jobs filled this way.
        p.id = list.issue_page_id();
        p.w = size.w;
        p.h = size.h;
        p.content = PageContent::Sample{title, k, seed};
        job.pages.push_back(std::move(p));
    }
    list.jobs.push_back(std::move(job));
}

void add_start_samples(JobList& list) {
    sample_job(list, "Quarterly Report", 6, 11, PaperSize::A4);
    sample_job(list, "Meeting Notes", 3, 29, PaperSize::A4);
}

bool only_samples(const JobList& list) {
    // An empty list does not count as samples, yet a job without pages passes, since nothing in it
    // differs.
    if (list.jobs.empty()) return false;
    for (const Job& job : list.jobs) {
        for (const Page& page : job.pages) {
            if (!std::holds_alternative<PageContent::Sample>(page.content.value)) return false;
        }
    }
    return true;
}

}  // namespace qb
