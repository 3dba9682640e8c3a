// Drawing whole pages at the printing resolution: a sample page, a picture page whose
// pixmap is already prepared, and the preparation of a large picture itself.
#include <benchmark/benchmark.h>

#include <cmath>

#include "model/layout_settings.h"
#include "render/content_painter.h"
#include "render/font.h"
#include "render/note_painter.h"
#include "render/tag_painter.h"

namespace qb {
namespace {

constexpr float kScale = 200.0f / 72.0f;  // 200 dpi, pixels per point
constexpr Rgba8 kWhite{255, 255, 255, 255};

const RenderFonts& fonts() {
    static const RenderFonts f = load_render_fonts();
    return f;
}

Page a4_page(PageContent content) {
    const SizePt a4 = paper_size(PaperSize::A4);
    Page p;
    p.id = 1;
    p.w = a4.w;
    p.h = a4.h;
    p.content = std::move(content);
    return p;
}

Pixmap page_pixmap(const Page& page) {
    return std::move(*Pixmap::create(static_cast<std::uint32_t>(std::ceil(kScale * page.w)),
                                     static_cast<std::uint32_t>(std::ceil(kScale * page.h))));
}

// A picture with detail everywhere, so that neither the resize nor the drawing is trivial.
PageImageRef picture(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(std::size_t{y} * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 7 + y);
            p[1] = static_cast<std::uint8_t>(y * 3);
            p[2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
            p[3] = 255;
        }
    }
    return make_page_image(w, h, std::move(px));
}

// Page 1 of the "Quarterly Report": title, headings, paragraphs and the chart.
void BM_SamplePage200dpi(benchmark::State& state) {
    const Page page = a4_page(PageContent::Sample{"Quarterly Report", 1, 11});
    Pixmap pm = page_pixmap(page);
    for (auto _ : state) {
        pm.fill(kWhite);
        draw_page_content(pm, page, kScale, fonts(), true);
    }
}
BENCHMARK(BM_SamplePage200dpi)->Unit(benchmark::kMillisecond);

// A rasterised PDF page (150 dpi, A4 proportions) drawn over the whole page; the picture's
// pixmap comes from the cache after the first drawing.
void BM_PicturePage200dpi(benchmark::State& state) {
    const Page page = a4_page(PageContent::Image{"page.pdf", 0u, picture(1240, 1754)});
    Pixmap pm = page_pixmap(page);
    draw_page_content(pm, page, kScale, fonts(), true);  // prepares the pixmap
    for (auto _ : state) {
        pm.fill(kWhite);
        draw_page_content(pm, page, kScale, fonts(), true);
    }
}
BENCHMARK(BM_PicturePage200dpi)->Unit(benchmark::kMillisecond);

// The same drawing through the drawing layer alone, bicubic (as the painter draws) and
// bilinear, to show what the filter costs.
void BM_PictureDrawFilter(benchmark::State& state) {
    const auto quality = static_cast<FilterQuality>(state.range(0));
    const Page page = a4_page(PageContent::Blank{});
    Pixmap pm = page_pixmap(page);
    const auto src = image_to_pixmap(*picture(1240, 1754), 2400);
    const float fit = page.w / 1240.0f;
    const Transform t = Transform::scaling(fit * kScale, fit * kScale);
    for (auto _ : state) {
        pm.fill(kWhite);
        draw_pixmap(pm, *src, {1.0f, BlendMode::SourceOver, quality}, t);
    }
}
BENCHMARK(BM_PictureDrawFilter)
    ->Arg(static_cast<int>(FilterQuality::Bicubic))
    ->Arg(static_cast<int>(FilterQuality::Bilinear))
    ->Unit(benchmark::kMillisecond);

// The page fill alone, to set against the two above.
void BM_WhitePage200dpi(benchmark::State& state) {
    Pixmap pm = page_pixmap(a4_page(PageContent::Blank{}));
    for (auto _ : state) pm.fill(kWhite);
}
BENCHMARK(BM_WhitePage200dpi)->Unit(benchmark::kMillisecond);

// Preparing a 5000 × 2500 photo once: shrinking to 2400 × 1200 and premultiplying.
void BM_PrepareLargePicture(benchmark::State& state) {
    const auto pic = picture(5000, 2500);
    for (auto _ : state) benchmark::DoNotOptimize(image_to_pixmap(*pic, 2400));
}
BENCHMARK(BM_PrepareLargePicture)->Unit(benchmark::kMillisecond);

// A page with the built-in footer tag and a stamp, as printing draws them on every page.
void BM_TagAndStamp200dpi(benchmark::State& state) {
    const Page page = a4_page(PageContent::Blank{});
    Pixmap pm = page_pixmap(page);
    const PageTag tag = default_page_tags()[1];
    const Note stamp = note_from_preset("Confidential");
    PlaceholderContext ctx;
    ctx.page_number = 3;
    ctx.total_pages = 12;
    for (auto _ : state) {
        draw_page_tag(pm, tag, kScale, page.w, page.h, fonts(), ctx);
        draw_note(pm, stamp, kScale, fonts(), ctx);
    }
}
BENCHMARK(BM_TagAndStamp200dpi)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qb
