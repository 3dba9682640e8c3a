// Bicubic drawing for the transforms that only scale and move, without Cairo's
// per-pixel two-dimensional convolution: the picture is resampled in two one-dimensional
// passes with weights worked out once per row and column, then placed at a whole-pixel
// offset. The kernel, its widening when shrinking and the sampling positions are Cairo's
// own for its best filter, so the two ways give the same picture within rounding.
#pragma once

#include <optional>

#include "render/geometry.h"
#include "render/pixmap.h"

namespace qb::detail {

// True when the fast path can draw `src` through `transform` with `paint`: positive scales
// without turning or mirroring, a SourceOver or Multiply blend (both act linearly on the
// source, so the edge coverage can be folded into the picture), and not an exact 1:1
// whole-pixel copy (which Cairo itself does without filtering).
bool scaled_bicubic_applies(const PixmapPaint& paint, const Transform& transform);

// Draws as draw_pixmap would with Cairo's bicubic filter; none when the fast path could not
// run (out of memory), so that the caller falls back to Cairo.
std::optional<bool> draw_scaled_bicubic(Pixmap& dst, const Pixmap& src, const PixmapPaint& paint,
                                        const Transform& transform);

// Whether the fast path uses eight-float registers where the processor has them (the
// default); off, it keeps to four-float ones. The pixels are the same either way.
void set_wide_vectors(bool on);

// Cairo's own drawing, for the fast path's placement and for everything else.
bool draw_pixmap_cairo(Pixmap& dst, const Pixmap& src, const PixmapPaint& paint,
                       const Transform& transform);

}  // namespace qb::detail
