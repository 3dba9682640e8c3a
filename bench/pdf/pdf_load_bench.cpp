// Opening a 100-page PDF: our loader against pdftoppm at the same resolution, with the
// loader's peak memory beside the raw size of the pictures it keeps.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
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

#include "loaders/pdf_loader.h"

extern char** environ;

namespace {

constexpr int kPages = 100;
constexpr double kA4W = 595.2756, kA4H = 841.8898;

// A photo-like picture: smooth colour fields with some noise, so it does not compress away.
cairo_surface_t* make_picture() {
    const int w = 1200, h = 900;
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    unsigned seed = 12345;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int((seed >> 16) & 15);
            const int r = int(128 + 100 * std::sin(x * 0.01)) + noise;
            const int g = int(128 + 100 * std::cos(y * 0.013)) + noise;
            const int b = int(128 + 90 * std::sin((x + y) * 0.007));
            row[x] = std::uint32_t(std::clamp(r, 0, 255) << 16 | std::clamp(g, 0, 255) << 8 |
                                   std::clamp(b, 0, 255));
        }
    }
    cairo_surface_mark_dirty(img);
    return img;
}

void draw_page(cairo_t* cr, int page, cairo_surface_t* picture) {
    // Vector art: a gradient band, circles and curves.
    cairo_pattern_t* grad = cairo_pattern_create_linear(0, 0, kA4W, 0);
    cairo_pattern_add_color_stop_rgb(grad, 0, 0.2, 0.4, 0.8);
    cairo_pattern_add_color_stop_rgb(grad, 1, 0.9, 0.5, 0.1);
    cairo_set_source(cr, grad);
    cairo_rectangle(cr, 40, 40, kA4W - 80, 60);
    cairo_fill(cr);
    cairo_pattern_destroy(grad);
    for (int i = 0; i < 30; ++i) {
        cairo_set_source_rgba(cr, (i % 3) / 2.0, (i % 5) / 4.0, (i % 7) / 6.0, 0.6);
        cairo_arc(cr, 60 + i * 16.5, 140 + 20 * std::sin(i + page), 10 + i % 6, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_set_line_width(cr, 1.5);
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.1);
    for (int i = 0; i < 12; ++i) {
        cairo_move_to(cr, 40, 700 + i * 8);
        cairo_curve_to(cr, 200, 640 + i * 12, 400, 780 - i * 6, kA4W - 40, 700 + i * 8);
        cairo_stroke(cr);
    }
    // Text: a page of lines.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    const bool with_picture = page % 5 == 0;
    const int lines = with_picture ? 12 : 42;
    for (int l = 0; l < lines; ++l) {
        cairo_move_to(cr, 50, 200 + l * 11.5);
        const std::string text = "Page " + std::to_string(page + 1) + ", line " +
                                 std::to_string(l + 1) +
                                 ": the quick brown fox jumps over the lazy dog 0123456789.";
        cairo_show_text(cr, text.c_str());
    }
    if (with_picture) {
        cairo_save(cr);
        cairo_translate(cr, 60, 360);
        cairo_scale(cr, 475.0 / 1200.0, 475.0 / 1200.0);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_show_page(cr);
}

const std::filesystem::path& sample_pdf() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("qb-bench-" + std::to_string(::getpid()) + ".pdf");
        cairo_surface_t* surface = cairo_pdf_surface_create(p.c_str(), kA4W, kA4H);
        cairo_t* cr = cairo_create(surface);
        cairo_surface_t* picture = make_picture();
        for (int i = 0; i < kPages; ++i) draw_page(cr, i, picture);
        cairo_surface_destroy(picture);
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        return p;
    }();
    return path;
}

double g_pdftoppm_seconds = 0;

void BM_Pdftoppm110(benchmark::State& state) {
    const std::string pdf = sample_pdf().string();
    double total = 0;
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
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
        waitpid(pid, &status, 0);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        posix_spawn_file_actions_destroy(&actions);
    }
    g_pdftoppm_seconds = total / double(state.iterations());
    rusage usage{};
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
        rgba_bytes = 0;
        for (const auto& page : loaded->pages) rgba_bytes += double(page.image->pixels.size());
        benchmark::DoNotOptimize(loaded);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["pages"] = double(pages);
    state.counters["rgba_MiB"] = rgba_bytes / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
    if (g_pdftoppm_seconds > 0) {
        state.counters["time_vs_pdftoppm"] =
            total / double(state.iterations()) / g_pdftoppm_seconds;
    }
}

// pdftoppm first, so the loader's line can give the ratio of the two times.
BENCHMARK(BM_Pdftoppm110)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LoadPdfPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        std::filesystem::remove(sample_pdf(), ec);
    }
} g_cleanup;

}  // namespace
