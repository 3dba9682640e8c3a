// PDF export of 25 A4 sides at 200 dpi: the JPEG encoding by libjpeg-turbo alone, next to the
// whole writer (compositing, encoding on several threads, assembling and writing the file).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <filesystem>
#include <vector>

#include "export/pdf_writer.h"
#include "export/sheet_picture.h"

namespace {

// Measures JPEG encoding, the whole PDF writer and single-picture saving on the same synthetic
// sides. sides() draws them once and keeps them, and the benchmarks pick one by index modulo
// kDistinct. Both 25-side benchmarks report time per side, so the encoder's share of an export can
// be read off. The pixel size is A4 at 200 dpi: 595.2756 / 72 * 200 = 1653.5, rounded up to 1654.
constexpr std::uint32_t kWidth = 1654;
constexpr std::uint32_t kHeight = 2339;
constexpr std::size_t kSides = 25;
// One side takes 1654 * 2339 * 4 bytes, about 15.5 MB, so five need about 77 MB where 25 would
// need 387 MB.
constexpr std::size_t kDistinct = 5;  // sides repeat after this many, to bound the memory

// Mixes the bits with wrapping unsigned arithmetic, giving noise and glyph shapes that look random
// but are the same on every run.
std::uint32_t hash(std::uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352d;
    v ^= v >> 15;
    v *= 0x846ca68b;
    return v ^ (v >> 16);
}

// White paper with a coloured heading, a photo-like block and lines of "text": words of
// varying length made of glyph-sized marks with soft, anti-aliased edges.
qb::RenderedSheet make_side(std::uint32_t seed) {
    qb::RenderedSheet s;
    s.width = kWidth;
    s.height = kHeight;
    s.width_pt = 595.2756f;
    s.height_pt = 841.88983f;
    // Sets alpha to 255 as well; put() writes only three bytes, so every pixel stays opaque.
    s.pixels.assign(std::size_t{kWidth} * kHeight * 4, 255);
    // Does no bounds check: the loops below must keep x and y inside the side.
    auto put = [&](std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g,
                   std::uint8_t b) {
        std::uint8_t* p = &s.pixels[(std::size_t{y} * kWidth + x) * 4];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    };
    for (std::uint32_t y = 150; y < 260; ++y) {
        for (std::uint32_t x = 150; x < kWidth - 150; ++x) {
            put(x, y, static_cast<std::uint8_t>(30 + x % 200), 80,
                static_cast<std::uint8_t>(160 + seed * 7));
        }
    }
    for (std::uint32_t y = 1500; y < 1900; ++y) {
        for (std::uint32_t x = 900; x < 1500; ++x) {
            const std::uint32_t n = hash(x * 7919 + y * 104729 + seed) & 31;
            // The sums must fit a byte: red peaks at 100 + 599 / 5 + 31 = 250.
            put(x, y, static_cast<std::uint8_t>(100 + (x - 900) / 5 + n),
                static_cast<std::uint8_t>(60 + (y - 1500) / 3 + n),
                static_cast<std::uint8_t>(90 + n));
        }
    }
    // Text lines of 11 px glyph height every 30 px, glyphs about 14 px wide.
    for (std::uint32_t line = 0; line < 60; ++line) {
        const std::uint32_t top = 320 + line * 30;
        if (top + 20 > 1480 && top < 1920) continue;  // the photo
        std::uint32_t x = 150;
        std::uint32_t k = hash(line * 31 + seed);
        // A word may start as late as x = 1453 and have ten letters; its last mark then ends at
        // 1453 + 9 * 14 + 10 = 1589, still inside the 1654 pixels.
        while (x < kWidth - 200) {
            const std::uint32_t letters = 2 + k % 9;
            for (std::uint32_t l = 0; l < letters; ++l, x += 14) {
                const std::uint32_t shape = hash(k + l);
                for (std::uint32_t dy = 0; dy < 20; ++dy) {
                    for (std::uint32_t dx = 0; dx < 11; ++dx) {
                        // A few strokes per glyph; their borders get partial coverage.
                        const bool stem = dx == 1 + shape % 3 || dx == 8 - (shape >> 4) % 3;
                        // The bar falls on rows 4 to 15, so it never lies on the top or bottom
                        // edge.
                        const bool bar = dy == 4 + (shape >> 8) % 12;
                        const bool edge = dx == 0 || dx == 10 || dy == 0 || dy == 19;
                        if (!(stem || bar)) continue;
                        const std::uint8_t v = edge ? 160 : 20;
                        put(x + dx, top + dy, v, v, v);
                    }
                }
            }
            x += 12;
            k = hash(k);
        }
    }
    return s;
}

// The static is built on the first call and lives until the program ends, so references to its
// sides stay valid.
const std::vector<qb::RenderedSheet>& sides() {
    static const std::vector<qb::RenderedSheet> all = [] {
        std::vector<qb::RenderedSheet> v;
        for (std::uint32_t i = 0; i < kDistinct; ++i) v.push_back(make_side(i + 1));
        return v;
    }();
    return all;
}

void BM_TurboJpegAlone(benchmark::State& state) {
    std::vector<std::vector<std::uint8_t>> rgb;
    // Converted to RGB before the timed loop, so that only the encoding is measured.
    for (const auto& s : sides()) rgb.push_back(qb::sheet_to_rgb(s));
    tjhandle tj = tjInitCompress();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Reset on each pass, so MB_out is the size of one set of 25 sides, not of all iterations.
        bytes = 0;
        for (std::size_t i = 0; i < kSides; ++i) {
            unsigned char* out = nullptr;
            unsigned long size = 0;
            // With out null and size 0, TurboJPEG allocates the buffer itself, which is why each
            // one goes back through tjFree. The row pitch is kWidth * 3, as the RGB rows have no
            // padding.
            if (tjCompress2(tj, rgb[i % kDistinct].data(), kWidth, kWidth * 3, kHeight, TJPF_RGB,
                            &out, &size, TJSAMP_420, qb::kPdfJpegQuality, 0) != 0) {
                state.SkipWithError(tjGetErrorStr2(tj));
            }
            bytes += size;
            tjFree(out);
        }
    }
    tjDestroy(tj);
    state.counters["MB_out"] = static_cast<double>(bytes) / 1e6;
    // An inverted rate is elapsed time divided by sides, in seconds: 25 sides in 0.5 s give 0.02,
    // which the console prints as 20m.
    state.counters["ms_per_side"] =
        benchmark::Counter(static_cast<double>(kSides) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TurboJpegAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The source hands out a fresh copy of each side, as the rasteriser will.
void BM_WritePdf(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "qb-bench-export.pdf";
    qb::SheetSource source;
    source.count = kSides;
    source.threads = static_cast<unsigned>(state.range(0));
    // Copying the side is part of the measured time. The function only reads the shared sides, so
    // writer threads can call it at once.
    source.render = [](std::size_t i) {
        return std::optional<qb::RenderedSheet>(sides()[i % kDistinct]);
    };
    for (auto _ : state) {
        auto r = qb::write_pdf(source, path, "Benchmark");
        if (!r) state.SkipWithError(r.error().c_str());
    }
    // Each iteration writes to the same path, so this is the size of a single export; it must be
    // read before the file is removed.
    state.counters["MB_out"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["ms_per_side"] =
        benchmark::Counter(static_cast<double>(kSides) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::filesystem::remove(path);
}
BENCHMARK(BM_WritePdf)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)  // one per core, at most 8
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One A4 side at the 150 dpi of the sheet pictures, in each format.
void BM_SheetPicture(benchmark::State& state, const char* name) {
    const qb::RenderedSheet& full = sides()[0];
    // A crop of the top left 1240 by 1754 pixels, not a scaled side. Keeping the full A4 size in
    // points makes it 150 dpi: 1240 / 595.2756 * 72.
    qb::RenderedSheet side;
    side.width = 1240;
    side.height = 1754;
    side.width_pt = full.width_pt;
    side.height_pt = full.height_pt;
    for (std::uint32_t y = 0; y < side.height; ++y) {
        // Rows are stepped by the full side's width but copied only as far as the crop's, which
        // leaves them tightly packed.
        const std::uint8_t* row = &full.pixels[std::size_t{y} * kWidth * 4];
        side.pixels.insert(side.pixels.end(), row, row + std::size_t{side.width} * 4);
    }
    const auto path = std::filesystem::temp_directory_path() / name;
    for (auto _ : state) {
        auto r = qb::save_sheet_picture(side, path);
        if (!r) state.SkipWithError(r.error().c_str());
    }
    state.counters["KB_out"] = static_cast<double>(std::filesystem::file_size(path)) / 1e3;
    std::filesystem::remove(path);
}
// The captures differ only in the file name, so its extension decides the format.
BENCHMARK_CAPTURE(BM_SheetPicture, png, "qb-bench-sheet.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SheetPicture, jpg, "qb-bench-sheet.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SheetPicture, gif, "qb-bench-sheet.gif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SheetPicture, bmp, "qb-bench-sheet.bmp")->Unit(benchmark::kMillisecond);

}  // namespace
