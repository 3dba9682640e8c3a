// The program beside its peers on the same input:
//   opening a PDF: load_pdf_pages against 8 `pdftoppm` processes over page ranges, at the
//   resolution the loader drew at (110 dpi for documents of more than 40 pages);
//   exporting 4-up at 200 dpi: write_pdf against JPEG-encoding the very sides it writes on one
//   thread, for 100 sample pages and for each PDF.
// Every run is a fresh process (this program started again with --child), ours and the peer's
// taking turns (ours, peer, ours, peer, ...); each figure is the median of N runs (5 unless
// told). Ours is timed inside its process from the start of the work to its end, the peer from
// starting its processes to the last one's exit.
//
// side_by_side --memory PDF...: the resident memory as a share of the pages' RGBA bytes once a
// PDF is open, at the peak while opening it, after its thumbnails were shown 1-up and 4-up, and
// at the peak of its export 4-up at 200 dpi with the default threads and with one; every
// figure from a fresh process, as the program holds it (nothing trimmed).
//
// --open-only: only the opening rows (no export, no thumbnails), for large real documents.
// --export-only: only the export of the PDFs (for profiling it).
// --make-synthetic OUT.pdf: writes the synthetic 100-page PDF.
//
// The results end in a Markdown table, one row per target (what is compared, ours, the peer's,
// the ratio, the target), after lines with the single runs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "common/child_process.h"
#include "common/sample_layout.h"
#include "common/synthetic_pdf.h"
#include "export/pdf_export.h"
#include "loaders/pdf_loader.h"
#include "platform/picture_encoders.h"
#include "render/pixmap.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using qb::bench::cpu_seconds;
using qb::bench::start_process;
using qb::bench::wait_ok;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Stands for the 100 sample pages where a PDF's path would go.
const std::string kSamples = "samples";

// ---------------------------------------------------------------------------------------------
// Processes

using Figures = std::map<std::string, double>;

struct ChildResult {
    Figures figures;  // the "key=value" words it printed
    double cpu = 0;   // its CPU time, user and system, start-up and exit included
};

// Runs this program again with `args` and reads the "key=value" words it prints.
std::optional<ChildResult> run_child(const std::vector<std::string>& args) {
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) return std::nullopt;
    std::fflush(stdout);  // before the child's error messages
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<std::string> argv{self, "--child"};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = start_process(argv, fds[1]);
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(fds[0]);
    ChildResult result;
    if (!wait_ok(pid, result.cpu)) {
        std::string what;
        for (const auto& a : args) what += " " + a;
        std::fprintf(stderr, "the measurement%s failed\n", what.c_str());
        return std::nullopt;
    }
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        const auto eq = word.find('=');
        if (eq != std::string::npos) {
            result.figures[word.substr(0, eq)] = std::atof(word.c_str() + eq + 1);
        }
    }
    return result;
}

struct Run {
    double seconds = 0;
    double cpu = 0;
};

// pdftoppm over the pages [1, pages] at `dpi`, split into `processes` ranges of consecutive
// pages, all at once; from the first start to the last exit.
std::optional<Run> run_pdftoppm(const std::string& pdf, int pages, double dpi, int processes) {
    char resolution[32];
    std::snprintf(resolution, sizeof resolution, "%g", dpi);
    Run run;
    const auto start = Clock::now();
    std::vector<pid_t> pids;
    for (int k = 0; k < processes; ++k) {
        const int first = 1 + pages * k / processes;
        const int last = pages * (k + 1) / processes;
        if (first > last) continue;
        pids.push_back(start_process({"pdftoppm", "-r", resolution, "-f", std::to_string(first),
                                      "-l", std::to_string(last), pdf}));
    }
    bool ok = true;
    for (pid_t pid : pids) ok &= wait_ok(pid, run.cpu);
    run.seconds = seconds_since(start);
    if (!ok) {
        std::fprintf(stderr, "pdftoppm failed on %s\n", pdf.c_str());
        return std::nullopt;
    }
    return run;
}

// ---------------------------------------------------------------------------------------------
// The table

// Ours at most this many times the peer's.
constexpr double kOpenTarget = 1.0;
constexpr double kExportTarget = 1.5;
// Resident memory at most this many times the pages' RGBA bytes, at every point.
constexpr double kMemoryTarget = 1.3;

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The table's rows, printed at the end.
std::vector<std::string> g_rows;

