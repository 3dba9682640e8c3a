// Plane geometry of the drawing layer: affine transforms that compose in the order the
// steps are added, and rectangles that refuse empty or non-finite sizes.
#pragma once

#include <optional>

namespace qb {

struct Point {
    float x = 0;
    float y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Maps (x, y) to (a·x + b·y + e, c·x + d·y + f). Every `then_*` step applies after the
// steps already in the transform: identity().then_scale(2, 2).then_translate(5, 0) scales
// first and moves afterwards. Computed in 32-bit floats.
struct Transform {
    float a = 1;
    float b = 0;
    float c = 0;
    float d = 1;
    float e = 0;
    float f = 0;

    static Transform identity() { return {}; }
    static Transform translation(float tx, float ty) { return {1, 0, 0, 1, tx, ty}; }
    static Transform scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Turns by `degrees`; positive turns clockwise on a y-down pixmap.
    static Transform rotation(float degrees);

    // This transform followed by `next`.
    Transform then(const Transform& next) const;
    Transform then_translate(float tx, float ty) const { return then(translation(tx, ty)); }
    Transform then_scale(float sx, float sy) const { return then(scaling(sx, sy)); }
    Transform then_rotate(float degrees) const { return then(rotation(degrees)); }

    Point map(Point p) const { return {a * p.x + b * p.y + e, c * p.x + d * p.y + f}; }
    // All six numbers finite and the determinant finite and non-zero.
    bool invertible() const;
    std::optional<Transform> inverted() const;

    friend bool operator==(const Transform&, const Transform&) = default;
};

// A rectangle with positive, finite width and height at a finite position.
class Rect {
  public:
    static std::optional<Rect> from_xywh(float x, float y, float w, float h);

    float x() const { return x_; }
    float y() const { return y_; }
    float width() const { return w_; }
    float height() const { return h_; }
    float right() const { return x_ + w_; }
    float bottom() const { return y_ + h_; }

  private:
    Rect(float x, float y, float w, float h) : x_(x), y_(y), w_(w), h_(h) {}
    float x_, y_, w_, h_;
};

}  // namespace qb
