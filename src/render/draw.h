// Vector drawing into pixmaps: paths of lines and curves, solid paints, fills and strokes
// with width, miter limit, caps, joins and dashes, all through an affine transform.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/note.h"
#include "render/geometry.h"
#include "render/pixmap.h"

namespace qb {

class Path {
  public:
    enum class Verb : std::uint8_t { Move, Line, Quad, Cubic, Close };

    static Path rect(const Rect& r);
    // The ellipse inscribed in `r`.
    static Path oval(const Rect& r);

    Path& move_to(float x, float y);
    Path& line_to(float x, float y);
    Path& quad_to(float x1, float y1, float x, float y);
    Path& cubic_to(float x1, float y1, float x2, float y2, float x, float y);
    Path& close();

    bool empty() const { return verbs_.empty(); }
    const std::vector<Verb>& verbs() const { return verbs_; }
    const std::vector<Point>& points() const { return points_; }

  private:
    std::vector<Verb> verbs_;
    std::vector<Point> points_;
};

struct Paint {
    Rgb color;
    float alpha = 1;  // 0 to 1
    BlendMode blend = BlendMode::SourceOver;
    bool anti_alias = true;
};

enum class FillRule : std::uint8_t { Winding, EvenOdd };
enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };

// On and off lengths in the path's units, starting `offset` into the pattern.
class StrokeDash {
  public:
    // None unless there is an even, non-zero number of finite, non-negative lengths with a
    // positive sum and the offset is finite.
    static std::optional<StrokeDash> create(std::vector<float> intervals, float offset = 0);
    const std::vector<float>& intervals() const { return intervals_; }
    float offset() const { return offset_; }

  private:
    StrokeDash(std::vector<float> i, float o) : intervals_(std::move(i)), offset_(o) {}
    std::vector<float> intervals_;
    float offset_ = 0;
};

struct Stroke {
    float width = 1;
    float miter_limit = 4;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    std::optional<StrokeDash> dash;
};

// Each returns false, drawing nothing, for an unusable transform, paint or stroke.
bool fill_rect(Pixmap& dst, const Rect& rect, const Paint& paint, const Transform& transform);
bool fill_path(Pixmap& dst, const Path& path, const Paint& paint, FillRule rule,
               const Transform& transform);
bool stroke_path(Pixmap& dst, const Path& path, const Paint& paint, const Stroke& stroke,
                 const Transform& transform);

}  // namespace qb
