// The whole PDF export of a real layout: the two sample documents repeated to 100 pages in
// FourUp (25 sides) rendered at 200 dpi and written, next to rendering those sides alone.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "export/pdf_export.h"
#include "model/sample.h"

namespace {

qb::LayoutState hundred_sample_pages() {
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

const qb::RenderFonts& fonts() {
    static const qb::RenderFonts f = qb::load_render_fonts();
    return f;
}

void BM_RenderSidesOnly(benchmark::State& state) {
    qb::LayoutState st = hundred_sample_pages();
    for (auto _ : state) {
        const qb::SheetSource source = qb::export_sheet_source(st, {}, fonts(), qb::kPdfDpi);
        for (std::size_t i = 0; i < source.count; ++i) benchmark::DoNotOptimize(source.render(i));
    }
}
BENCHMARK(BM_RenderSidesOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ExportLayout(benchmark::State& state) {
    qb::LayoutState st = hundred_sample_pages();
    const auto path = std::filesystem::temp_directory_path() / "qb-bench-layout.pdf";
    for (auto _ : state) {
        auto r =
            qb::write_pdf(qb::export_sheet_source(st, {}, fonts(), qb::kPdfDpi), path, "Bench");
        if (!r) state.SkipWithError(r.error().c_str());
    }
    state.counters["sides"] = static_cast<double>(st.sides.size());
    state.counters["MB_out"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
}
BENCHMARK(BM_ExportLayout)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
