#include "render/coverage.h"

#include <algorithm>
#include <cmath>

namespace qb {

namespace {

// Curves are cut into this many straight pieces at most, whatever their size: beyond it the
// pieces are already far finer than a pixel for any glyph that fits a pixmap.
constexpr int kMaxPieces = 4096;
// Largest distance in cells between a curve and its straight pieces.
constexpr float kTolerance = 1.0f / 32.0f;
constexpr std::int64_t kMaxSide = std::int64_t{1} << 40;

int pieces_for(float second_difference, float factor) {
    // The gap between a polynomial curve and its n uniform chords is at most
    // factor × |second difference| / n².
    const float n = std::ceil(std::sqrt(factor * second_difference / kTolerance));
    if (!(n >= 1)) return 1;
    return n > kMaxPieces ? kMaxPieces : static_cast<int>(n);
}

float length(float x, float y) { return std::sqrt(x * x + y * y); }

std::int64_t floor_i64(float v) { return static_cast<std::int64_t>(std::floor(v)); }
std::int64_t ceil_i64(float v) { return static_cast<std::int64_t>(std::ceil(v)); }

}  // namespace

CoverageAccumulator::CoverageAccumulator(std::int64_t width, std::int64_t height, Window window)
    // Beyond 2^40 cells a side no coordinate a float carries means anything.
    : width_(std::min(width, kMaxSide)), height_(std::min(height, kMaxSide)) {
    reset(window);
}

void CoverageAccumulator::reset(Window window) {
    win_ = window;
    win_w_ = window.x1 - window.x0;
    count_ = static_cast<std::size_t>(win_w_) * static_cast<std::size_t>(window.y1 - window.y0);
    if (cells_.size() < count_) cells_.resize(count_);
    std::fill(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(count_), 0.0f);
}

void CoverageAccumulator::add(std::int64_t row, std::int64_t col, float v) {
    std::int64_t index;
    if (row < win_.y0) {
        index = 0;
    } else if (row >= win_.y1) {
        return;
    } else if (col < win_.x0) {
        index = (row - win_.y0) * win_w_;
    } else if (col >= win_.x1) {
        if (row + 1 >= win_.y1) return;
        index = (row + 1 - win_.y0) * win_w_;
    } else {
        index = (row - win_.y0) * win_w_ + (col - win_.x0);
    }
    cells_[static_cast<std::size_t>(index)] += v;
}

void CoverageAccumulator::row_cells(std::int64_t row, float xa, float xb, float d) {
    const float x0 = std::min(xa, xb);
    const float x1 = std::max(xa, xb);
    const float x0f = std::floor(x0);
    const std::int64_t x0i = static_cast<std::int64_t>(x0f);
    const float x1c = std::ceil(x1);
    const std::int64_t x1i = static_cast<std::int64_t>(x1c);
    if (x1i <= x0i + 1) {
        // Within one column: the area right of the crossing's middle goes to the next cell.
        const float xmf = 0.5f * (xa + xb) - x0f;
        add(row, x0i, d - d * xmf);
        add(row, x0i + 1, d * xmf);
        return;
    }
    const float s = 1.0f / (x1 - x0);
    const float x0frac = x0 - x0f;
    const float a0 = 0.5f * s * (1.0f - x0frac) * (1.0f - x0frac);
    const float x1frac = x1 - x1c + 1.0f;
    const float am = 0.5f * s * x1frac * x1frac;
    add(row, x0i, d * a0);
    if (x1i == x0i + 2) {
        add(row, x0i + 1, d * (1.0f - a0 - am));
    } else {
        const float a1 = s * (1.5f - x0frac);
        add(row, x0i + 1, d * (a1 - a0));
        // Every whole cell in between gets d·s; the ones outside the window are summed.
        const std::int64_t lo = x0i + 2, hi = x1i - 1;
        const float step = d * s;
        const std::int64_t left_end = std::min(hi, win_.x0);
        if (left_end > lo) add(row, lo, static_cast<float>(left_end - lo) * step);
        const std::int64_t mid_lo = std::max(lo, win_.x0), mid_hi = std::min(hi, win_.x1);
        if (row >= win_.y0 && row < win_.y1 && mid_hi > mid_lo) {
            float* p = cells_.data() + (row - win_.y0) * win_w_ + (mid_lo - win_.x0);
            for (std::int64_t n = mid_hi - mid_lo; n > 0; --n) *p++ += step;
        }
        const std::int64_t right_lo = std::max(lo, win_.x1);
        if (hi > right_lo) add(row, right_lo, static_cast<float>(hi - right_lo) * step);
        const float a2 = a1 + static_cast<float>(x1i - x0i - 3) * s;
        add(row, x1i - 1, d * (1.0f - a2 - am));
    }
    add(row, x1i, d * am);
}

void CoverageAccumulator::line(Point p0, Point p1) {
    if (!std::isfinite(p0.x) || !std::isfinite(p0.y) || !std::isfinite(p1.x) ||
        !std::isfinite(p1.y)) {
        return;
    }
    if (std::fabs(p0.y - p1.y) <= 1e-7f) return;
    float dir = 1.0f;
    if (p0.y > p1.y) {
        std::swap(p0, p1);
        dir = -1.0f;
    }
    const float dxdy = (p1.x - p0.x) / (p1.y - p0.y);
    const float ys = std::max(p0.y, 0.0f);
    const float ye = std::min(p1.y, static_cast<float>(height_));
    if (!(ys < ye)) return;
    const float w = static_cast<float>(width_);
    const float top = static_cast<float>(win_.y0);
    if (ys < top) {
        // Rows above the window end before its first cell: their whole sum goes there.
        add(win_.y0 - 1, 0, dir * (std::min(ye, top) - ys));
    }
    const std::int64_t r_end = std::min(ceil_i64(ye), win_.y1);
    for (std::int64_t r = std::max(floor_i64(ys), win_.y0); r < r_end; ++r) {
        const float rt = std::max(static_cast<float>(r), ys);
        const float rb = std::min(static_cast<float>(r + 1), ye);
        const float dy = rb - rt;
        if (!(dy > 0)) continue;
        // Left of the box everything counts from its first column on.
        const float xa = std::clamp(p0.x + (rt - p0.y) * dxdy, 0.0f, w);
        const float xb = std::clamp(p0.x + (rb - p0.y) * dxdy, 0.0f, w);
        row_cells(r, xa, xb, dy * dir);
    }
}

void CoverageAccumulator::quad(Point p0, Point p1, Point p2) {
    const float dev = length(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y);
    const int n = pieces_for(dev, 0.25f);
    Point prev = p0;
    for (int i = 1; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float u = 1 - t;
        const Point next = i == n ? p2
                                  : Point{u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                                          u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y};
        line(prev, next);
        prev = next;
    }
}

void CoverageAccumulator::cubic(Point p0, Point p1, Point p2, Point p3) {
    const float dev = std::max(length(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                               length(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
    const int n = pieces_for(dev, 0.75f);
    Point prev = p0;
    for (int i = 1; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float u = 1 - t;
        const float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        const Point next = i == n ? p3
                                  : Point{b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
                                          b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y};
        line(prev, next);
        prev = next;
    }
}

}  // namespace qb
