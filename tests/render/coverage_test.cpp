/*
 * Draws lines, quadratic and cubic curves into a CoverageAccumulator and checks the coverage
 * against areas known in closed form, and against a second accumulator over another window. The
 * cells hold differences, so each test draws a closed outline first and then recovers coverage
 * with a running sum. The sign depends on the direction of drawing, which is why comparisons with
 * an area use absolute values.
 */
#include "render/coverage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace qb {
namespace {

using Window = CoverageAccumulator::Window;

// The signed coverage of every window cell: the running sum in row-major order.
std::vector<float> coverage(const CoverageAccumulator& acc) {
    std::vector<float> out;
    // The sum is not reset between rows, so what an outline adds to a row has to cancel by the
    // row's end, or the error leaks into the rows below.
    float sum = 0;
    for (float v : acc.cells()) out.push_back(sum += v);
    return out;
}

// The modulo joins the last point back to the first, since an open outline would leave the running
// sum unbalanced.
void polygon(CoverageAccumulator& acc, const std::vector<Point>& pts) {
    for (std::size_t i = 0; i < pts.size(); ++i) acc.line(pts[i], pts[(i + 1) % pts.size()]);
}

// Disjoint intervals clamp to 0 instead of going negative. Cell 3..4 against 1.25..3.75 gives
// 0.75.
double overlap(double a0, double a1, double b0, double b1) {
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

TEST(Coverage, RectangleGivesItsExactAreaInEveryCellWhicheverWayItTurns) {
    const double x0 = 1.25, x1 = 3.75, y0 = 1.5, y1 = 3.3;
    const std::vector<Point> cw = {{1.25f, 1.5f}, {3.75f, 1.5f}, {3.75f, 3.3f}, {1.25f, 3.3f}};
    std::vector<Point> ccw(cw.rbegin(), cw.rend());
    for (const auto& pts : {cw, ccw}) {
        CoverageAccumulator acc(5, 5, {0, 0, 5, 5});
        polygon(acc, pts);
        const auto cov = coverage(acc);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                // Cell (3,3) overlaps 0.75 across and 0.3 down, so 0.225 is expected.
                const double want = overlap(x, x + 1, x0, x1) * overlap(y, y + 1, y0, y1);
                EXPECT_NEAR(std::fabs(cov[y * 5 + x]), want, 1e-5) << x << "," << y;
            }
        }
    }
}

TEST(Coverage, SlantedEdgesAndCurvesAddUpToTheShapesArea) {
    CoverageAccumulator tri(20, 20, {0, 0, 20, 20});
    polygon(tri, {{1.3f, 2.1f}, {18.7f, 5.4f}, {6.2f, 17.9f}});
    double sum = 0;
    for (float c : coverage(tri)) sum += std::fabs(c);
    // Half the cross product of two sides: 0.5 * (274.92 - 16.17) = 129.375.
    const double area = 0.5 * std::fabs((18.7 - 1.3) * (17.9 - 2.1) - (6.2 - 1.3) * (5.4 - 2.1));
    EXPECT_NEAR(sum, area, 1e-3);

    // A circle of radius 8 from eight quadratic arcs, and one from four cubic arcs.
    const float r = 8, cx = 10.3f, cy = 9.7f;
    CoverageAccumulator quads(20, 20, {0, 0, 20, 20});
    const float step = std::numbers::pi_v<float> / 4;
    // The tangents at an arc's two ends meet at this radius, about 8.66 for r = 8, so neighbouring
    // arcs join without a kink.
    const float rc = r / std::cos(step / 2);
    for (int i = 0; i < 8; ++i) {
        const float a0 = i * step, a1 = (i + 1) * step, am = (a0 + a1) / 2;
        quads.quad({cx + r * std::cos(a0), cy + r * std::sin(a0)},
                   {cx + rc * std::cos(am), cy + rc * std::sin(am)},
                   {cx + r * std::cos(a1), cy + r * std::sin(a1)});
    }
    CoverageAccumulator cubics(20, 20, {0, 0, 20, 20});
    const float kk = 0.5522847f * r;
    cubics.cubic({cx + r, cy}, {cx + r, cy + kk}, {cx + kk, cy + r}, {cx, cy + r});
    cubics.cubic({cx, cy + r}, {cx - kk, cy + r}, {cx - r, cy + kk}, {cx - r, cy});
    cubics.cubic({cx - r, cy}, {cx - r, cy - kk}, {cx - kk, cy - r}, {cx, cy - r});
    cubics.cubic({cx, cy - r}, {cx + kk, cy - r}, {cx + r, cy - kk}, {cx + r, cy});
    for (const auto* acc : {&quads, &cubics}) {
        double s = 0, inside = 0;
        const auto cov = coverage(*acc);
        for (float c : cov) s += std::fabs(c);
        inside = std::fabs(cov[10 * 20 + 10]);
        // Neither kind of curve is an exact circle, hence the 1% tolerance: about 2 cells out of
        // 201.
        EXPECT_NEAR(s, std::numbers::pi * r * r, 0.01 * std::numbers::pi * r * r);
        EXPECT_NEAR(inside, 1.0, 1e-4);
    }
}

