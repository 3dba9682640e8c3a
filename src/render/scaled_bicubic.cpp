#include "render/scaled_bicubic.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "base/worker_pool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qb::detail {

namespace {

// One axis of Cairo's best filter: a Catmull-Rom cubic widened to the source pixels that
// one destination pixel covers when shrinking, blended toward square pixels when enlarging
// more than twice, and a plain box beyond a shrink of 16.
struct Kernel {
    bool box = false;
    double r = 1;
    int taps = 4;
    int phases = 1;
};

Kernel best_kernel(double scale) {
    const double dx = 1.0 / scale;  // source pixels per destination pixel
    Kernel k;
    if (!(dx <= 16)) {
        k.box = true;
        k.r = 16;
    } else if (dx >= 1) {
        k.r = dx;
    } else if (dx < 1.0 / 128) {
        k.r = 1.0 / 127;
    } else if (dx < 0.5) {
        k.r = 1.0 / (1.0 / dx - 1.0);
    } else {
        k.r = 1;
    }
    k.taps = k.box ? (k.r < 1 ? 2 : static_cast<int>(std::ceil(k.r + 1)))
                   : std::max(2, static_cast<int>(std::ceil(k.r * 4)));
    // Sampling positions are rounded to the middle of one of these sub-pixel phases.
    int bits = 0;
    while (k.r * static_cast<double>(1 << bits) <= 128.0) ++bits;
    k.phases = 1 << bits;
    return k;
}

double catmull_rom(double x, double r) {
    if (r < 1) return catmull_rom(x * 2 - 0.5, r * 2) + catmull_rom(x * 2 + 0.5, r * 2);
    const double a = std::fabs(x / r);
    if (a < 1) return (1.5 * a - 2.5) * a * a + 1;
    if (a < 2) return ((-0.5 * a + 2.5) * a - 4) * a + 2;
    return 0;
}

double box(double x, double r) {
    return std::max(0.0, std::min(std::min(r, 1.0), std::min((r + 1) / 2 - x, (r + 1) / 2 + x)));
}

// For `count` destination pixels from `first` along one axis: the source pixels each one
// reads (clamped to the source, which repeats its edge pixels outward) and their weights.
struct AxisTaps {
    int taps = 0;
    std::vector<std::uint32_t> index;
    std::vector<float> weight;
};

AxisTaps axis_taps(double scale, double offset, std::int64_t first, std::uint32_t count,
                   std::uint32_t src_size) {
    const Kernel k = best_kernel(scale);
    AxisTaps out;
    out.taps = k.taps;
    out.index.resize(std::size_t{count} * static_cast<std::size_t>(k.taps));
    out.weight.resize(out.index.size());
    std::vector<double> v(static_cast<std::size_t>(k.taps));
    const double limit = static_cast<double>(src_size) + k.taps + 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The destination pixel's centre in source pixels.
        const double u = (static_cast<double>(first + i) + 0.5 - offset) / scale;
        const double fl = std::clamp(std::floor(u), -limit, limit);
        const double frac = std::clamp(u - fl, 0.0, 1.0);
        const double phase = std::min(std::floor(frac * k.phases), k.phases - 1.0);
        const double q = (phase + 0.5) / k.phases;
        const double m0 = std::ceil(q - k.taps / 2.0 - 0.5);
        double total = 0;
        for (int j = 0; j < k.taps; ++j) {
            const double d = (m0 + j + 0.5) - q;
            v[static_cast<std::size_t>(j)] = k.box ? box(d, k.r) : catmull_rom(d, k.r);
            total += v[static_cast<std::size_t>(j)];
        }
        if (!(std::fabs(total) > 1e-12)) total = 1;
        for (int j = 0; j < k.taps; ++j) {
            const double pos = std::clamp(fl + m0 + j, 0.0, static_cast<double>(src_size - 1));
            const std::size_t slot =
                std::size_t{i} * static_cast<std::size_t>(k.taps) + static_cast<std::size_t>(j);
            out.index[slot] = static_cast<std::uint32_t>(pos);
            out.weight[slot] = static_cast<float>(v[static_cast<std::size_t>(j)] / total);
        }
    }
    return out;
}

