/*
 * Supplies the texture of a sheet side at a pixel width, from the cache when it holds one for the
 * current generation, else by drawing the side, uploading the picture and storing it. The
 * rasteriser is a parameter, and the short overload passes the real one. A failure at any step
 * returns nothing and stores nothing, so the next request tries again.
 */
#include "app/preview/side_texture.h"

#include <algorithm>
#include <string>

#include "app/preview/preview_geometry.h"

namespace qb {

std::optional<CachedTexture> side_texture(App& app, std::size_t side_index, std::uint32_t width) {
    return side_texture(app, side_index, width, rasterise_side);
}

std::optional<CachedTexture> side_texture(App& app, std::size_t side_index, std::uint32_t width,
                                          const SideRasteriser& rasterise) {
    // Comes first so that the lookup, the index check and the drawing all work on the rebuilt
    // layout.
    layout_rebuild(app);
    const TextureKey key{side_index, width};
    if (auto hit = app.textures.find(key, app.generation)) return hit;
    if (side_index >= app.sides.size() || !app.textures.uploader) return std::nullopt;

    const SheetSide& side = app.sides[side_index];
    // A driver maximum of 4096 gives 4096, one of 16384 gives 6000.
    const std::uint32_t limit = std::min(kMaxTextureSize, app.textures.uploader->max_size());
    const float scale = texture_scale(width, side.width, side.height, limit);
    std::optional<SideImage> raster = rasterise(app, side_index, scale);
    if (!raster) return std::nullopt;

    const std::string name = "sheet-" + std::to_string(side_index) + "-" + std::to_string(width);
    std::unique_ptr<GuiTexture> texture =
        app.textures.uploader->upload(name, raster->pixmap.width(), raster->pixmap.height(),
                                      raster->pixmap.data(), raster->pixmap.stride());
    if (!texture) return std::nullopt;
    const std::uint64_t id = texture->id();
    // Storing may evict, but spares this entry, which has the current generation and was used in
    // this frame. The placements are copied here because the result still needs them.
    app.textures.store(key, app.generation, std::move(texture), raster->placed);
    return CachedTexture{id, std::move(raster->placed)};
}

namespace {

// The preview draws on the UI thread only. Enough for the pages of a few sides at the usual
// sizes; a note drag on a side finds its pages here.
PageContentCache& preview_contents() {
    static PageContentCache cache(std::uint64_t{48} << 20);
    return cache;
}

}  // namespace

std::optional<SideImage> rasterise_side(const App& app, std::size_t side_index, float scale) {
    if (side_index >= app.sides.size()) return std::nullopt;
    RenderContext context = make_render_context(app, app.letterheads, app.fonts);
    // The cache is a function-local static, so the pointer stays valid after this call and later
    // drawings reuse its contents.
    context.content_cache = &preview_contents();
    return render_sheet(app.job_list, app.sides[side_index], side_index, scale, context);
}

}  // namespace qb
