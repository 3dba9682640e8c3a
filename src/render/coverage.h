// Glyph coverage by signed-area accumulation: lines and curves in cell coordinates (x right,
// y down) add signed area to cells so that the running sum of the cells in row-major order
// is each cell's signed coverage. Only a window of the box is stored: what falls before a
// stored cell in row-major order is folded into it, so the running sums inside the window
// are those of the whole box while memory and work follow the window alone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/geometry.h"

namespace qb {

class CoverageAccumulator {
  public:
    // Columns [x0, x1) and rows [y0, y1) of the box are kept.
    struct Window {
        std::int64_t x0 = 0;
        std::int64_t y0 = 0;
        std::int64_t x1 = 0;
        std::int64_t y1 = 0;
    };

    // A box of width × height cells; the window must lie inside it and not be empty.
    // Allocates the window's cells (std::bad_alloc when that fails).
    CoverageAccumulator(std::int64_t width, std::int64_t height, Window window);

    // Starts again with the same box and a window of the same size or smaller.
    void reset(Window window);

    void line(Point p0, Point p1);
    void quad(Point p0, Point p1, Point p2);
    void cubic(Point p0, Point p1, Point p2, Point p3);

    const Window& window() const { return win_; }
    // The window's cells, row-major, (x1 − x0) a row.
    std::span<const float> cells() const { return {cells_.data(), count_}; }

  private:
    void add(std::int64_t row, std::int64_t col, float v);
    void row_cells(std::int64_t row, float xa, float xb, float d);

    std::int64_t width_;
    std::int64_t height_;
    Window win_;
    std::int64_t win_w_ = 0;
    std::size_t count_ = 0;
    std::vector<float> cells_;
};

}  // namespace qb