// How much of the pixel [p, p + 1) lies inside [lo, hi).
float coverage(double p, double lo, double hi) {
    return static_cast<float>(std::clamp(std::min(p + 1, hi) - std::max(p, lo), 0.0, 1.0));
}

// One premultiplied pixel as four floats in one vector register (a GCC and Clang
// extension), so that each weighted sum is one multiply and one add for all channels.
using F4 = float __attribute__((vector_size(16)));
using U4 = std::uint8_t __attribute__((vector_size(4)));

// The four bytes of a pixel word as floats, in memory order. Every channel is filtered alike
// and alpha stays last, so the sums work on the surface's own byte order.
inline F4 to_floats(std::uint32_t word) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i x = _mm_unpacklo_epi16(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), zero), zero);
    return reinterpret_cast<F4>(_mm_cvtepi32_ps(x));
#else
    U4 u;
    std::memcpy(&u, &word, sizeof u);
    return __builtin_convertvector(u, F4);
#endif
}

// Whether all `count` pixel words equal the first.
inline bool all_same(const std::uint32_t* in, std::size_t count) {
    const std::uint32_t first = in[0];
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i f = _mm_set1_epi32(static_cast<int>(first));
    for (; i + 8 <= count; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4));
        const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(a, f), _mm_cmpeq_epi32(b, f));
        if (_mm_movemask_epi8(same) != 0xFFFF) return false;
    }
#endif
    for (; i < count; ++i) {
        if (in[i] != first) return false;
    }
    return true;
}

