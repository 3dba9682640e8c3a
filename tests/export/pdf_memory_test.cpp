// How much of the sides write_pdf holds at once, measured by counting what the heap gives
// out. In an executable of its own because it replaces the global operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "export/pdf_writer.h"
#include "export_fixture.h"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);

}  // namespace

void* operator new(std::size_t n) {
    auto* p = static_cast<unsigned char*>(std::malloc(n + kHeader));
    if (!p) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(p) = n;
    const std::size_t live = g_live.fetch_add(n) + n;
    std::size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return p + kHeader;
}

// Kept out of line: inlined where a `new` is, GCC takes the header read below the block for
// an out-of-bounds read and the free for a mismatched one.
[[gnu::noinline]] void operator delete(void* q) noexcept {
    if (!q) return;
    auto* p = static_cast<unsigned char*>(q) - kHeader;
    g_live.fetch_sub(*reinterpret_cast<std::size_t*>(p));
    std::free(p);
}

void operator delete(void* q, std::size_t) noexcept { operator delete(q); }

namespace qb {
namespace {

using namespace qb::test;

class PdfMemoryTest : public ScratchDir {};

TEST_F(PdfMemoryTest, OnlyTheSidesBeingEncodedAreHeld) {
    constexpr std::uint32_t kW = 600, kH = 800;
    constexpr std::size_t kSide = std::size_t{kW} * kH * 4;
    constexpr std::size_t kCount = 12;
    for (unsigned threads : {1u, 3u}) {
        SheetSource source;
        source.count = kCount;
        source.threads = threads;
        source.render = [](std::size_t i) {
            return std::optional<RenderedSheet>(
                synthetic_sheet(kW, kH, 216, 288, static_cast<std::uint32_t>(i)));
        };
        const std::size_t before = g_live.load();
        g_peak = before;
        auto r = write_pdf(source, dir_ / "m.pdf", "Memory");
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, kCount);
        // Besides the JPEG bytes of every side (about the file's size), at most one side per
        // thread; keeping every side until the file is assembled would hold all twelve.
        const std::size_t jpegs = fs::file_size(dir_ / "m.pdf");
        const double held = static_cast<double>(g_peak.load() - before - jpegs) / kSide;
        EXPECT_LT(held, threads + 0.25) << threads << " threads";
        EXPECT_GT(held, 0.9) << "the counting does not see the sides";
    }
}

}  // namespace
}  // namespace qb
