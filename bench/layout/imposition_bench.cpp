// Cost of a full rebuild of the sheet sides; it should grow linearly with the pages.
#include <benchmark/benchmark.h>

#include "layout/imposition.h"

namespace qb {
namespace {

void BM_LayoutRebuild(benchmark::State& state) {
    const auto pages = static_cast<int>(state.range(0));
    LayoutState st;
    st.settings.layout = static_cast<LayoutMode>(state.range(1));
    // Ten jobs, so job boundaries and per-job numbering are part of the work.
    for (int j = 0; j < 10; ++j) {
        Job job{"job", {}};
        for (int i = 0; i < pages / 10; ++i) {
            Page p;
            p.id = st.job_list.issue_page_id();
            p.w = 595.2755737f;
            p.h = 841.8898315f;
            job.pages.push_back(std::move(p));
        }
        st.job_list.jobs.push_back(std::move(job));
    }
    for (auto _ : state) {
        ++st.generation;
        layout_rebuild(st);
        benchmark::DoNotOptimize(st.sides.data());
    }
    state.SetItemsProcessed(state.iterations() * pages);
    state.SetComplexityN(pages);
}

BENCHMARK(BM_LayoutRebuild)
    ->ArgNames({"pages", "layout"})
    ->ArgsProduct({{10'000, 100'000},
                   {static_cast<int>(LayoutMode::TwoUp), static_cast<int>(LayoutMode::EightUp),
                    static_cast<int>(LayoutMode::Booklet)}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qb
