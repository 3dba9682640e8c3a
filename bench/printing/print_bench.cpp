// Printing 100 sides (two sample pages each, Letter) at 300 dpi to a queue of a private print
// server: the time per side split into drawing, compressing (turning, over white, Flate) and
// sending, next to drawing the same sides alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>

#include "fixtures/cups_server.h"
#include "model/sample.h"
#include "printing/print_command.h"

namespace {

using Clock = std::chrono::steady_clock;
// Sides per run, not pages: two-up puts two pages on a side, so the job below is built with 2 *
// 100 = 200 pages.
constexpr std::size_t kSides = 100;
constexpr float kDpi = 300;

struct Layout {
    qb::LayoutState state;
    qb::RenderFonts fonts = qb::load_render_fonts();
    Layout() {
        qb::sample_job(state.job_list, "Bench", 2 * kSides, 7, qb::PaperSize::Letter);
        state.settings.layout = qb::LayoutMode::TwoUp;
        state.settings.paper = qb::PaperSize::Letter;
        // Has to follow the job and the settings above, since the sides the benchmarks read from
        // the state are laid out from both.
        qb::layout_rebuild(state);
    }
};

// Built on the first call and shared by all three benchmarks, each of which calls it before its
// clock starts, so loading fonts and laying out are left out of the times.
Layout& layout() {
    static Layout l;
    return l;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_DrawAlone(benchmark::State& st) {
    Layout& l = layout();
    const qb::RenderContext context = qb::make_render_context(l.state, {}, l.fonts);
    std::vector<qb::SpoolPage> pages;
    // One entry per side in order, so index i means the same side in `pages` and in `sides`.
    for (std::size_t i = 0; i < l.state.sides.size(); ++i) pages.push_back({i});
    const qb::PrintPageSource source{pages, false, l.state.sides, l.state.job_list, context};
    const auto start = Clock::now();
    for (auto _ : st) {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            auto drawn = qb::print_side_image(source, i, kDpi);
            benchmark::DoNotOptimize(drawn);
        }
    }
    // Total seconds to milliseconds per side: 2.5 s for one iteration of 100 sides gives 2.5 *
    // 1000 / 100 = 25 ms.
    st.counters["draw_ms"] =
        seconds(Clock::now() - start) * 1e3 / (static_cast<double>(st.iterations()) * pages.size());
}

// Starts the server and adds the queue ahead of the timed loop; a failure of either skips the
// benchmark with its error text.
void BM_PrintToQueue(benchmark::State& st) {
    auto server = qb::test::CupsServer::start();
    if (!server) {
        st.SkipWithError(server.error().c_str());
        return;
    }
    if (auto q = (*server)->add_queue("Bench"); !q) {
        st.SkipWithError(q.error().c_str());
        return;
    }
    Layout& l = layout();
    const qb::RenderContext context = qb::make_render_context(l.state, {}, l.fonts);
    std::vector<qb::SpoolPage> pages;
    for (std::size_t i = 0; i < l.state.sides.size(); ++i) pages.push_back({i});
    const qb::PrintPageSource source{pages, false, l.state.sides, l.state.job_list, context};
    double drawing = 0, total = 0;
    qb::PrintJobTimes times;
    for (auto _ : st) {
        const auto start = Clock::now();
        qb::PrintRequest request;
        request.printer = "Bench";
        request.document = "Bench";
        request.dpi = kDpi;
        auto printed = qb::print_pages_gdi(
            request, pages.size(),
            [&](std::size_t i, float dpi) {
                // A clock of its own separates drawing from the rest of print_pages_gdi. The sum
                // is a plain double without a lock, so these calls must not overlap.
                const auto t = Clock::now();
                auto drawn = qb::print_side_image(source, i, dpi);
                drawing += seconds(Clock::now() - t);
                return drawn;
            },
            &times);
        total += seconds(Clock::now() - start);
        // A short count is an error too, because the averages below divide by all the pages.
        if (!printed || *printed != pages.size()) {
            st.SkipWithError(printed ? "pages missing" : printed.error().c_str());
            return;
        }
    }
    // Factor from summed seconds to milliseconds per side: 1000 / (1 * 100) = 10, so a total of 4
    // s is reported as 40 ms.
    const double per_side = 1e3 / (static_cast<double>(st.iterations()) * pages.size());
    st.counters["draw_ms"] = drawing * per_side;
    st.counters["compress_ms"] = times.compressing * per_side;
    st.counters["send_ms"] = times.sending * per_side;
    // Spans the whole call with its request setup, so it need not equal the sum of the three
    // parts.
    st.counters["ms_per_side"] = total * per_side;
}

// One side's page picture, turned (a two-up side is landscape) or not.
void BM_PagePicture(benchmark::State& st) {
    Layout& l = layout();
    const qb::RenderContext context = qb::make_render_context(l.state, {}, l.fonts);
    const std::vector<qb::SpoolPage> pages = {{0}};
    const qb::PrintPageSource source{pages, false, l.state.sides, l.state.job_list, context};
    // Drawn once outside the loop, which leaves page_picture as the only work timed.
    auto drawn = qb::print_side_image(source, 0, kDpi);
    if (!drawn) {
        st.SkipWithError("no side");
        return;
    }
    if (st.range(0) == 0) {  // upright: the same pixels turned back
        auto upright = qb::Pixmap::create(drawn->height(), drawn->width());
        for (std::uint32_t y = 0; y < drawn->height(); ++y) {
            for (std::uint32_t x = 0; x < drawn->width(); ++x) {
                // A quarter turn clockwise: a 3300 × 2550 side becomes 2550 × 3300, and its top
                // left pixel (0, 0) lands at the top right, (2549, 0).
                upright->set_pixel(drawn->height() - 1 - y, x, drawn->pixel(x, y));
            }
        }
        drawn = std::move(*upright);
    }
    for (auto _ : st) {
        auto pic = qb::page_picture(*drawn);
        benchmark::DoNotOptimize(pic);
    }
}

BENCHMARK(BM_PagePicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// One iteration already covers every side, so the count is fixed instead of left to the library.
BENCHMARK(BM_DrawAlone)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_PrintToQueue)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