// `count` pixel words as floats, pixel i at out[i * step].
inline void row_to_floats(const std::uint32_t* in, std::size_t count, F4* out,
                          std::size_t step = 1) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i lo = _mm_unpacklo_epi8(v, zero);
        const __m128i hi = _mm_unpackhi_epi8(v, zero);
        out[i * step] = reinterpret_cast<F4>(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
        out[(i + 1) * step] = reinterpret_cast<F4>(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
        out[(i + 2) * step] = reinterpret_cast<F4>(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
        out[(i + 3) * step] = reinterpret_cast<F4>(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
    }
#endif
    for (; i < count; ++i) out[i * step] = to_floats(in[i]);
}

// The weighted sum of one output pixel of a row, across.
inline F4 across_one(const F4* in, const std::uint32_t* idx, const float* wt, std::size_t taps) {
    F4 acc{0, 0, 0, 0};
    for (std::size_t k = 0; k < taps; ++k) acc += wt[k] * in[idx[k]];
    return acc;
}

// Four neighbouring output pixels at once: four independent chains of additions in
// registers, which keep the vector units busy where one chain would wait on each addition.
inline void across_four(const F4* in, const std::uint32_t* idx, const float* wt, std::size_t taps,
                        F4* out) {
    F4 a0{0, 0, 0, 0}, a1{0, 0, 0, 0}, a2{0, 0, 0, 0}, a3{0, 0, 0, 0};
    const std::uint32_t *i1 = idx + taps, *i2 = i1 + taps, *i3 = i2 + taps;
    const float *w1 = wt + taps, *w2 = w1 + taps, *w3 = w2 + taps;
    for (std::size_t k = 0; k < taps; ++k) {
        a0 += wt[k] * in[idx[k]];
        a1 += w1[k] * in[i1[k]];
        a2 += w2[k] * in[i2[k]];
        a3 += w3[k] * in[i3[k]];
    }
    out[0] = a0;
    out[1] = a1;
    out[2] = a2;
    out[3] = a3;
}

// The same down a column of filtered rows, for four neighbouring pixels.
inline void down_four(const F4* const* rows, const float* wt, std::size_t taps, std::size_t at,
                      F4* out) {
    F4 a0{0, 0, 0, 0}, a1{0, 0, 0, 0}, a2{0, 0, 0, 0}, a3{0, 0, 0, 0};
    for (std::size_t k = 0; k < taps; ++k) {
        const F4* r = rows[k] + at;
        const float w = wt[k];
        a0 += w * r[0];
        a1 += w * r[1];
        a2 += w * r[2];
        a3 += w * r[3];
    }
    out[0] = a0;
    out[1] = a1;
    out[2] = a2;
    out[3] = a3;
}

inline F4 down_one(const F4* const* rows, const float* wt, std::size_t taps, std::size_t at) {
    F4 acc{0, 0, 0, 0};
    for (std::size_t k = 0; k < taps; ++k) acc += wt[k] * rows[k][at];
    return acc;
}

// A whole row of `w` pixels down the filtered rows.
void down_row(const F4* const* rows, const float* wt, std::size_t taps, std::uint32_t w, F4* out) {
    std::uint32_t i = 0;
    for (; i + 4 <= w; i += 4) down_four(rows, wt, taps, i, out + i);
    for (; i < w; ++i) out[i] = down_one(rows, wt, taps, i);
}

#if defined(__x86_64__)
// The same with AVX's eight-float registers, two pixels each: every channel still gets the
// same multiplications and additions in the same order, so the floats are the same.
using F8 = float __attribute__((vector_size(32)));

__attribute__((target("avx"))) void down_row_avx(const F4* const* rows, const float* wt,
                                                 std::size_t taps, std::uint32_t w, F4* out) {
    std::uint32_t i = 0;
    for (; i + 8 <= w; i += 8) {
        F8 a0{}, a1{}, a2{}, a3{};
        for (std::size_t k = 0; k < taps; ++k) {
            const F4* r = rows[k] + i;
            const float c = wt[k];
            const F8 wk{c, c, c, c, c, c, c, c};
            F8 x0, x1, x2, x3;
            std::memcpy(&x0, r, sizeof x0);
            std::memcpy(&x1, r + 2, sizeof x1);
            std::memcpy(&x2, r + 4, sizeof x2);
            std::memcpy(&x3, r + 6, sizeof x3);
            a0 += wk * x0;
            a1 += wk * x1;
            a2 += wk * x2;
            a3 += wk * x3;
        }
        std::memcpy(out + i, &a0, sizeof a0);
        std::memcpy(out + i + 2, &a1, sizeof a1);
        std::memcpy(out + i + 4, &a2, sizeof a2);
        std::memcpy(out + i + 6, &a3, sizeof a3);
    }
    for (; i < w; ++i) {
        F4 acc{0, 0, 0, 0};
        for (std::size_t k = 0; k < taps; ++k) acc += wt[k] * rows[k][i];
        out[i] = acc;
    }
}
#endif

#if defined(__x86_64__)
__attribute__((target("avx"), always_inline)) inline F8 load_pair(const F4* pairs,
                                                                  std::uint32_t x) {
    F8 v;
    std::memcpy(&v, pairs + 2 * std::size_t{x}, sizeof v);
    return v;
}

__attribute__((target("avx"), always_inline)) inline void store_pair(F4* out_a, F4* out_b,
                                                                     std::uint32_t i, F8 v) {
    std::memcpy(out_a + i, &v, sizeof(F4));
    std::memcpy(out_b + i, reinterpret_cast<const char*>(&v) + sizeof(F4), sizeof(F4));
}

// Two source rows filtered across at once: `pairs` holds pixel x of both rows side by side
// (two F4 from pairs[2x]), and they share their taps. Each lane gets the sums across_four
// gives, in the same order.
__attribute__((target("avx"))) void across_pair_avx(const F4* pairs, const std::uint32_t* idx,
                                                    const float* wt, std::size_t taps,
                                                    std::uint32_t w, F4* out_a, F4* out_b) {
    std::uint32_t i = 0;
    for (; i + 4 <= w; i += 4) {
        const std::uint32_t* i0 = idx + std::size_t{i} * taps;
        const std::uint32_t *i1 = i0 + taps, *i2 = i1 + taps, *i3 = i2 + taps;
        const float* w0 = wt + std::size_t{i} * taps;
        const float *w1 = w0 + taps, *w2 = w1 + taps, *w3 = w2 + taps;
        F8 a0{}, a1{}, a2{}, a3{};
        for (std::size_t k = 0; k < taps; ++k) {
            a0 += F8{w0[k], w0[k], w0[k], w0[k], w0[k], w0[k], w0[k], w0[k]} *
                  load_pair(pairs, i0[k]);
            a1 += F8{w1[k], w1[k], w1[k], w1[k], w1[k], w1[k], w1[k], w1[k]} *
                  load_pair(pairs, i1[k]);
            a2 += F8{w2[k], w2[k], w2[k], w2[k], w2[k], w2[k], w2[k], w2[k]} *
                  load_pair(pairs, i2[k]);
            a3 += F8{w3[k], w3[k], w3[k], w3[k], w3[k], w3[k], w3[k], w3[k]} *
                  load_pair(pairs, i3[k]);
        }
        store_pair(out_a, out_b, i, a0);
        store_pair(out_a, out_b, i + 1, a1);
        store_pair(out_a, out_b, i + 2, a2);
        store_pair(out_a, out_b, i + 3, a3);
    }
    for (; i < w; ++i) {
        const std::uint32_t* ik = idx + std::size_t{i} * taps;
        const float* wk = wt + std::size_t{i} * taps;
        F8 acc{};
        for (std::size_t k = 0; k < taps; ++k) {
            acc += F8{wk[k], wk[k], wk[k], wk[k], wk[k], wk[k], wk[k], wk[k]} *
                   load_pair(pairs, ik[k]);
        }
        store_pair(out_a, out_b, i, acc);
    }
}
#endif

using DownRow = void (*)(const F4* const*, const float*, std::size_t, std::uint32_t, F4*);

std::atomic<bool> g_wide_vectors{true};

bool has_avx() {
#if defined(__x86_64__)
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
#else
    return false;
#endif
}

DownRow pick_down_row() {
#if defined(__x86_64__)
    if (g_wide_vectors.load() && has_avx()) return down_row_avx;
#endif
    return down_row;
}

bool rows_in_pairs() { return g_wide_vectors.load() && has_avx(); }

// A sum as a pixel: each channel within 0 and 255 and, since the cubic overshoots at hard
// edges, no colour above its alpha, so the result is a valid premultiplied colour; rounded.
inline U4 to_pixel(F4 p) {
#if defined(__SSE2__)
    __m128 v = reinterpret_cast<__m128>(p);
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
    // Truncating v + 0.5, which lies in [0.5, 255.5]: the conversion of the plain code.
    const __m128i n = _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(n, n), _mm_setzero_si128());
    U4 u;
    const int word = _mm_cvtsi128_si32(bytes);
    std::memcpy(&u, &word, sizeof u);
    return u;
#else
    p = p < 0 ? F4{0, 0, 0, 0} : p;
    p = p > 255 ? F4{255, 255, 255, 255} : p;
    const F4 alpha{p[3], p[3], p[3], p[3]};
    p = p > alpha ? alpha : p;
    return __builtin_convertvector(p + 0.5f, U4);
#endif
}

// A premultiplied pixel over another, channel by channel as Cairo composites: the backdrop
// times 255 minus the pixel's alpha, divided by 255 with rounding, plus the pixel, at most 255.
inline std::uint32_t over(U4 s, std::uint32_t backdrop) {
    if (s[3] == 255) {
        std::uint32_t v;
        std::memcpy(&v, &s, sizeof v);
        return v;
    }
    if (s[3] == 0 && s[0] == 0 && s[1] == 0 && s[2] == 0) return backdrop;
    U4 d;
    std::memcpy(&d, &backdrop, sizeof d);
    const unsigned ia = 255u - s[3];
    U4 r;
    for (int c = 0; c < 4; ++c) {
        unsigned t = unsigned{d[c]} * ia + 0x80u;
        t = (t + (t >> 8)) >> 8;
        r[c] = static_cast<std::uint8_t>(std::min(255u, t + s[c]));
    }
    std::uint32_t v;
    std::memcpy(&v, &r, sizeof v);
    return v;
}

// The destination's whole pixels that a picture scaled and moved by `t` touches.
struct DrawnArea {
    double x0, x1, y0, y1;  // the picture's rectangle on the destination
    double left, top;       // the first pixel it touches
    std::uint32_t w, h;     // how many it touches across and down
};

std::optional<DrawnArea> drawn_area(const Pixmap& dst, const Pixmap& src, const Transform& t) {
    const double sx = t.a, sy = t.d, tx = t.e, ty = t.f;
    const double x0 = tx, x1 = tx + sx * src.width();
    const double y0 = ty, y1 = ty + sy * src.height();
    const double bx0 = std::max(0.0, std::floor(x0));
    const double bx1 = std::min(static_cast<double>(dst.width()), std::ceil(x1));
    const double by0 = std::max(0.0, std::floor(y0));
    const double by1 = std::min(static_cast<double>(dst.height()), std::ceil(y1));
    if (!(bx1 > bx0) || !(by1 > by0)) return std::nullopt;  // nothing of it shows
    return DrawnArea{x0,
                     x1,
                     y0,
                     y1,
                     bx0,
                     by0,
                     static_cast<std::uint32_t>(bx1 - bx0),
                     static_cast<std::uint32_t>(by1 - by0)};
}

// What every band of one drawing reads, shared by the bands and never written by them.
struct Resampling {
    const Pixmap& src;
    AxisTaps across;  // source indices counted from `first_column`
    AxisTaps down;
    std::size_t across_taps, down_taps;
    // How much of each output column and row the picture covers: less at its edges.
    std::vector<float> cover_x, cover_y;
    std::uint32_t first_column, columns;  // the part of every source row that is read
    std::uint32_t w;                      // output pixels per row
    DownRow down_row;
    bool pair_rows;
    // Where output row j goes: the destination from (x, y) when drawing straight onto it,
    // else row j of `out`.
    bool direct;
    Pixmap& dst;
    std::size_t x, y;
    Pixmap* out;

    std::uint32_t* output_row(std::uint32_t j) const {
        if (direct) {
            return reinterpret_cast<std::uint32_t*>(dst.mutable_data() +
                                                    (std::size_t{j} + y) * dst.stride()) +
                   x;
        }
        return reinterpret_cast<std::uint32_t*>(out->mutable_data() +
                                                std::size_t{j} * out->stride());
    }
};

// Source rows filtered across, kept while the output rows below still read them. The rows
// one output row reads are consecutive, so they never share a slot, nor with the row after
// them, which may be filtered with the last.
class AcrossRows {
  public:
    explicit AcrossRows(const Resampling& r)
        : r_(r),
          slots_(r.down_taps + 1),
          row_in_(r.columns),
          ring_(slots_ * r.w),
          ring_row_(slots_, -1),
          ring_plain_(slots_, 0),
          ring_colour_(slots_),
          pairs_(r.pair_rows ? 2 * std::size_t{r.columns} : 0) {}

    // Source row `row` filtered across: the slot that holds it.
    std::size_t filtered(std::uint32_t row) {
        const std::size_t slot = row % slots_;
        F4* o = sums(slot);
        if (ring_row_[slot] == row) return slot;
        const std::uint32_t* in = source_row(row);
        const bool plain = all_same(in, r_.columns);
        mark(slot, row, plain, in[0]);
        if (plain) return slot;
#if defined(__x86_64__)
        // The next row too, in the same instructions, when it needs sums as well.
        const std::uint32_t next = row + 1;
        const std::size_t next_slot = next % slots_;
        if (r_.pair_rows && next < r_.src.height() && ring_row_[next_slot] != next) {
            const std::uint32_t* in2 = source_row(next);
            if (!all_same(in2, r_.columns)) {
                row_to_floats(in, r_.columns, pairs_.data(), 2);
                row_to_floats(in2, r_.columns, pairs_.data() + 1, 2);
                mark(next_slot, next, false, in2[0]);
                across_pair_avx(pairs_.data(), r_.across.index.data(), r_.across.weight.data(),
                                r_.across_taps, r_.w, o, sums(next_slot));
                return slot;
            }
        }
#endif
        row_to_floats(in, r_.columns, row_in_.data());
        const std::size_t taps = r_.across_taps;
        const std::uint32_t* index = r_.across.index.data();
        const float* weight = r_.across.weight.data();
        std::uint32_t i = 0;
        for (; i + 4 <= r_.w; i += 4) {
            across_four(row_in_.data(), &index[i * taps], &weight[i * taps], taps, o + i);
        }
        for (; i < r_.w; ++i) {
            o[i] = across_one(row_in_.data(), &index[i * taps], &weight[i * taps], taps);
        }
        return slot;
    }

    F4* sums(std::size_t slot) { return &ring_[slot * r_.w]; }
    // A row of one colour (the paper around a page's text) needs no sums: every weighted
    // sum of one colour is that colour.
    bool plain(std::size_t slot) const { return ring_plain_[slot] != 0; }
    std::uint32_t colour(std::size_t slot) const { return ring_colour_[slot]; }

  private:
    const std::uint32_t* source_row(std::uint32_t row) const {
        return reinterpret_cast<const std::uint32_t*>(r_.src.data() +
                                                      std::size_t{row} * r_.src.stride()) +
               r_.first_column;
    }

    void mark(std::size_t slot, std::uint32_t row, bool plain, std::uint32_t first) {
        ring_row_[slot] = row;
        ring_plain_[slot] = plain;
        ring_colour_[slot] = first;
        if (plain) {
            F4* o = sums(slot);
            std::fill(o, o + r_.w, to_floats(first));
        }
    }

    const Resampling& r_;
    std::size_t slots_;
    std::vector<F4> row_in_;
    std::vector<F4> ring_;
    std::vector<std::int64_t> ring_row_;
    std::vector<char> ring_plain_;
    std::vector<std::uint32_t> ring_colour_;
    std::vector<F4> pairs_;
};

// Output rows j0 to j1; false when out of memory. Each row is computed the same way
// whichever band it is in, so the picture is the same for any number of bands.
bool resample_band(const Resampling& r, std::uint32_t j0, std::uint32_t j1) {
    try {
        AcrossRows across(r);
        std::vector<const F4*> rows(r.down_taps);
        std::vector<F4> sums(r.w);
        for (std::uint32_t j = j0; j < j1; ++j) {
            bool plain = true;
            std::uint32_t colour = 0;
            for (std::size_t k = 0; k < r.down_taps; ++k) {
                const std::size_t slot = across.filtered(r.down.index[j * r.down_taps + k]);
                rows[k] = across.sums(slot);
                if (k == 0) colour = across.colour(slot);
                plain = plain && across.plain(slot) && across.colour(slot) == colour;
            }
            const float* wt = &r.down.weight[j * r.down_taps];
            std::uint32_t* out_row = r.output_row(j);
            const auto put = [&](std::uint32_t i, F4 v) {
                const U4 u = to_pixel(v * (r.cover_x[i] * r.cover_y[j]));
                if (r.direct) {
                    out_row[i] = over(u, out_row[i]);
                } else {
                    std::memcpy(&out_row[i], &u, sizeof u);
                }
            };
            if (plain) {
                const F4 v = to_floats(colour);
                for (std::uint32_t i = 0; i < r.w; ++i) put(i, v);
                continue;
            }
            r.down_row(rows.data(), wt, r.down_taps, r.w, sums.data());
            for (std::uint32_t i = 0; i < r.w; ++i) put(i, sums[i]);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Large drawings are shared out in bands of rows over a few threads. The work is the
// weighted sums: down for every output pixel, across for every source row read.
std::uint32_t band_count(const Resampling& r, std::uint32_t h, double sy) {
    const double rows_read = std::min<double>(r.src.height(), h / sy + r.down.taps);
    const double work = static_cast<double>(r.w) *
                        (static_cast<double>(h) * r.down.taps + rows_read * r.across.taps);
    constexpr double kWorkPerBand = 2e6;
    return static_cast<std::uint32_t>(
        std::clamp(std::floor(work / kWorkPerBand), 1.0, static_cast<double>(pool_threads(h))));
}

}  // namespace

void set_wide_vectors(bool on) { g_wide_vectors = on; }

bool scaled_bicubic_applies(const PixmapPaint& paint, const Transform& t) {
    if (paint.blend != BlendMode::SourceOver && paint.blend != BlendMode::Multiply) return false;
    if (t.b != 0 || t.c != 0 || !(t.a > 0) || !(t.d > 0) || !t.invertible()) return false;
    const bool whole_pixels =
        t.a == 1 && t.d == 1 && t.e == std::floor(t.e) && t.f == std::floor(t.f);
    return !whole_pixels;
}

std::optional<bool> draw_scaled_bicubic(Pixmap& dst, const Pixmap& src, const PixmapPaint& paint,
                                        const Transform& t) {
    const std::optional<DrawnArea> area = drawn_area(dst, src, t);
    if (!area) return true;
    const double sx = t.a, sy = t.d, tx = t.e, ty = t.f;

    // Opaque drawing over: each result is laid straight onto the destination with the
    // arithmetic of Cairo's own compositing, so no picture of the result is made. Other blends
    // and opacities go through one.
    const bool direct = paint.blend == BlendMode::SourceOver && paint.opacity == 1.0f;
    std::optional<Pixmap> out;
    if (!direct) {
        auto made = Pixmap::create(area->w, area->h);
        if (!made) return std::nullopt;
        out = std::move(*made);
    } else {
        cairo_surface_flush(dst.surface());
    }
    const DownRow down = pick_down_row();
    const bool pair_rows = rows_in_pairs();
    try {
        AxisTaps hx =
            axis_taps(sx, tx, static_cast<std::int64_t>(area->left), area->w, src.width());
        AxisTaps vy =
            axis_taps(sy, ty, static_cast<std::int64_t>(area->top), area->h, src.height());
        std::vector<float> cov_x(area->w), cov_y(area->h);
        for (std::uint32_t i = 0; i < area->w; ++i) {
            cov_x[i] = coverage(area->left + i, area->x0, area->x1);
        }
        for (std::uint32_t j = 0; j < area->h; ++j) {
            cov_y[j] = coverage(area->top + j, area->y0, area->y1);
        }
        const std::uint32_t lo = *std::min_element(hx.index.begin(), hx.index.end());
        const std::uint32_t hi = *std::max_element(hx.index.begin(), hx.index.end());
        for (std::uint32_t& x : hx.index) x -= lo;

        const auto htaps = static_cast<std::size_t>(hx.taps);
        const auto vtaps = static_cast<std::size_t>(vy.taps);
        const Resampling r{.src = src,
                           .across = std::move(hx),
                           .down = std::move(vy),
                           .across_taps = htaps,
                           .down_taps = vtaps,
                           .cover_x = std::move(cov_x),
                           .cover_y = std::move(cov_y),
                           .first_column = lo,
                           .columns = hi - lo + 1,
                           .w = area->w,
                           .down_row = down,
                           .pair_rows = pair_rows,
                           .direct = direct,
                           .dst = dst,
                           .x = static_cast<std::size_t>(area->left),
                           .y = static_cast<std::size_t>(area->top),
                           .out = out ? &*out : nullptr};
        const std::uint32_t bands = band_count(r, area->h, sy);
        std::vector<char> ok(bands, 0);
        parallel_for(bands, [&](std::size_t b) {
            const auto j0 = static_cast<std::uint32_t>(std::uint64_t{area->h} * b / bands);
            const auto j1 = static_cast<std::uint32_t>(std::uint64_t{area->h} * (b + 1) / bands);
            ok[b] = resample_band(r, j0, j1);
        });
        if (std::find(ok.begin(), ok.end(), 0) != ok.end()) return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (direct) {
        cairo_surface_mark_dirty(dst.surface());
        return true;
    }
    return draw_pixmap_cairo(
        dst, *out, {paint.opacity, paint.blend, FilterQuality::Nearest},
        Transform::translation(static_cast<float>(area->left), static_cast<float>(area->top)));
}

}  // namespace qb::detail
