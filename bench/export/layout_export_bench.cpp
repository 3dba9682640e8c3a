// The whole PDF export of a real layout: the two sample documents repeated to 100 pages in
// FourUp (25 sides) rendered at 200 dpi and written, next to rendering those sides alone; and
// the peak memory of exporting heavy sides on one and on eight threads.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// 16 Tabloid pages of pictures, as a PDF's pages drawn at 150 dpi, one a side with the fixed
// margins trimmed and enlarge 6: every page pixmap is 2.5 times its cell each way.
qb::LayoutState tabloid_pictures() {
    qb::LayoutState st;
    st.settings.paper = qb::PaperSize::Tabloid;
    st.settings.layout = qb::LayoutMode::OneUp;
    st.settings.use_margins = true;
    st.settings.enlarge = 6;
    qb::Job job{"Tabloid", {}};
    constexpr std::uint32_t kW = 1650, kH = 2550;
    for (std::uint32_t i = 0; i < 16; ++i) {
        std::vector<std::uint8_t> px(std::size_t{kW} * kH * 4);
        for (std::size_t k = 0; k < px.size(); ++k) {
            px[k] = k % 4 == 3 ? 255 : std::uint8_t((k / 4 % kW) * 3 + i * 17 + k % 4 * 40);
        }
        qb::Page page;
        page.id = st.job_list.issue_page_id();
        page.w = 792;
        page.h = 1224;
        page.content = qb::PageContent::Image{"tabloid.pdf", i, qb::make_page_image(kW, kH, px)};
        job.pages.push_back(std::move(page));
    }
    st.job_list.jobs.push_back(std::move(job));
    return st;
}

// The peak resident memory, in MB, of a child process that makes the layout and exports it on
// at most `threads` threads; with `budget` off the memory budget is not asked.
double export_peak_mb(unsigned threads, bool budget) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        qb::LayoutState st = tabloid_pictures();
        const qb::RenderFonts f = qb::load_render_fonts();
        qb::SheetSource source = qb::export_sheet_source(st, {}, f, qb::kPdfDpi);
        source.threads = budget ? std::min(source.threads, threads) : threads;
        const auto path = std::filesystem::temp_directory_path() /
                          ("qb-bench-peak-" + std::to_string(::getpid()) + ".pdf");
        auto r = qb::write_pdf(source, path, "Peak");
        std::filesystem::remove(path);
        rusage use{};
        ::getrusage(RUSAGE_SELF, &use);
        const double mb = r ? double(use.ru_maxrss) / 1024.0 : -1;
        (void)!::write(fds[1], &mb, sizeof mb);
        ::_exit(0);
    }
    ::close(fds[1]);
    double mb = -1;
    if (::read(fds[0], &mb, sizeof mb) != sizeof mb) mb = -1;
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return mb;
}

void BM_ExportPeakMemory(benchmark::State& state) {
    const auto threads = static_cast<unsigned>(state.range(0));
    const bool budget = state.range(1) != 0;
    double mb = 0;
    for (auto _ : state) mb = export_peak_mb(threads, budget);
    if (mb < 0) state.SkipWithError("the export failed");
    state.counters["peak_MB"] = mb;
}
BENCHMARK(BM_ExportPeakMemory)
    ->ArgNames({"threads", "budget"})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Args({8, 0})  // as without the budget: one side a thread
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