// One row per target: what is compared, ours, the peer's, the ratio and the target.
void table_row(const std::string& what, const std::string& ours, const std::string& peer,
               double ratio, const std::string& target) {
    char r[32];
    std::snprintf(r, sizeof r, "%.2f", ratio);
    g_rows.push_back("| " + what + " | " + ours + " | " + peer + " | " + r + " | " + target + " |");
}

void print_table() {
    if (g_rows.empty()) return;
    std::printf("\n| what is compared | ours (median) | peer (median) | ratio | target |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const auto& row : g_rows) std::printf("%s\n", row.c_str());
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Series {
    std::vector<double> seconds;
    std::vector<double> cpu;
    void add(const Run& run) {
        seconds.push_back(run.seconds);
        cpu.push_back(run.cpu);
    }
};

std::string milliseconds(double seconds) { return format("%.0f ms", seconds * 1e3); }

// The single runs; with the processes' CPU time where it is the work's alone.
void print_runs(const char* who, const Series& s, bool cpu) {
    std::printf("  %-5s", who);
    for (double t : s.seconds) std::printf(" %7.1f", t * 1e3);
    std::printf(" ms; median %.1f ms", median(s.seconds) * 1e3);
    if (cpu) std::printf(", median CPU %.1f ms", median(s.cpu) * 1e3);
    std::printf("\n");
}

// Takes turns: ours, the peer's, ours, ... `runs` times each; false as soon as one fails.
template <typename Ours, typename Peer>
bool interleave(int runs, Series& ours, Series& peer, Ours&& run_ours, Peer&& run_peer) {
    for (int i = 0; i < runs; ++i) {
        const std::optional<Run> a = run_ours();
        if (!a) return false;
        ours.add(*a);
        const std::optional<Run> b = run_peer();
        if (!b) return false;
        peer.add(*b);
    }
    return true;
}

std::string file_name(const std::string& path) {
    return path == kSamples ? "100 sample pages" : std::filesystem::path(path).filename().string();
}

// ---------------------------------------------------------------------------------------------
// The timed comparisons, from the coordinating process

void compare_open(const std::string& pdf, int runs) {
    int pages = 0;
    double dpi = 0;
    double rgba = 0;
    Series ours, peer;
    const bool ok = interleave(
        runs, ours, peer,
        [&]() -> std::optional<Run> {
            auto r = run_child({"open", pdf});
            if (!r) return std::nullopt;
            pages = int(r->figures["pages"]);
            dpi = r->figures["dpi"];
            rgba = r->figures["rgba"];
            return Run{r->figures["seconds"], r->cpu};
        },
        [&] { return run_pdftoppm(pdf, pages, dpi, 8); });
    if (!ok || pages == 0) return;
    std::printf("%s: %d pages at %g dpi, %.0f MiB of RGBA; open vs 8 pdftoppm\n",
                file_name(pdf).c_str(), pages, dpi, rgba / 1048576.0);
    print_runs("ours", ours, true);
    print_runs("peer", peer, true);
    std::printf("  CPU ratio %.2f (start-up and exit of every process included)\n",
                median(ours.cpu) / median(peer.cpu));
    table_row("open " + file_name(pdf) + " (" + std::to_string(pages) + " pages) vs 8 × " +
                  "`pdftoppm -r " + format("%g", dpi) + "` over page ranges",
              milliseconds(median(ours.seconds)), milliseconds(median(peer.seconds)),
              median(ours.seconds) / median(peer.seconds), format("at most %.1f", kOpenTarget));
}

void compare_export(const std::string& pdf, int runs) {
    int sides = 0;
    Series ours, peer;
    auto child = [&](const char* what) -> std::optional<Run> {
        auto r = run_child({what, pdf});
        if (!r) return std::nullopt;
        sides = int(r->figures["sides"]);
        return Run{r->figures["seconds"], r->cpu};
    };
    if (!interleave(
            runs, ours, peer, [&] { return child("export"); }, [&] { return child("jpeg"); })) {
        return;
    }
    std::printf("%s: export of %d sides 4-up at 200 dpi vs one-thread JPEG of its sides\n",
                file_name(pdf).c_str(), sides);
    // Both processes open and draw before the clock starts: their CPU time is not the work's.
    print_runs("ours", ours, false);
    print_runs("peer", peer, false);
    table_row("export " + file_name(pdf) + " 4-up at 200 dpi (" + std::to_string(sides) +
                  " sides) vs one-thread JPEG of its sides",
              milliseconds(median(ours.seconds)), milliseconds(median(peer.seconds)),
              median(ours.seconds) / median(peer.seconds), format("at most %.1f", kExportTarget));
}

// ---------------------------------------------------------------------------------------------
// The work of one run, in a fresh process

qb::LayoutState four_up(qb::LayoutState st) {
    st.settings.layout = qb::LayoutMode::FourUp;
    return st;
}

// The pages of a PDF as one job, 4-up; or the 100 sample pages.
std::optional<qb::LayoutState> layout_of(const std::string& pdf) {
    if (pdf == kSamples) return qb_bench::hundred_sample_pages();
    auto loaded = qb::load_pdf_pages(pdf);
    if (!loaded) {
        std::fprintf(stderr, "cannot open: %s\n", loaded.error().c_str());
        return std::nullopt;
    }
    qb::LayoutState st;
    qb::Job job{std::filesystem::path(pdf).filename().string(), {}};
    for (auto& p : loaded->pages) {
        qb::Page page;
        page.id = st.job_list.issue_page_id();
        page.w = p.w;
        page.h = p.h;
        page.content = qb::PageContent::Image{pdf, p.page_number, std::move(p.image)};
        job.pages.push_back(std::move(page));
    }
    st.job_list.jobs.push_back(std::move(job));
    return four_up(std::move(st));
}

int open_once(const std::string& pdf) {
    const auto start = Clock::now();
    auto r = qb::load_pdf_pages(pdf);
    const double took = seconds_since(start);
    if (!r) {
        std::fprintf(stderr, "cannot open: %s\n", r.error().c_str());
        return 1;
    }
    double rgba = 0;
    for (const auto& p : r->pages) rgba += double(p.image->pixels.size());
    const std::size_t pages = r->pages.size() + r->skipped_pages;
    const float dpi = r->lowered_dpi > 0 ? r->lowered_dpi : qb::pdf_load_dpi(pages);
    std::printf("seconds=%.6f pages=%zu dpi=%g rgba=%.0f\n", took, pages, double(dpi), rgba);
    std::fflush(stdout);
    // The pictures' teardown is no part of opening.
    std::_Exit(0);
}

int export_once(const std::string& pdf, const qb::RenderFonts& fonts) {
    auto st = layout_of(pdf);
    if (!st) return 1;
    const auto out = std::filesystem::temp_directory_path() /
                     ("qb-side-by-side-" + std::to_string(::getpid()) + ".pdf");
    const auto start = Clock::now();
    auto r = qb::write_pdf(qb::export_sheet_source(*st, {}, fonts, qb::kPdfDpi), out, "Bench");
    const double took = seconds_since(start);
    std::error_code ec;
    std::filesystem::remove(out, ec);
    if (!r) {
        std::fprintf(stderr, "export failed: %s\n", r.error().c_str());
        return 1;
    }
    std::printf("seconds=%.6f sides=%zu\n", took, st->sides.size());
    return 0;
}

// The very sides the export writes, encoded as it encodes them, on one thread.
int jpeg_once(const std::string& pdf, const qb::RenderFonts& fonts) {
    auto st = layout_of(pdf);
    if (!st) return 1;
    const std::vector<qb::RenderedSheet> sides = qb::render_sheets(*st, {}, fonts, qb::kPdfDpi);
    const auto start = Clock::now();
    for (const auto& s : sides) {
        const qb::Pixmap& px = *s.pixmap;
        if (!qb::encode_jpeg_bgrx({px.data(), std::size_t{px.stride()} * px.height()}, px.width(),
                                  px.height(), px.stride(), qb::kPdfJpegQuality)) {
            std::fprintf(stderr, "JPEG encoding failed\n");
            return 1;
        }
    }
    std::printf("seconds=%.6f sides=%zu\n", seconds_since(start), sides.size());
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Memory, one figure per fresh process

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
// in this process, printed on standard output. Nothing is trimmed: freed memory that malloc
// keeps is held by the program all the same.
int memory_point(const std::string& what, const std::filesystem::path& pdf) {
    qb::App app;
    app.fonts = qb::load_render_fonts();
    app.textures.uploader = std::make_shared<NullUploader>();
    const double before = status_bytes("VmRSS");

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
        resident = status_bytes("VmRSS");
        peak = status_bytes("VmHWM");
    } else if (what == "thumbnails-1up" || what == "thumbnails-4up") {
        app.settings.layout =
            what == "thumbnails-1up" ? qb::LayoutMode::OneUp : qb::LayoutMode::FourUp;
        qb::bump(app);
        width = show_thumbnails(app);
        resident = status_bytes("VmRSS");
    } else if (what == "export" || what == "export-1-thread") {
        app.settings.layout = qb::LayoutMode::FourUp;
        qb::bump(app);
        // The peak from here on is the export's alone, not the opening's.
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
        resident = status_bytes("VmRSS");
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

std::optional<Figures> measure_memory(const std::string& what, const std::string& pdf) {
    auto r = run_child({"memory", what, pdf});
    if (!r || !r->figures.contains("rgba") || r->figures["rgba"] <= 0) return std::nullopt;
    return r->figures;
}

void memory_row(const std::string& pdf, const std::string& what, double bytes, double rgba) {
    table_row("memory " + what + ", " + file_name(pdf) + " (× raw RGBA)",
              format("%.0f MiB", bytes / 1048576.0), format("%.0f MiB", rgba / 1048576.0),
              bytes / rgba, format("at most %.1f", kMemoryTarget));
}

void compare_memory(const std::string& pdf, bool open_only) {
    const auto open = measure_memory("open", pdf);
    if (!open) return;
    const double rgba = open->at("rgba");
    std::printf("%s: %.0f pages, %.0f MiB of RGBA; %.0f MiB resident before opening\n",
                file_name(pdf).c_str(), open->at("pages"), rgba / 1048576.0,
                open->at("before") / 1048576.0);
    memory_row(pdf, "once open", open->at("resident"), rgba);
    memory_row(pdf, "peak while opening", open->at("peak"), rgba);
    if (open_only) return;
    for (const char* layout : {"1up", "4up"}) {
        const auto t = measure_memory(std::string("thumbnails-") + layout, pdf);
        if (!t) continue;
        const std::string what = std::string("after thumbnails ") + layout[0] + "-up (" +
                                 std::to_string(int(t->at("sides"))) + " sides, " +
                                 std::to_string(int(t->at("width"))) + " px)";
        memory_row(pdf, what, t->at("resident"), rgba);
    }
    const auto pooled = measure_memory("export", pdf);
    const auto single = measure_memory("export-1-thread", pdf);
    for (const auto* e : {&pooled, &single}) {
        if (!*e) continue;
        const int threads = int((*e)->at("threads"));
        std::string what = "export peak 4-up at 200 dpi, " + std::to_string(threads) +
                           (threads == 1 ? " thread" : " threads");
        if (e == &pooled) what += " (default)";
        if ((*e)->at("reset") == 0) what += ", opening incl.";
        memory_row(pdf, what, (*e)->at("peak"), rgba);
    }
    if (pooled && single) {
        table_row("memory export peak, default threads vs 1 thread, " + file_name(pdf),
                  format("%.0f MiB", pooled->at("peak") / 1048576.0),
                  format("%.0f MiB", single->at("peak") / 1048576.0),
                  pooled->at("peak") / single->at("peak"), "1.0, whatever the threads");
    }
}

// What a fresh process was started for: `args` after --child.
int child_main(const std::vector<std::string>& args) {
    if (args.size() == 3 && args[0] == "memory") return memory_point(args[1], args[2]);
    if (args.size() != 2) {
        std::fprintf(stderr, "--child: unknown arguments\n");
        return 2;
    }
    if (args[0] == "open") return open_once(args[1]);
    const qb::RenderFonts fonts = qb::load_render_fonts();
    if (args[0] == "export") return export_once(args[1], fonts);
    if (args[0] == "jpeg") return jpeg_once(args[1], fonts);
    std::fprintf(stderr, "--child: unknown measurement %s\n", args[0].c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    bool memory = false;
    bool open_only = false;
    bool export_only = false;
    std::vector<std::string> pdfs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--child") {
            return child_main(std::vector<std::string>(argv + i + 1, argv + argc));
        } else if (a == "--memory") {
            memory = true;
        } else if (a == "--open-only") {
            open_only = true;
        } else if (a == "--export-only") {
            export_only = true;
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--make-synthetic" && i + 1 < argc) {
            qb_bench::write_synthetic_pdf(argv[++i], 100);
            return 0;
        } else {
            pdfs.push_back(a);
        }
    }
    if (memory) {
        for (const auto& pdf : pdfs) compare_memory(pdf, open_only);
    } else {
        if (!export_only) {
            for (const auto& pdf : pdfs) compare_open(pdf, runs);
        }
        if (!open_only) {
            if (!export_only) compare_export(kSamples, runs);
            for (const auto& pdf : pdfs) compare_export(pdf, runs);
        }
    }
    print_table();
    return 0;
}
