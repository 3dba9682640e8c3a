/*
 * Builds, combines and inverts affine transforms and checks rectangles before they exist.
 * Determinants and inverses are worked out in doubles, then stored as floats.
 */
#include "render/geometry.h"

#include <cmath>
#include <numbers>

namespace qb {

Transform Transform::rotation(float degrees) {
    const float rad = degrees * (std::numbers::pi_v<float> / 180.0f);
    const float s = std::sin(rad);
    const float co = std::cos(rad);
    // At 90 degrees (1, 0) maps to (0, 1), which points down on a y-down pixmap.
    return {co, -s, s, co, 0, 0};
}

Transform Transform::then(const Transform& n) const {
    // n ∘ this: first this, then n.
    return {n.a * a + n.b * c, n.a * b + n.b * d,       n.c * a + n.d * c,
            n.c * b + n.d * d, n.a * e + n.b * f + n.e, n.c * e + n.d * f + n.f};
}

bool Transform::invertible() const {
    for (float v : {a, b, c, d, e, f}) {
        if (!std::isfinite(v)) return false;
    }
    // In floats, a scale of 1e-30 on both axes would give a determinant of 0; a double holds
    // 1e-60.
    const double det = static_cast<double>(a) * d - static_cast<double>(b) * c;
    return std::isfinite(det) && det != 0.0;
}

std::optional<Transform> Transform::inverted() const {
    if (!invertible()) return std::nullopt;
    const double det = static_cast<double>(a) * d - static_cast<double>(b) * c;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    const double ie = -(ia * e + ib * f), iff = -(ic * e + id * f);
    Transform t{static_cast<float>(ia), static_cast<float>(ib), static_cast<float>(ic),
                static_cast<float>(id), static_cast<float>(ie), static_cast<float>(iff)};
    // Rounding to float can spoil the result: undoing a scale of 1e-39 needs 1e39, beyond a
    // float's range.
    if (!t.invertible()) return std::nullopt;
    return t;
}

std::optional<Rect> Rect::from_xywh(float x, float y, float w, float h) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) {
        return std::nullopt;
    }
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    // Two finite numbers can add up to infinity, so this keeps right() and bottom() finite.
    if (!std::isfinite(x + w) || !std::isfinite(y + h)) return std::nullopt;
    return Rect(x, y, w, h);
}

}  // namespace qb