// A glyph-like shape with slants, a hole and a curve, drawn the same way into any window.
void shape(CoverageAccumulator& acc) {
    polygon(acc, {{2.2f, 1.1f}, {27.6f, 3.9f}, {24.1f, 22.8f}, {0.4f, 18.3f}});
    // Runs opposite to the outer polygon, so the two signed coverages cancel to zero inside the
    // hole.
    polygon(acc, {{8.5f, 7.2f}, {8.9f, 14.6f}, {17.3f, 15.1f}, {16.2f, 6.4f}});  // hole
    acc.quad({3.0f, 20.0f}, {14.0f, 30.0f}, {26.0f, 20.5f});
    acc.line({26.0f, 20.5f}, {3.0f, 20.0f});
}

TEST(Coverage, AWindowHoldsTheSameCoverageAsTheWholeBox) {
    const std::int64_t w = 29, h = 26;
    CoverageAccumulator full(w, h, {0, 0, w, h});
    shape(full);
    const auto whole = coverage(full);
    // The windows cut the shape on different sides. One starting at x = 15 must still count the
    // edges to its left, and the last two are single cells that the shape does not touch.
    for (const Window& win :
         {Window{0, 0, 10, h}, Window{15, 0, w, h}, Window{0, 12, w, h}, Window{0, 0, w, 5},
          Window{6, 7, 20, 19}, Window{28, 25, 29, 26}, Window{0, 0, 1, 1}}) {
        CoverageAccumulator part(w, h, win);
        shape(part);
        const auto cov = coverage(part);
        const std::int64_t ww = win.x1 - win.x0;
        for (std::int64_t y = win.y0; y < win.y1; ++y) {
            for (std::int64_t x = win.x0; x < win.x1; ++x) {
                // Window {6,7,20,19} is 14 wide, so cell (8,9) is index 30 there and 269 in the
                // whole box.
                ASSERT_NEAR(cov[(y - win.y0) * ww + (x - win.x0)], whole[y * w + x], 1e-4)
                    << "window " << win.x0 << "," << win.y0 << " cell " << x << "," << y;
            }
        }
        // Reusing the accumulator for another window starts from nothing.
        part.reset({win.x0, win.y0, win.x1, win.y1});
        shape(part);
        // Exact equality is fair here: the same operations in the same order on cleared cells give
        // identical floats.
        EXPECT_EQ(coverage(part), cov);
    }
}

TEST(Coverage, EnormousAndNonFiniteInputStaysBounded) {
    // A box far larger than memory with a small window: only the window is stored and the
    // curve is cut into a bounded number of pieces.
    const std::int64_t big = std::int64_t{1} << 36;
    CoverageAccumulator acc(big, big, {1000, 1000, 1064, 1064});
    // Near y = 1000 the curve is already at about x = 2000, so the window lies between it and the
    // closing line at x = 0.
    acc.quad({0, 0}, {1e12f, 5e11f}, {0, 1e12f});
    acc.line({0, 1e12f}, {0, 0});
    const float nan = std::nanf("");
    // A single NaN in a cell would spread through the running sum to every later cell, so these
    // two calls must leave the cells unchanged.
    acc.line({nan, 0}, {5, 5});
    acc.cubic({0, 0}, {INFINITY, 1}, {2, 2}, {3, 3});
    for (float c : coverage(acc)) {
        EXPECT_TRUE(std::isfinite(c));
        EXPECT_NEAR(std::fabs(c), 1.0f, 1e-3);  // deep inside the curve's area
    }
    EXPECT_EQ(acc.cells().size(), 64u * 64u);
}

}  // namespace
}  // namespace qb
