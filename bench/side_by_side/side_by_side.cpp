// The program beside its peers on the same input, as ratios measured in one run:
//   opening a PDF: load_pdf_pages against one `pdftoppm -r 110` and against 8 `pdftoppm`
//   processes over page ranges;
//   exporting 100 pages 4-up at 200 dpi: write_pdf against JPEG-encoding the very sides it
//   writes on one thread.
// Usage: side_by_side [--runs N] [--memory] [--export-only] [--make-synthetic OUT.pdf] [PDF...]
// Every time is the best of N runs (3 unless told); the PDFs should have more than 40 pages, so
// that the loader draws them at the 110 dpi pdftoppm is given.
//
// side_by_side --memory PDF...: the resident memory as a share of the pages' RGBA bytes once
// a PDF is open, after its thumbnails were shown 1-up and 4-up, and at the peak of its export
// 4-up at 200 dpi with the default threads and with one; every figure from a fresh process.
#include <fcntl.h>
#include <malloc.h>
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
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/messages.h"
#include "app/preview/preview_geometry.h"
#include "app/preview/side_texture.h"
#include "app/ui/texture.h"
#include "base/worker_pool.h"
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
    }
    loaded.reset();
    if (pages == 0) return;
    const double one = best_of(runs, [&] { return run_pdftoppm(pdf.string(), pages, 1); });
    const double eight = best_of(runs, [&] { return run_pdftoppm(pdf.string(), pages, 8); });
    // What stays resident is measured in fresh processes (--memory): here malloc reuses what
    // the runs before kept.
    std::printf("  %d pages, %.0f MiB of RGBA\n", pages, rgba / 1048576.0);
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

// The memory mode: every figure comes from a process of its own (this program started again
// with --memory-point), so that no figure inherits another's pictures, caches or malloc's
// kept pages. The child prints its figures as "key=value" words on one line.

class NullTexture final : public qb::GuiTexture {
  public:
    std::uint64_t id() const override { return 1; }
};

// Textures that go nowhere: what the window's driver would hold is not counted.
class NullUploader final : public qb::TextureUploader {
  public:
    std::unique_ptr<qb::GuiTexture> upload(const std::string&, std::uint32_t, std::uint32_t,
                                           const std::uint8_t*, std::uint32_t) override {
        return std::make_unique<NullTexture>();
    }
    std::uint32_t max_size() const override { return 16384; }
};

// A line of /proc/self/status in bytes ("VmHWM", "VmRSS"), or -1.
double status_bytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key + ":")) return std::atof(line.c_str() + key.size() + 1) * 1024.0;
    }
    return -1;
}

// Makes VmHWM start again from the present resident size; false where the kernel refuses.
bool reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

// About the preview area of the window as it opens (1280 × 820, the side panel 300 px wide).
// A thumbnail's picture is at most 160 px on its longer side whatever the area, so only the
// number of columns depends on it.
constexpr float kThumbnailAreaW = 980;
constexpr float kThumbnailAreaH = 700;
// DisplayFramebufferScale.x of a display without scaling.
constexpr float kDisplayScale = 1.0f;

// Shows every side as the thumbnail view does (thumbnails_view in app/preview/preview.cpp),
// one side per frame as if scrolled through; returns the last texture width.
std::uint32_t show_thumbnails(qb::App& app) {
    qb::layout_rebuild(app);
    const qb::ThumbnailGrid grid =
        qb::thumbnail_grid(kThumbnailAreaW, kThumbnailAreaH, app.sides.size(), false);
    std::uint32_t width = 0;
    for (std::size_t j = 0; j < app.sides.size(); ++j) {
        app.textures.begin_frame();
        const qb::SheetSide& side = app.sides[j];
        const qb::ThumbnailPlace place =
            qb::thumbnail_place(grid, 0, 0, 0, j, side.width, side.height);
        width =
            qb::thumbnail_texture_width(place.picture.right - place.picture.left, kDisplayScale);
        if (!qb::side_texture(app, j, width)) std::fprintf(stderr, "side %zu not drawn\n", j);
    }
    return width;
}

// One measurement ("open", "thumbnails-1up", "thumbnails-4up", "export", "export-1-thread")
// in this process, printed on standard output.
int memory_point(const std::string& what, const std::filesystem::path& pdf) {
    qb::App app;
    app.fonts = qb::load_render_fonts();
    app.textures.uploader = std::make_shared<NullUploader>();
    malloc_trim(0);
    const double before = resident_bytes();

    auto loaded = qb::load_pdf_pages(pdf);
    if (!loaded) {
        std::fprintf(stderr, "cannot open: %s\n", loaded.error().c_str());
        return 1;
    }
    double rgba = 0;
    for (const auto& p : loaded->pages) rgba += double(p.image->pixels.size());
    const std::size_t pages = loaded->pages.size();
    // As the program takes a loaded document: a NewJob from the loading thread.
    qb::accept_new_job(app, nullptr,
                       qb::NewJob{pdf.filename().string(), pdf, std::move(loaded->pages),
                                  loaded->skipped_pages, loaded->lowered_dpi});

    double resident = 0;
    double peak = 0;
    bool peak_reset = false;
    unsigned threads = 0;
    std::uint32_t width = 0;
    if (what == "open") {
        // Freed memory that malloc keeps is not what the program holds.
        malloc_trim(0);
        resident = resident_bytes();
    } else if (what == "thumbnails-1up" || what == "thumbnails-4up") {
        app.settings.layout =
            what == "thumbnails-1up" ? qb::LayoutMode::OneUp : qb::LayoutMode::FourUp;
        qb::bump(app);
        width = show_thumbnails(app);
        // As above: what is held, not what malloc keeps.
        malloc_trim(0);
        resident = resident_bytes();
    } else if (what == "export" || what == "export-1-thread") {
        app.settings.layout = qb::LayoutMode::FourUp;
        qb::bump(app);
        // The peak from here on is the export's alone, not the opening's. Not trimmed: the
        // export starts as it would in the program, from what opening left.
        peak_reset = reset_peak();
        qb::SheetSource source =
            qb::export_sheet_source(app, app.letterheads, app.fonts, qb::kPdfDpi);
        if (what == "export-1-thread") source.threads = 1;
        threads = qb::pool_threads(source.count, source.threads);
        const auto out = std::filesystem::temp_directory_path() /
                         ("qb-side-by-side-memory-" + std::to_string(::getpid()) + ".pdf");
        auto r = qb::write_pdf(source, out, "Bench");
        std::error_code ec;
        std::filesystem::remove(out, ec);
        if (!r) {
            std::fprintf(stderr, "export failed: %s\n", r.error().c_str());
            return 1;
        }
        peak = status_bytes("VmHWM");
        resident = resident_bytes();
    } else {
        std::fprintf(stderr, "unknown measurement: %s\n", what.c_str());
        return 1;
    }
    std::printf(
        "pages=%zu sides=%zu rgba=%.0f before=%.0f resident=%.0f peak=%.0f reset=%d "
        "threads=%u width=%u\n",
        pages, app.sides.size(), rgba, before, resident, peak, int(peak_reset), threads, width);
    return 0;
}

