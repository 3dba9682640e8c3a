// Text drawing and pixmap drawing at the sizes the sheet rasteriser uses.
#include <benchmark/benchmark.h>

#include "render/font.h"
#include "render/pixmap.h"
#include "render/text.h"

namespace qb {
namespace {

const RenderFonts& fonts() {
    static const RenderFonts f = load_render_fonts();
    return f;
}

constexpr float kScale = 200.0f / 72.0f;  // printing resolution, pixels per point
const char* const kLine = "The quarterly report of the design team, with notes for each page.";

void BM_LoadRenderFonts(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(load_render_fonts());
}
BENCHMARK(BM_LoadRenderFonts)->Unit(benchmark::kMillisecond);

void BM_TextWidth(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(text_width(*fonts().regular, 10.5f, kLine));
    }
}
BENCHMARK(BM_TextWidth);

// One body line of a page at 200 dpi.
void BM_DrawTextLine(benchmark::State& state) {
    auto p = Pixmap::create(1700, 100);
    p->fill({255, 255, 255, 255});
    for (auto _ : state) {
        draw_text(*p, *fonts().regular, 10.5f * kScale, kLine, 150, 60, {45, 45, 45}, 1);
    }
}
BENCHMARK(BM_DrawTextLine)->Unit(benchmark::kMicrosecond);

// The "TOP SECRET" watermark on a Letter page at 200 dpi.
void BM_DrawWatermark(benchmark::State& state) {
    auto p = Pixmap::create(1700, 2200);
    p->fill({255, 255, 255, 255});
    for (auto _ : state) {
        draw_text_rotated(*p, *fonts().bold, 72 * kScale, "TOP SECRET", 850, 1100, -45,
                          {200, 40, 40}, 0.35f);
    }
}
BENCHMARK(BM_DrawWatermark)->Unit(benchmark::kMillisecond);

// A glyph far larger than the pixmap: only the visible part costs.
void BM_DrawHugeGlyph(benchmark::State& state) {
    auto p = Pixmap::create(1700, 2200);
    for (auto _ : state) {
        draw_text(*p, *fonts().bold, 1e5f, "O", -30000, 40000, {0, 0, 0}, 1);
    }
}
BENCHMARK(BM_DrawHugeGlyph)->Unit(benchmark::kMillisecond);

// A page pixmap drawn into a side, scaled down a little, per filter.
void BM_DrawPagePixmap(benchmark::State& state) {
    auto page = Pixmap::create(1700, 2200);
    page->fill({255, 255, 255, 255});
    draw_text(*page, *fonts().regular, 40, kLine, 20, 200, {0, 0, 0}, 1);
    auto side = Pixmap::create(1700, 2200);
    const auto quality = static_cast<FilterQuality>(state.range(0));
    const Transform t = Transform::scaling(0.93f, 0.93f).then_translate(50, 60);
    for (auto _ : state) {
        side->fill({255, 255, 255, 255});
        draw_pixmap(*side, *page, {1, BlendMode::SourceOver, quality}, t);
    }
}
BENCHMARK(BM_DrawPagePixmap)
    ->Arg(static_cast<int>(FilterQuality::Nearest))
    ->Arg(static_cast<int>(FilterQuality::Bilinear))
    ->Arg(static_cast<int>(FilterQuality::Bicubic))
    ->Unit(benchmark::kMillisecond);

void BM_FillSide(benchmark::State& state) {
    auto side = Pixmap::create(1700, 2200);
    for (auto _ : state) side->fill({255, 255, 255, 255});
}
BENCHMARK(BM_FillSide)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qb
