// The export benchmarks' layout: the two sample documents repeated to exactly 100 pages, 4-up.
#pragma once

#include "layout/imposition.h"
#include "model/sample.h"

namespace qb_bench {

inline qb::LayoutState hundred_sample_pages() {
    qb::LayoutState st;
    while (qb::total_pages(st.job_list) < 100) qb::add_start_samples(st.job_list);
    // Exactly 100: the last documents are cut short.
    while (qb::total_pages(st.job_list) > 100) {
        auto& pages = st.job_list.jobs.back().pages;
        pages.pop_back();
        if (pages.empty()) st.job_list.jobs.pop_back();
    }
    st.settings.layout = qb::LayoutMode::FourUp;
    return st;
}

}  // namespace qb_bench
