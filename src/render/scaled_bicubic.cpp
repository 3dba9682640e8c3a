#include "render/scaled_bicubic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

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

std::uint8_t to_byte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<std::uint8_t>(v + 0.5f);
}

// One premultiplied pixel as four floats in one vector register (a GCC and Clang
// extension), so that each weighted sum is one multiply and one add for all channels.
using F4 = float __attribute__((vector_size(16)));

// The weighted sums of N neighbouring output pixels of one row, across: N independent
// chains of additions, which keep the vector units busy where one chain would wait on
// each addition.
template <int N>
void across_group(const F4* in, const std::uint32_t* idx, const float* wt, std::size_t taps,
                  std::uint32_t lo, F4* out) {
    F4 acc[N];
    for (int q = 0; q < N; ++q) acc[q] = F4{0, 0, 0, 0};
    for (std::size_t k = 0; k < taps; ++k) {
        for (int q = 0; q < N; ++q) {
            const std::size_t t = static_cast<std::size_t>(q) * taps + k;
            acc[q] += wt[t] * in[idx[t] - lo];
        }
    }
    for (int q = 0; q < N; ++q) out[q] = acc[q];
}

// The same down a column of filtered rows, for N neighbouring pixels.
template <int N>
void down_group(const F4* const* rows, const float* wt, std::size_t taps, std::size_t at, F4* acc) {
    for (int q = 0; q < N; ++q) acc[q] = F4{0, 0, 0, 0};
    for (std::size_t k = 0; k < taps; ++k) {
        const F4* r = rows[k] + at;
        for (int q = 0; q < N; ++q) acc[q] += wt[k] * r[q];
    }
}

}  // namespace

bool scaled_bicubic_applies(const PixmapPaint& paint, const Transform& t) {
    if (paint.blend != BlendMode::SourceOver && paint.blend != BlendMode::Multiply) return false;
    if (t.b != 0 || t.c != 0 || !(t.a > 0) || !(t.d > 0) || !t.invertible()) return false;
    const bool whole_pixels =
        t.a == 1 && t.d == 1 && t.e == std::floor(t.e) && t.f == std::floor(t.f);
    return !whole_pixels;
}

std::optional<bool> draw_scaled_bicubic(Pixmap& dst, const Pixmap& src, const PixmapPaint& paint,
                                        const Transform& t) {
    const double sx = t.a, sy = t.d, tx = t.e, ty = t.f;
    // The picture's rectangle on the destination, and the whole pixels it touches there.
    const double x0 = tx, x1 = tx + sx * src.width();
    const double y0 = ty, y1 = ty + sy * src.height();
    const double bx0 = std::max(0.0, std::floor(x0));
    const double bx1 = std::min(static_cast<double>(dst.width()), std::ceil(x1));
    const double by0 = std::max(0.0, std::floor(y0));
    const double by1 = std::min(static_cast<double>(dst.height()), std::ceil(y1));
    if (!(bx1 > bx0) || !(by1 > by0)) return true;  // nothing of it shows
    const auto first_x = static_cast<std::int64_t>(bx0);
    const auto first_y = static_cast<std::int64_t>(by0);
    const auto w = static_cast<std::uint32_t>(bx1 - bx0);
    const auto h = static_cast<std::uint32_t>(by1 - by0);

    auto out = Pixmap::create(w, h);
    if (!out) return std::nullopt;
    try {
        const AxisTaps hx = axis_taps(sx, tx, first_x, w, src.width());
        const AxisTaps vy = axis_taps(sy, ty, first_y, h, src.height());
        const auto htaps = static_cast<std::size_t>(hx.taps);
        const auto vtaps = static_cast<std::size_t>(vy.taps);

        std::vector<float> cov_x(w), cov_y(h);
        for (std::uint32_t i = 0; i < w; ++i) cov_x[i] = coverage(bx0 + i, x0, x1);
        for (std::uint32_t j = 0; j < h; ++j) cov_y[j] = coverage(by0 + j, y0, y1);

        const std::uint32_t lo = *std::min_element(hx.index.begin(), hx.index.end());
        const std::uint32_t hi = *std::max_element(hx.index.begin(), hx.index.end());
        std::vector<F4> row_in(std::size_t{hi} - lo + 1);
        const std::size_t row_len = w;

        // Rows filtered across, kept while the rows below still read them. The rows one
        // destination row reads are consecutive, so they never share a slot.
        std::vector<F4> ring(vtaps * row_len);
        std::vector<std::int64_t> ring_row(vtaps, -1);
        const auto across = [&](std::uint32_t row) -> const F4* {
            const std::size_t slot = row % vtaps;
            F4* o = &ring[slot * row_len];
            if (ring_row[slot] == row) return o;
            for (std::uint32_t x = lo; x <= hi; ++x) {
                const Rgba8 p = src.pixel(x, row);
                row_in[x - lo] = F4{static_cast<float>(p.r), static_cast<float>(p.g),
                                    static_cast<float>(p.b), static_cast<float>(p.a)};
            }
            std::uint32_t i = 0;
            for (; i + 4 <= w; i += 4) {
                across_group<4>(row_in.data(), &hx.index[i * htaps], &hx.weight[i * htaps], htaps,
                                lo, o + i);
            }
            for (; i < w; ++i) {
                across_group<1>(row_in.data(), &hx.index[i * htaps], &hx.weight[i * htaps], htaps,
                                lo, o + i);
            }
            ring_row[slot] = row;
            return o;
        };

        std::vector<const F4*> rows(vtaps);
        for (std::uint32_t j = 0; j < h; ++j) {
            for (std::size_t k = 0; k < vtaps; ++k) rows[k] = across(vy.index[j * vtaps + k]);
            const float* wt = &vy.weight[j * vtaps];
            const auto put = [&](std::uint32_t i, F4 v) {
                const float cv = cov_x[i] * cov_y[j];
                const F4 p = v * cv;
                // The cubic overshoots at hard edges: keep the result a valid premultiplied
                // colour, no channel above its alpha.
                const std::uint8_t a = to_byte(p[3]);
                out->set_pixel(i, j,
                               {std::min(to_byte(p[0]), a), std::min(to_byte(p[1]), a),
                                std::min(to_byte(p[2]), a), a});
            };
            F4 p[4];
            std::uint32_t i = 0;
            for (; i + 4 <= w; i += 4) {
                down_group<4>(rows.data(), wt, vtaps, i, p);
                for (std::uint32_t q = 0; q < 4; ++q) put(i + q, p[q]);
            }
            for (; i < w; ++i) {
                down_group<1>(rows.data(), wt, vtaps, i, p);
                put(i, p[0]);
            }
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return draw_pixmap_cairo(
        dst, *out, {paint.opacity, paint.blend, FilterQuality::Nearest},
        Transform::translation(static_cast<float>(bx0), static_cast<float>(by0)));
}

}  // namespace qb::detail
