// The program beside its peers on the same input, as ratios measured in one run:
//   opening a PDF: load_pdf_pages against one `pdftoppm -r 110` and against 8 `pdftoppm`
//   processes over page ranges;
//   exporting 100 pages 4-up at 200 dpi: write_pdf against JPEG-encoding the very sides it
//   writes on one thread.
// Usage: side_by_side [--runs N] [--make-synthetic OUT.pdf] [PDF...]
// Every time is the best of N runs (3 unless told); the PDFs should have more than 40 pages, so
// that the loader draws them at the 110 dpi pdftoppm is given.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/sample_layout.h"
#include "common/synthetic_pdf.h"
#include "export/pdf_export.h"
#include "loaders/pdf_loader.h"
#include "platform/picture_encoders.h"
#include "render/pixmap.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double best_of(int runs, const std::function<bool()>& run) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        if (!run()) return -1;
        best = std::min(best, seconds_since(start));
    }
    return best;
}

// Starts pdftoppm with `args`, its pictures going to /dev/null.
pid_t start_pdftoppm(std::vector<std::string> args) {
    args.insert(args.begin(), "pdftoppm");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "pdftoppm", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool wait_ok(pid_t pid) {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// pdftoppm over the pages [1, pages] split into `processes` ranges of consecutive pages.
bool run_pdftoppm(const std::string& pdf, int pages, int processes) {
    std::vector<pid_t> pids;
    for (int k = 0; k < processes; ++k) {
        const int first = 1 + pages * k / processes;
        const int last = pages * (k + 1) / processes;
        if (first > last) continue;
        pids.push_back(start_pdftoppm(
            {"-r", "110", "-f", std::to_string(first), "-l", std::to_string(last), pdf}));
    }
    bool ok = true;
    for (pid_t pid : pids) ok &= wait_ok(pid);
    return ok;
}

// Resident bytes of this process.
double resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long total = 0, resident = 0;
    statm >> total >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE));
}

void ratio_line(const char* what, double ours, double peer) {
    std::printf("  %-44s %8.1f ms  vs %8.1f ms   ratio %.2f\n", what, ours * 1e3, peer * 1e3,
                ours / peer);
}

void compare_open(const std::filesystem::path& pdf, int runs) {
    std::printf("%s\n", pdf.string().c_str());
    int pages = 0;
    double rgba = 0;
    const double before = resident_bytes();
    double held = 0;
    // The pages of a run are freed before the next run starts, outside the time taken.
    std::optional<qb::PdfPages> loaded;
    double ours = 1e30;
    for (int run = 0; run < runs; ++run) {
        loaded.reset();
        const auto start = Clock::now();
        auto r = qb::load_pdf_pages(pdf);
        const double took = seconds_since(start);
        if (!r) {
            std::fprintf(stderr, "cannot open: %s\n", r.error().c_str());
            return;
        }
        ours = std::min(ours, took);
        pages = int(r->pages.size());
        rgba = 0;
        for (const auto& p : r->pages) rgba += double(p.image->pixels.size());
        loaded = std::move(*r);
        if (held == 0) held = resident_bytes() - before;  // the first run, before any reuse
    }
    loaded.reset();
    if (pages == 0) return;
    const double one = best_of(runs, [&] { return run_pdftoppm(pdf.string(), pages, 1); });
    const double eight = best_of(runs, [&] { return run_pdftoppm(pdf.string(), pages, 8); });
    std::printf("  %d pages, %.0f MiB of RGBA, %.2f x that resident once open\n", pages,
                rgba / 1048576.0, held / rgba);
    if (one > 0) ratio_line("open vs one pdftoppm -r 110", ours, one);
    if (eight > 0) ratio_line("open vs 8 pdftoppm -r 110 over page ranges", ours, eight);
}

qb::LayoutState four_up(qb::LayoutState st) {
    st.settings.layout = qb::LayoutMode::FourUp;
    return st;
}

// The pages of a PDF as one job.
std::optional<qb::LayoutState> pdf_pages(const std::filesystem::path& pdf) {
    auto loaded = qb::load_pdf_pages(pdf);
    if (!loaded) return std::nullopt;
    qb::LayoutState st;
    qb::Job job{pdf.filename().string(), {}};
    for (auto& p : loaded->pages) {
        qb::Page page;
        page.id = st.job_list.issue_page_id();
        page.w = p.w;
        page.h = p.h;
        page.content = qb::PageContent::Image{pdf.string(), p.page_number, std::move(p.image)};
        job.pages.push_back(std::move(page));
    }
    st.job_list.jobs.push_back(std::move(job));
    return four_up(std::move(st));
}

void compare_export(const char* what, qb::LayoutState st, const qb::RenderFonts& fonts, int runs) {
    const auto out = std::filesystem::temp_directory_path() /
                     ("qb-side-by-side-" + std::to_string(::getpid()) + ".pdf");
    const double ours = best_of(runs, [&] {
        auto r = qb::write_pdf(qb::export_sheet_source(st, {}, fonts, qb::kPdfDpi), out, "Bench");
        if (!r) std::fprintf(stderr, "export failed: %s\n", r.error().c_str());
        return r.has_value();
    });
    std::error_code ec;
    std::filesystem::remove(out, ec);
    if (ours < 0) return;
    // The very sides the export writes, encoded as it encodes them, on one thread.
    const std::vector<qb::RenderedSheet> sides = qb::render_sheets(st, {}, fonts, qb::kPdfDpi);
    const double jpeg = best_of(runs, [&] {
        for (const auto& s : sides) {
            const qb::Pixmap& px = *s.pixmap;
            if (!qb::encode_jpeg_bgrx({px.data(), std::size_t{px.stride()} * px.height()},
                                      px.width(), px.height(), px.stride(), qb::kPdfJpegQuality)) {
                return false;
            }
        }
        return true;
    });
    std::printf("%s: %zu sides 4-up at 200 dpi\n", what, sides.size());
    if (jpeg > 0) ratio_line("export vs one-thread JPEG of its sides", ours, jpeg);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::filesystem::path> pdfs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--make-synthetic" && i + 1 < argc) {
            qb_bench::write_synthetic_pdf(argv[++i], 100);
            return 0;
        } else {
            pdfs.emplace_back(a);
        }
    }
    for (const auto& pdf : pdfs) compare_open(pdf, runs);
    const qb::RenderFonts fonts = qb::load_render_fonts();
    compare_export("100 sample pages", qb_bench::hundred_sample_pages(), fonts, runs);
    for (const auto& pdf : pdfs) {
        if (auto st = pdf_pages(pdf))
            compare_export(pdf.filename().c_str(), std::move(*st), fonts, runs);
    }
    return 0;
}
