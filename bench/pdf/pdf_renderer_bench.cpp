// Drawing the pages of one document on one thread at 110 dpi: a renderer made afresh for
// every page (poppler-cpp's page_renderer, which starts a new output device each time)
// against PdfDocument, whose one output device keeps its fonts and glyphs for every page,
// and against poppler-glib's Cairo path (other pixels: only its time is compared).
// QB_TEXT_PDF names another PDF to draw instead of the synthetic one.
#include <benchmark/benchmark.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "common/synthetic_pdf.h"
#include "platform/pdf_renderer.h"

#ifdef QB_HAVE_POPPLER_GLIB
#include <cairo.h>
#include <glib.h>
#include <poppler.h>
#endif

namespace {

// Compares drawing speed across PDF renderers on one sample file. Each benchmark opens the
// document before its timed loop, then draws the same leading pages at kDpi and reports pages per
// second, so opening and parsing the file stay out of the result. sample() picks the file once for
// all of them. kPages is both the length of the synthetic PDF and the most pages drawn from a
// given one.
constexpr int kPages = 20;
constexpr double kDpi = 110;

struct Sample {
    std::filesystem::path path;
    // True only when the constructor wrote the file itself; the destructor relies on it so as not
    // to delete a PDF named by the user.
    bool made = false;
    Sample() {
        if (const char* given = std::getenv("QB_TEXT_PDF")) {
            path = given;
            return;
        }
        path = std::filesystem::temp_directory_path() /
               ("qb-bench-render-" + std::to_string(::getpid()) + ".pdf");
        qb_bench::write_synthetic_pdf(path, kPages);
        made = true;
    }
    ~Sample() {
        std::error_code ec;
        if (made) std::filesystem::remove(path, ec);
    }
};

// Built on first use; its destructor removes the synthetic file when the program ends.
const Sample& sample() {
    static const Sample s;
    return s;
}

void BM_FreshRendererEveryPage(benchmark::State& state) {
    std::ifstream in(sample().path, std::ios::binary);
    // Must outlive doc, which reads from this memory without taking it over. Being declared first,
    // it is destroyed last.
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(bytes.data(), int(bytes.size())));
    if (!doc) {
        state.SkipWithError("the PDF does not open");
        return;
    }
    // A given PDF may have fewer pages than the limit, or many more.
    const int pages = std::min(doc->pages(), kPages);
    for (auto _ : state) {
        for (int i = 0; i < pages; ++i) {
            std::unique_ptr<poppler::page> p(doc->create_page(i));
            // Made inside the page loop on purpose: its set-up for every page is the cost being
            // measured.
            poppler::page_renderer renderer;
            renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
            renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
            // Opaque white, as ARGB.
            renderer.set_paper_color(0xffffffff);
            renderer.set_image_format(poppler::image::format_argb32);
            benchmark::DoNotOptimize(renderer.render_page(p.get(), kDpi, kDpi));
        }
    }
    // Pages drawn in all iterations over the elapsed time: 20 pages in 2 iterations taking 4 s
    // give 10.
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FreshRendererEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_OneDeviceForTheDocument(benchmark::State& state) {
    // Opened once, so whatever the document keeps between pages is reused in every iteration.
    auto doc = qb::PdfDocument::open_file(sample().path);
    if (!doc) {
        state.SkipWithError(doc.error().c_str());
        return;
    }
    const int pages = std::min(doc->page_count(), kPages);
    for (auto _ : state) {
        for (int i = 0; i < pages; ++i) {
            auto size = doc->page_size(i);
            if (!size) continue;
            // Points become pixels, rounded to the nearest: an A4 width of 595.2756 * 110 / 72 =
            // 909.4 gives 909, and the height gives 1286.
            benchmark::DoNotOptimize(doc->render_page(i, std::uint32_t(size->w * kDpi / 72 + 0.5),
                                                      std::uint32_t(size->h * kDpi / 72 + 0.5)));
        }
    }
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OneDeviceForTheDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

#ifdef QB_HAVE_POPPLER_GLIB
void BM_CairoPathOfPopplerGlib(benchmark::State& state) {
    std::ifstream in(sample().path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // g_bytes_new copies the data, so unlike the poppler-cpp case the document does not depend on
    // the string.
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    PopplerDocument* doc = poppler_document_new_from_bytes(data, nullptr, nullptr);
    // The document keeps its own reference to the bytes, so ours can go at once, whether or not
    // opening worked.
    g_bytes_unref(data);
    if (!doc) {
        state.SkipWithError("the PDF does not open");
        return;
    }
    const int pages = std::min(poppler_document_get_n_pages(doc), kPages);
    for (auto _ : state) {
        for (int i = 0; i < pages; ++i) {
            PopplerPage* page = poppler_document_get_page(doc, i);
            double w = 0, h = 0;
            poppler_page_get_size(page, &w, &h);
            // The same rounding as for PdfDocument, so both draw equally many pixels.
            cairo_surface_t* surface = cairo_image_surface_create(
                CAIRO_FORMAT_ARGB32, int(w * kDpi / 72 + 0.5), int(h * kDpi / 72 + 0.5));
            cairo_t* cr = cairo_create(surface);
            // A new ARGB32 surface is transparent and poppler_page_render paints no paper, so the
            // white has to be laid down first.
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
            // Poppler draws in points; this maps them to pixels at kDpi. It comes after the white
            // fill, which covers the surface at any scale.
            cairo_scale(cr, kDpi / 72, kDpi / 72);
            poppler_page_render(page, cr);
            cairo_destroy(cr);
            // Finishes pending drawing, so that its cost is counted and the pixels may be read
            // directly.
            cairo_surface_flush(surface);
            benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
            cairo_surface_destroy(surface);
            // poppler_document_get_page returns a new reference, which has to be released for each
            // page drawn.
            g_object_unref(page);
        }
    }
    g_object_unref(doc);
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CairoPathOfPopplerGlib)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
#endif

}  // namespace
