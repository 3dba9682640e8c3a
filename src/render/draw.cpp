/*
 * Builds vector paths and paints them into a pixmap through Cairo, either filled or stroked. A
 * path is two lists, verbs and points, which the builder calls append to and which add_path later
 * walks in step to replay the outline into a Cairo context. Both painting functions follow the
 * same order: refuse unusable input, open a context on the pixmap, set the paint and options, add
 * the path, then draw. They return false for refused input or a failed context, so callers can
 * tell when nothing usable was drawn.
 */
#include "render/draw.h"

#include <cairo.h>

#include <cmath>
#include <numeric>

#include "render/cairo_draw.h"

namespace qb {

// Runs right along the top edge, down, then back left. A rectangle at (2, 3) of 10 × 4 gives the
// points (2, 3), (12, 3), (12, 7), (2, 7).
Path Path::rect(const Rect& r) {
    Path p;
    p.move_to(r.x(), r.y())
        .line_to(r.right(), r.y())
        .line_to(r.right(), r.bottom())
        .line_to(r.x(), r.bottom())
        .close();
    return p;
}

Path Path::oval(const Rect& r) {
    // Four cubic quarter arcs; the usual constant puts their middles on the ellipse.
    constexpr float kappa = 0.5522847498f;
    const float cx = r.x() + r.width() * 0.5f, cy = r.y() + r.height() * 0.5f;
    const float rx = r.width() * 0.5f, ry = r.height() * 0.5f;
    const float ox = rx * kappa, oy = ry * kappa;
    Path p;
    // Starts at the rightmost point and turns the same way as rect. For a 20 × 10 box at (0, 0)
    // the start is (20, 5), ox is about 5.52, and the first arc ends at (10, 10).
    p.move_to(cx + rx, cy)
        .cubic_to(cx + rx, cy + oy, cx + ox, cy + ry, cx, cy + ry)
        .cubic_to(cx - ox, cy + ry, cx - rx, cy + oy, cx - rx, cy)
        .cubic_to(cx - rx, cy - oy, cx - ox, cy - ry, cx, cy - ry)
        .cubic_to(cx + ox, cy - ry, cx + rx, cy - oy, cx + rx, cy)
        .close();
    return p;
}

// Each verb has a fixed number of points: one for Move and Line, two for Quad, three for Cubic,
// none for Close. add_path reads points by that count without a bounds check, so both lists must
// be extended together.
Path& Path::move_to(float x, float y) {
    verbs_.push_back(Verb::Move);
    points_.push_back({x, y});
    return *this;
}

Path& Path::line_to(float x, float y) {
    verbs_.push_back(Verb::Line);
    points_.push_back({x, y});
    return *this;
}

Path& Path::quad_to(float x1, float y1, float x, float y) {
    verbs_.push_back(Verb::Quad);
    points_.push_back({x1, y1});
    points_.push_back({x, y});
    return *this;
}

Path& Path::cubic_to(float x1, float y1, float x2, float y2, float x, float y) {
    verbs_.push_back(Verb::Cubic);
    points_.push_back({x1, y1});
    points_.push_back({x2, y2});
    points_.push_back({x, y});
    return *this;
}

Path& Path::close() {
    verbs_.push_back(Verb::Close);
    return *this;
}

// Intervals alternate dash and gap, hence the even count. {4, 3} and {0, 3} are accepted; {4, 3,
// 2}, {4, -1} and {0, 0} give none.
std::optional<StrokeDash> StrokeDash::create(std::vector<float> intervals, float offset) {
    if (intervals.empty() || intervals.size() % 2 != 0 || !std::isfinite(offset)) {
        return std::nullopt;
    }
    double sum = 0;
    for (float v : intervals) {
        if (!std::isfinite(v) || v < 0) return std::nullopt;
        sum += v;
    }
    // Zeros are allowed singly, but a pattern of total length zero would never advance along the
    // line, and Cairo treats it as an error.
    if (!(sum > 0) || !std::isfinite(sum)) return std::nullopt;
    return StrokeDash(std::move(intervals), offset);
}

namespace {

bool finite_path(const Path& path) {
    for (const Point& p : path.points()) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    }
    return true;
}

// Replays the path into the context; Cairo's quadratic-free path gets the exact cubic.
void add_path(cairo_t* cr, const Path& path) {
    const auto& pts = path.points();
    std::size_t i = 0;
    // The current point, kept because a quadratic's conversion needs the point it starts from.
    Point last{0, 0};
    for (Path::Verb v : path.verbs()) {
        switch (v) {
            case Path::Verb::Move:
                last = pts[i++];
                cairo_move_to(cr, last.x, last.y);
                break;
            case Path::Verb::Line:
                last = pts[i++];
                cairo_line_to(cr, last.x, last.y);
                break;
            case Path::Verb::Quad: {
                const Point c = pts[i], e = pts[i + 1];
                i += 2;
                // Each cubic control point lies two thirds of the way from an end to the
                // quadratic's control point. With x values 0, 3 and 6, the new controls are at 2
                // and 4.
                const double x1 = last.x + 2.0 / 3.0 * (c.x - last.x);
                const double y1 = last.y + 2.0 / 3.0 * (c.y - last.y);
                const double x2 = e.x + 2.0 / 3.0 * (c.x - e.x);
                const double y2 = e.y + 2.0 / 3.0 * (c.y - e.y);
                cairo_curve_to(cr, x1, y1, x2, y2, e.x, e.y);
                last = e;
                break;
            }
            case Path::Verb::Cubic: {
                const Point a = pts[i], b = pts[i + 1], e = pts[i + 2];
                i += 3;
                cairo_curve_to(cr, a.x, a.y, b.x, b.y, e.x, e.y);
                last = e;
                break;
            }
            case Path::Verb::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

bool usable(const Paint& paint) { return std::isfinite(paint.alpha); }

void set_paint(cairo_t* cr, const Paint& paint) {
    // An alpha of 1.5 paints as 1 and -0.2 as 0. NaN would silently become 0 here, which is why
    // usable turns it away first.
    const double alpha = std::fmin(std::fmax(paint.alpha, 0.0f), 1.0f);
    cairo_set_source_rgba(cr, paint.color.r / 255.0, paint.color.g / 255.0, paint.color.b / 255.0,
                          alpha);
    cairo_set_operator(cr, cairo_detail::to_cairo(paint.blend));
    cairo_set_antialias(cr, paint.anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

}  // namespace

bool fill_rect(Pixmap& dst, const Rect& rect, const Paint& paint, const Transform& transform) {
    return fill_path(dst, Path::rect(rect), paint, FillRule::Winding, transform);
}

bool fill_path(Pixmap& dst, const Path& path, const Paint& paint, FillRule rule,
               const Transform& transform) {
    // Checked before a context exists, so a refused call leaves the pixmap as it was.
    if (path.empty() || !finite_path(path) || !usable(paint)) return false;
    cairo_detail::Context cr(dst, transform);
    if (!cr) return false;
    set_paint(cr.get(), paint);
    cairo_set_fill_rule(
        cr.get(), rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    add_path(cr.get(), path);
    cairo_fill(cr.get());
    return cr.ok();
}

bool stroke_path(Pixmap& dst, const Path& path, const Paint& paint, const Stroke& stroke,
                 const Transform& transform) {
    if (path.empty() || !finite_path(path) || !usable(paint)) return false;
    // Written as a negated comparison so zero and negative widths are both refused; a miter limit
    // of 0 still passes.
    if (!std::isfinite(stroke.width) || !(stroke.width > 0)) return false;
    if (!std::isfinite(stroke.miter_limit) || stroke.miter_limit < 0) return false;
    cairo_detail::Context cr(dst, transform);
    if (!cr) return false;
    set_paint(cr.get(), paint);
    cairo_set_line_width(cr.get(), stroke.width);
    cairo_set_miter_limit(cr.get(), stroke.miter_limit);
    cairo_set_line_cap(cr.get(), stroke.cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                                 : stroke.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                 : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr.get(), stroke.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                  : stroke.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                   : CAIRO_LINE_JOIN_MITER);
    if (stroke.dash) {
        // Cairo wants doubles and copies the array, so this vector may end before the stroke is
        // drawn.
        std::vector<double> d(stroke.dash->intervals().begin(), stroke.dash->intervals().end());
        cairo_set_dash(cr.get(), d.data(), static_cast<int>(d.size()), stroke.dash->offset());
    }
    add_path(cr.get(), path);
    cairo_stroke(cr.get());
    return cr.ok();
}

}  // namespace qb