using Figures = std::map<std::string, double>;

// Runs this program again with --memory-point `what` `pdf` and reads the figures it prints.
std::optional<Figures> measure_in_child(const std::string& what, const std::string& pdf) {
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) return std::nullopt;
    std::fflush(stdout);  // before the child's error messages
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<std::string> args{self, "--memory-point", what, pdf};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(fds[0]);
    if (rc != 0 || !wait_ok(pid)) {
        std::fprintf(stderr, "%s: the measurement %s failed\n", pdf.c_str(), what.c_str());
        return std::nullopt;
    }
    Figures figures;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        const auto eq = word.find('=');
        if (eq != std::string::npos) figures[word.substr(0, eq)] = std::atof(word.c_str() + eq + 1);
    }
    if (!figures.contains("rgba") || figures["rgba"] <= 0) return std::nullopt;
    return figures;
}

// Resident memory at most this many times the pages' RGBA bytes, at every point.
constexpr double kMemoryTarget = 1.3;

void memory_line(const std::string& what, double bytes, double rgba) {
    std::printf("  %-56s %5.2f x  (%5.0f MiB)   target at most %.1f x\n", what.c_str(),
                bytes / rgba, bytes / 1048576.0, kMemoryTarget);
}

void compare_memory(const std::filesystem::path& pdf) {
    const std::string path = pdf.string();
    const auto open = measure_in_child("open", path);
    if (!open) return;
    const double rgba = open->at("rgba");
    std::printf("%s: resident memory as a share of the pages' RGBA, each from a fresh process\n",
                path.c_str());
    std::printf("  %.0f pages, %.0f MiB of RGBA; %.0f MiB resident before opening\n",
                open->at("pages"), rgba / 1048576.0, open->at("before") / 1048576.0);
    memory_line("once open (trimmed)", open->at("resident"), rgba);
    for (const char* layout : {"1up", "4up"}) {
        const auto t = measure_in_child(std::string("thumbnails-") + layout, path);
        if (!t) continue;
        const std::string what = std::string("thumbnails shown ") + layout[0] + "-up, " +
                                 std::to_string(int(t->at("sides"))) + " sides " +
                                 std::to_string(int(t->at("width"))) + " px wide (trimmed)";
        memory_line(what, t->at("resident"), rgba);
    }
    const auto pooled = measure_in_child("export", path);
    const auto single = measure_in_child("export-1-thread", path);
    for (const auto* e : {&pooled, &single}) {
        if (!*e) continue;
        const int threads = int((*e)->at("threads"));
        std::string what = "peak of the export 4-up at 200 dpi, " + std::to_string(threads) +
                           (threads == 1 ? " thread" : " threads");
        if (e == &pooled) what += " (default)";
        if ((*e)->at("reset") == 0) what += ", opening incl.";
        memory_line(what, (*e)->at("peak"), rgba);
    }
    if (pooled && single) {
        std::printf("  %-56s %5.2f     target 1.00, the peak independent of the threads\n",
                    "export peak, default threads / 1 thread",
                    pooled->at("peak") / single->at("peak"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    bool memory = false;
    bool export_only = false;  // for profiling the export of the PDFs alone
    std::vector<std::filesystem::path> pdfs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--memory-point" && i + 2 < argc) {
            return memory_point(argv[i + 1], argv[i + 2]);
        } else if (a == "--memory") {
            memory = true;
        } else if (a == "--export-only") {
            export_only = true;
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--make-synthetic" && i + 1 < argc) {
            qb_bench::write_synthetic_pdf(argv[++i], 100);
            return 0;
        } else {
            pdfs.emplace_back(a);
        }
    }
    if (memory) {
        for (const auto& pdf : pdfs) compare_memory(pdf);
        return 0;
    }
    const qb::RenderFonts fonts = qb::load_render_fonts();
    if (!export_only) {
        for (const auto& pdf : pdfs) compare_open(pdf, runs);
        compare_export("100 sample pages", qb_bench::hundred_sample_pages(), fonts, runs);
    }
    for (const auto& pdf : pdfs) {
        if (auto st = pdf_pages(pdf))
            compare_export(pdf.filename().c_str(), std::move(*st), fonts, runs);
    }
    return 0;
}
