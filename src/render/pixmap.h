// Premultiplied RGBA8 pixmaps over Cairo image surfaces: creation with a size limit of our
// own, the one pixel accessor that hides Cairo's byte order, filling, and drawing one pixmap
// into another through a transform with an opacity, a blend mode and a filter.
#pragma once

#include <cstdint>
#include <cstring>
#include <expected>
#include <memory>
#include <string>

#include "model/note.h"
#include "render/geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace qb {

// One pixel, premultiplied: r, g and b are at most a.
struct Rgba8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend bool operator==(const Rgba8&, const Rgba8&) = default;

    // The colour at `alpha`, premultiplied with rounding.
    static Rgba8 premultiplied(Rgb color, std::uint8_t alpha);
    static Rgba8 opaque(Rgb color) { return {color.r, color.g, color.b, 255}; }
};

class Pixmap {
  public:
    // Larger pixmaps are refused rather than risking the machine's memory: 2^28 pixels
    // (1 GiB) in all, and at most 32767 pixels a side, which is Cairo's own limit.
    static constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;
    static constexpr std::uint32_t kMaxSide = 32767;

    // A transparent pixmap; an error text for a zero or too large size or when memory runs out.
    static std::expected<Pixmap, std::string> create(std::uint32_t width, std::uint32_t height);

    Pixmap(Pixmap&& other) noexcept;
    Pixmap& operator=(Pixmap&& other) noexcept;
    Pixmap(const Pixmap&) = delete;
    Pixmap& operator=(const Pixmap&) = delete;
    ~Pixmap();

    // A pixmap over pixels held elsewhere (Cairo's ARGB32 layout, `stride` bytes a row), read
    // in place and kept alive by `owner` for as long as the pixmap lives. Only ever drawn
    // from: hand it out as a const Pixmap.
    static std::expected<Pixmap, std::string> wrap(const std::uint8_t* pixels, std::uint32_t width,
                                                   std::uint32_t height, std::uint32_t stride,
                                                   std::shared_ptr<const void> owner);

    std::expected<Pixmap, std::string> clone() const;

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

    // The accessor for every pixel loop: x < width(), y < height().
    Rgba8 pixel(std::uint32_t x, std::uint32_t y) const {
        std::uint32_t v;
        std::memcpy(&v, data_ + static_cast<std::size_t>(y) * stride_ + std::size_t{x} * 4, 4);
        // Cairo keeps a native-endian 0xAARRGGBB word per pixel.
        return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 24)};
    }
    void set_pixel(std::uint32_t x, std::uint32_t y, Rgba8 p) {
        const std::uint32_t v = (std::uint32_t{p.a} << 24) | (std::uint32_t{p.r} << 16) |
                                (std::uint32_t{p.g} << 8) | std::uint32_t{p.b};
        std::memcpy(data_ + static_cast<std::size_t>(y) * stride_ + std::size_t{x} * 4, &v, 4);
    }

    // Every pixel becomes `p`.
    void fill(Rgba8 p);

    // The surface, for drawing code of this module. Cairo learns of pixels written through
    // the accessor only when this module next draws: other users of the surface call
    // cairo_surface_mark_dirty first.
    cairo_surface_t* surface() const { return surface_; }
    // Raw rows for handing to encoders: Cairo's ARGB32 layout, `stride()` bytes a row.
    const std::uint8_t* data() const { return data_; }
    // The same rows for writing, by drawing code of this module.
    std::uint8_t* mutable_data() { return data_; }
    std::uint32_t stride() const { return stride_; }

  private:
    Pixmap(cairo_surface_t* s, std::uint32_t w, std::uint32_t h);
    cairo_surface_t* surface_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t stride_ = 0;
};

enum class BlendMode : std::uint8_t { SourceOver, Source, Multiply };

enum class FilterQuality : std::uint8_t { Nearest, Bilinear, Bicubic };

struct PixmapPaint {
    float opacity = 1;
    BlendMode blend = BlendMode::SourceOver;
    FilterQuality quality = FilterQuality::Nearest;
};

// Draws `src` with its top-left corner at the origin, mapped into `dst` by `transform`.
// False, and nothing drawn, when the transform cannot be inverted or drawing fails.
// `src` is only read, so one pixmap can be drawn from several threads at once.
bool draw_pixmap(Pixmap& dst, const Pixmap& src, const PixmapPaint& paint,
                 const Transform& transform);

}  // namespace qb
