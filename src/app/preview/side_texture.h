// The preview's side textures: a sheet side drawn at a pixel width, uploaded once per side,
// width and edit, and then drawn from the cache.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/app.h"
#include "app/texture_cache.h"
#include "render/sheet_renderer.h"

namespace qb {

// Draws side `side_index` of the state at `scale` pixels per point; none on failure.
using SideRasteriser =
    std::function<std::optional<SideImage>(const App&, std::size_t side_index, float scale)>;

// The texture of side `side_index` at `width` pixels, made when the cache has none for this
// generation. None for an index beyond the sides, a side that cannot be drawn, or without an
// uploader. Neither side of the texture exceeds min(6000, the driver's largest size): a
// larger request is drawn smaller and stretched by the painter.
std::optional<CachedTexture> side_texture(App& app, std::size_t side_index, std::uint32_t width);
std::optional<CachedTexture> side_texture(App& app, std::size_t side_index, std::uint32_t width,
                                          const SideRasteriser& rasterise);

// The sheet rasteriser over the application state.
std::optional<SideImage> rasterise_side(const App& app, std::size_t side_index, float scale);

}  // namespace qb
