// A FourUp side of four rasterised A4 pages (pictures of 1240 × 1754 pixels, as a page
// rasterised at 150 dpi is) drawn at the preview's width and at 200 dpi, with and without
// margin trimming; the JPEG encoding of the 200-dpi side that export adds; and one page
// drawn with Cairo's own bicubic filter beside the separable path that replaces it.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <vector>

#include "model/layout_settings.h"
#include "platform/picture_encoders.h"
#include "render/font.h"
#include "render/scaled_bicubic.h"
#include "render/sheet_renderer.h"

namespace qb {
namespace {

const RenderFonts& fonts() {
    static const RenderFonts f = load_render_fonts();
    return f;
}

// White paper with lines of dark "text" and a grey block, like a scanned or rasterised page.
PageImageRef page_picture(std::uint32_t seed) {
    constexpr std::uint32_t w = 1240, h = 1754;
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4, 255);
    for (std::uint32_t y = 150; y < h - 150; ++y) {
        const bool text_row = (y / 6) % 4 != 0;
        for (std::uint32_t x = 125; x < w - 125; ++x) {
            std::uint8_t* p = &px[(std::size_t{y} * w + x) * 4];
            const bool ink = text_row && ((x * 7 + y * 3 + seed) % 11 < 4);
            if (ink) p[0] = p[1] = p[2] = 30;
            if (y > 600 && y < 900 && x > 300 && x < 900) p[0] = p[1] = p[2] = 200;
        }
    }
    return make_page_image(w, h, std::move(px));
}

struct FourUp {
    JobList jobs;
    SheetSide side;
    FourUp() {
        const SizePt a4 = paper_size(PaperSize::A4);
        Job job{"Scan", {}};
        for (std::uint64_t i = 0; i < 4; ++i) {
            Page p;
            p.id = i + 1;
            p.w = a4.w;
            p.h = a4.h;
            p.content = PageContent::Image{"scan.pdf", static_cast<std::uint32_t>(i),
                                           page_picture(static_cast<std::uint32_t>(i))};
            job.pages.push_back(std::move(p));
        }
        jobs.jobs.push_back(std::move(job));
        jobs.next_page_id = 4;
        side.width = a4.w;
        side.height = a4.h;
        const float cw = a4.w / 2, ch = a4.h / 2;
        for (std::uint64_t i = 0; i < 4; ++i) {
            SideCell c;
            c.page_id = i + 1;
            c.x = static_cast<float>(i % 2) * cw;
            c.y = static_cast<float>(i / 2) * ch;
            c.w = cw;
            c.h = ch;
            c.tag_number = static_cast<std::int32_t>(i + 1);
            c.tag_total = 4;
            side.cells.push_back(c);
        }
    }
};

const FourUp& four_up() {
    static const FourUp f;
    return f;
}

LayoutSettings settings(bool margins) {
    LayoutSettings st;
    st.layout = LayoutMode::FourUp;
    st.use_margins = margins;
    st.enlarge = 1;
    return st;
}

// state.range(0): 0 the preview (900 pixels wide), 1 at 200 dpi; range(1): margins.
void BM_FourUpSide(benchmark::State& state) {
    const FourUp& f = four_up();
    const LayoutSettings st = settings(state.range(1) != 0);
    const RenderContext ctx(st, fonts());
    const float scale = state.range(0) == 0 ? 900.0f / f.side.width : 200.0f / 72.0f;
    for (auto _ : state) {
        auto img = render_sheet(f.jobs, f.side, 0, scale, ctx);
        benchmark::DoNotOptimize(img);
    }
}
BENCHMARK(BM_FourUpSide)
    ->ArgNames({"dpi200", "margins"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// The floor under export: JPEG of the 200-dpi side at the PDF's quality.
void BM_FourUpSideJpeg200dpi(benchmark::State& state) {
    const FourUp& f = four_up();
    const LayoutSettings st = settings(false);
    const RenderContext ctx(st, fonts());
    auto img = render_sheet(f.jobs, f.side, 0, 200.0f / 72.0f, ctx);
    const Pixmap& pm = img->pixmap;
    std::vector<std::uint8_t> rgbx(std::size_t{pm.width()} * pm.height() * 4);
    for (std::uint32_t y = 0; y < pm.height(); ++y) {
        for (std::uint32_t x = 0; x < pm.width(); ++x) {
            const Rgba8 p = pm.pixel(x, y);
            std::uint8_t* o = &rgbx[(std::size_t{y} * pm.width() + x) * 4];
            o[0] = p.r;
            o[1] = p.g;
            o[2] = p.b;
            o[3] = 255;
        }
    }
    for (auto _ : state) {
        auto jpeg = encode_jpeg_rgbx(rgbx, pm.width(), pm.height(), 88);
        benchmark::DoNotOptimize(jpeg);
    }
    state.counters["pixels"] = static_cast<double>(pm.width()) * pm.height();
}
BENCHMARK(BM_FourUpSideJpeg200dpi)->Unit(benchmark::kMillisecond);

// One A4 page pixmap at 200 dpi drawn a little smaller into a side, as an untrimmed page
// is: range(0) 0 through Cairo's best filter, 1 through the separable path.
void BM_DrawFullPageBicubic(benchmark::State& state) {
    auto page = Pixmap::create(1654, 2339);
    page->fill({255, 255, 255, 255});
    for (std::uint32_t y = 100; y < 2200; y += 3) {
        for (std::uint32_t x = 100; x < 1500; x += 2) page->set_pixel(x, y, {20, 20, 20, 255});
    }
    auto side = Pixmap::create(1654, 2339);
    const Transform t = Transform::scaling(0.9994f, 0.9994f).then_translate(0.4f, 0.7f);
    const PixmapPaint paint{1, BlendMode::SourceOver, FilterQuality::Bicubic};
    for (auto _ : state) {
        side->fill({255, 255, 255, 255});
        if (state.range(0) == 0) {
            detail::draw_pixmap_cairo(*side, *page, paint, t);
        } else {
            draw_pixmap(*side, *page, paint, t);
        }
    }
}
BENCHMARK(BM_DrawFullPageBicubic)
    ->ArgName("separable")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qb
