// One sheet side rasterised for export, and its conversion to the opaque RGB pixels that the
// PDF file and the sheet pictures hold.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qb {

class Pixmap;

// The side's pixels come in one of two forms: RGBA bytes, or the rasteriser's own pixmap,
// shared rather than copied. Both give the same results everywhere.
struct RenderedSheet {
    std::vector<std::uint8_t> pixels;  // premultiplied RGBA, rows from the top
    // When set, this holds the side's pixels and `pixels` is not read.
    std::shared_ptr<const Pixmap> pixmap;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float width_pt = 0;  // size of the side in points
    float height_pt = 0;
};

// The sheet composited over white, three bytes a pixel: min(255, c + 255 - alpha) for each
// premultiplied colour value c.
std::vector<std::uint8_t> sheet_to_rgb(const RenderedSheet& sheet);
// The same, reusing the sheet's own buffer so that no second picture is held; a pixmap is
// let go of.
std::vector<std::uint8_t> sheet_to_rgb(RenderedSheet&& sheet);

// Whether the sheet holds exactly width x height pixels: `pixels` that many RGBA pixels, or a
// pixmap of that size.
bool has_whole_picture(const RenderedSheet& sheet);

// Whether every pixel has full alpha.
bool is_opaque(const RenderedSheet& sheet);

}  // namespace qb
