// Opening a 100-page PDF: our loader against pdftoppm at the same resolution, with the
// loader's peak memory beside the raw size of the pictures it keeps.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include "common/synthetic_pdf.h"
#include "loaders/pdf_loader.h"

// Times two ways of turning the same PDF into page pictures: pdftoppm as a child process, then the
// loader in this process. Both take the file from sample_pdf(), which writes it on first use. The
// first benchmark leaves its mean time in g_pdftoppm_seconds and the second divides by it, so they
// must run in that order. The environment declared here is handed to the child.
extern char** environ;

namespace {

constexpr int kPages = 100;

// The sample file, made once and removed when the program ends.
struct SamplePdf {
    // Empty until the file has been written, which also tells the destructor whether there is
    // anything to remove.
    std::filesystem::path path;
    ~SamplePdf() {
        // The error_code form of remove does not throw on a file system error, as a destructor
        // must not.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove(path, ec);
    }
} g_sample;

const std::filesystem::path& sample_pdf() {
    if (g_sample.path.empty()) {
        auto p = std::filesystem::temp_directory_path() /
                 ("qb-bench-" + std::to_string(::getpid()) + ".pdf");
        qb_bench::write_synthetic_pdf(p, kPages);
        g_sample.path = p;
    }
    return g_sample.path;
}

// Stays 0 if the pdftoppm benchmark is filtered out, and the ratio is then not reported.
double g_pdftoppm_seconds = 0;

void BM_Pdftoppm110(benchmark::State& state) {
    const std::string pdf = sample_pdf().string();
    double total = 0;
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Without an output name pdftoppm writes its pictures to standard output; they are
        // discarded here.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("pdftoppm"), const_cast<char*>("-r"),
                        const_cast<char*>("110"), const_cast<char*>(pdf.c_str()), nullptr};
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawnp(&pid, "pdftoppm", &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("pdftoppm could not be started");
            break;
        }
        int status = 0;
        // Besides ending the timing, waiting makes the child count in RUSAGE_CHILDREN below.
        waitpid(pid, &status, 0);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        posix_spawn_file_actions_destroy(&actions);
    }
    g_pdftoppm_seconds = total / double(state.iterations());
    rusage usage{};
    // The peak is that of the largest child, not a sum. Linux gives it in KiB, hence the division
    // by 1024.
    getrusage(RUSAGE_CHILDREN, &usage);
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_LoadPdfPages(benchmark::State& state) {
    const auto& pdf = sample_pdf();
    double rgba_bytes = 0;
    double total = 0;
    std::size_t pages = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto loaded = qb::load_pdf_pages(pdf);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!loaded) {
            state.SkipWithError(loaded.error().c_str());
            break;
        }
        pages = loaded->pages.size();
        // Reset so that the counter holds the pixels of one load.
        rgba_bytes = 0;
        for (const auto& page : loaded->pages) rgba_bytes += double(page.image->pixels.size());
        benchmark::DoNotOptimize(loaded);
    }
    rusage usage{};
    // This peak covers the whole process so far and never falls, so earlier work counts too.
    getrusage(RUSAGE_SELF, &usage);
    state.counters["pages"] = double(pages);
    state.counters["rgba_MiB"] = rgba_bytes / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
    if (g_pdftoppm_seconds > 0) {
        // Below 1 the loader is faster: 0.5 s against 2 s gives 0.25.
        state.counters["time_vs_pdftoppm"] =
            total / double(state.iterations()) / g_pdftoppm_seconds;
    }
}

// pdftoppm first, so the loader's line can give the ratio of the two times.
BENCHMARK(BM_Pdftoppm110)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LoadPdfPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
