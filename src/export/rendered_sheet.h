// One sheet side rasterised for export, and its conversion to the opaque RGB pixels that the
// PDF file and the sheet pictures hold.
#pragma once

#include <cstdint>
#include <vector>

namespace qb {

struct RenderedSheet {
    std::vector<std::uint8_t> pixels;  // premultiplied RGBA, rows from the top
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float width_pt = 0;  // size of the side in points
    float height_pt = 0;
};

// The sheet composited over white, three bytes a pixel: min(255, c + 255 - alpha) for each
// premultiplied colour value c.
std::vector<std::uint8_t> sheet_to_rgb(const RenderedSheet& sheet);
// The same, reusing the sheet's own buffer so that no second picture is held.
std::vector<std::uint8_t> sheet_to_rgb(RenderedSheet&& sheet);

// Whether `pixels` holds exactly width x height RGBA pixels.
bool has_whole_picture(const RenderedSheet& sheet);

}  // namespace qb
