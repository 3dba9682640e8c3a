/*
 * Makes, copies and fills pixel buffers backed by Cairo surfaces, and composites one onto another.
 * Both factories end in the private constructor, which takes over the one surface reference; the
 * destructor or a move assignment drops it, and the surface's user data then frees mapped pages or
 * lets go of a borrowed buffer's owner. Drawing tries the scaled bicubic path first when it
 * applies and otherwise goes through Cairo, which the bicubic path also uses to lay down an
 * intermediate picture. A moved-from pixmap has width 0, which filling and drawing test before
 * touching any pixels.
 */
#include "render/pixmap.h"

#include <cairo.h>
#include <fmt/format.h>

#include <cmath>
#include <new>
#include <utility>

#include "platform/memory.h"
#include "render/cairo_draw.h"
#include "render/scaled_bicubic.h"

namespace qb {

Rgba8 Rgba8::premultiplied(Rgb color, std::uint8_t alpha) {
    auto mul = [alpha](std::uint8_t c) {
        // Adding 127 before dividing rounds to nearest: 201 at alpha 128 gives (25728 + 127) / 255
        // = 101. A channel of 255 gives exactly alpha, so no channel can exceed it.
        return static_cast<std::uint8_t>((unsigned{c} * alpha + 127) / 255);
    };
    return {mul(color.r), mul(color.g), mul(color.b), alpha};
}

namespace {

// Pixmaps from this size on have pages of their own, given back when the surface goes.
constexpr std::size_t kMappedBytes = std::size_t{1} << 20;

// What the surface's destroy callback needs to return the pages: their start and the same byte
// count they were mapped with.
struct Mapping {
    void* pages;
    std::size_t bytes;
};
// Cairo identifies user data by the key's address, so the contents don't matter but the object
// must outlive every surface using it.
const cairo_user_data_key_t kMappingKey{};

void unmap(void* data) {
    auto* m = static_cast<Mapping*>(data);
    release_pages(m->pages, m->bytes);
    delete m;
}

// A transparent surface on pages of its own; null when it is small or cannot be made so.
cairo_surface_t* mapped_surface(std::uint32_t width, std::uint32_t height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(width));
    // Cairo reports a width it cannot lay out as a stride of -1, which must be caught before the
    // cast to an unsigned size.
    if (stride <= 0) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(stride) * height;
    // A 512 x 512 surface takes 512 * 4 * 512 = 1048576 bytes, exactly the threshold, and is
    // mapped; one row fewer leaves it to Cairo's own allocation.
    if (bytes < kMappedBytes) return nullptr;
#if defined(__SANITIZE_ADDRESS__)
    return nullptr;  // the heap's memory, which the address checker watches
#endif
    // Nothing here clears the pages, so the transparent start depends on map_pages handing out
    // zeroed memory.
    void* pages = map_pages(bytes);
    if (!pages) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(pages), CAIRO_FORMAT_ARGB32, static_cast<int>(width),
        static_cast<int>(height), stride);
    Mapping* m = nullptr;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        m = new (std::nothrow) Mapping{pages, bytes};
        // Once this succeeds the surface owns both the record and the pages, and unmap frees them
        // when its last reference goes.
        if (m && cairo_surface_set_user_data(s, &kMappingKey, m, unmap) == CAIRO_STATUS_SUCCESS) {
            return s;
        }
    }
    // Here the callback was never attached, so everything is released by hand, the surface first
    // because it still points into the pages.
    cairo_surface_destroy(s);
    delete m;
    release_pages(pages, bytes);
    return nullptr;
}

}  // namespace

std::expected<Pixmap, std::string> Pixmap::create(std::uint32_t width, std::uint32_t height) {
    const auto fail = [&](std::string_view why) {
        return std::unexpected(
            fmt::format("cannot create a {} x {} pixmap: {}", width, height, why));
    };
    if (width == 0 || height == 0) return fail("the size is zero");
    // The product is taken in 64 bits so that it cannot wrap. With a side of 32767, a height of
    // 8192 passes (268427264 pixels) and 8193 does not.
    if (width > kMaxSide || height > kMaxSide ||
        std::uint64_t{width} * std::uint64_t{height} > kMaxPixels) {
        return fail("the size is too large");
    }
    // Null is not an error here: small sizes and failed mappings both fall back to memory that
    // Cairo allocates.
    cairo_surface_t* s = mapped_surface(width, height);
    if (!s) {
        s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                       static_cast<int>(height));
    }
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        std::string why = cairo_status_to_string(cairo_surface_status(s));
        cairo_surface_destroy(s);
        return fail(why);
    }
    return Pixmap(s, width, height);
}

std::expected<Pixmap, std::string> Pixmap::wrap(const std::uint8_t* pixels, std::uint32_t width,
                                                std::uint32_t height, std::uint32_t stride,
                                                std::shared_ptr<const void> owner) {
    const auto fail = [&](std::string_view why) {
        return std::unexpected(
            fmt::format("cannot read a {} x {} picture in place: {}", width, height, why));
    };
    if (width == 0 || height == 0 || !pixels) return fail("the size is zero");
    if (width > kMaxSide || height > kMaxSide ||
        std::uint64_t{width} * std::uint64_t{height} > kMaxPixels) {
        return fail("the size is too large");
    }
    // The stride must match exactly, not merely be large enough; clone() relies on this when it
    // copies all rows in one block into a surface with Cairo's own stride.
    if (static_cast<int>(stride) !=
        cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(width))) {
        return fail("the rows are not laid out as the drawing layer reads them");
    }
    // Cairo asks for writable pixels, but this surface is only ever read.
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, static_cast<int>(width),
        static_cast<int>(height), static_cast<int>(stride));
    // The surface can carry only a raw pointer, so the shared ownership is parked in a heap object
    // that the callback below deletes.
    auto* keep = new (std::nothrow) std::shared_ptr<const void>(std::move(owner));
    static const cairo_user_data_key_t kOwnerKey{};
    // The order of the tests matters: the owner is attached only to a valid surface and only if
    // its holder was allocated. On any failure it is still unattached, so it is deleted by hand
    // below.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || !keep ||
        cairo_surface_set_user_data(s, &kOwnerKey, keep, [](void* p) {
            delete static_cast<std::shared_ptr<const void>*>(p);
        }) != CAIRO_STATUS_SUCCESS) {
        std::string why = cairo_status_to_string(cairo_surface_status(s));
        cairo_surface_destroy(s);
        delete keep;
        return fail(why);
    }
    return Pixmap(s, width, height);
}

Pixmap::Pixmap(cairo_surface_t* s, std::uint32_t w, std::uint32_t h)
    : surface_(s),
      data_(cairo_image_surface_get_data(s)),
      width_(w),
      height_(h),
      stride_(static_cast<std::uint32_t>(cairo_image_surface_get_stride(s))) {}

Pixmap::Pixmap(Pixmap&& o) noexcept
    : surface_(std::exchange(o.surface_, nullptr)),
      data_(std::exchange(o.data_, nullptr)),
      width_(std::exchange(o.width_, 0)),
      height_(std::exchange(o.height_, 0)),
      stride_(std::exchange(o.stride_, 0)) {}

Pixmap& Pixmap::operator=(Pixmap&& o) noexcept {
    // Without this test, self-assignment would destroy the surface and then keep using it.
    if (this != &o) {
        if (surface_) cairo_surface_destroy(surface_);
        surface_ = std::exchange(o.surface_, nullptr);
        data_ = std::exchange(o.data_, nullptr);
        width_ = std::exchange(o.width_, 0);
        height_ = std::exchange(o.height_, 0);
        stride_ = std::exchange(o.stride_, 0);
    }
    return *this;
}

Pixmap::~Pixmap() {
    if (surface_) cairo_surface_destroy(surface_);
}

// The copy has memory of its own, so cloning a wrapped pixmap gives one that can be written to and
// no longer needs the owner. An empty pixmap yields create()'s zero-size error.
std::expected<Pixmap, std::string> Pixmap::clone() const {
    auto copy = create(width_, height_);
    if (!copy) return copy;
    // Same size and format, so the same row layout.
    std::memcpy(copy->data_, data_, std::size_t{height_} * stride_);
    return copy;
}

void Pixmap::fill(Rgba8 p) {
    if (width_ == 0) return;
    // One row set pixel by pixel, then copied to the others.
    for (std::uint32_t x = 0; x < width_; ++x) set_pixel(x, 0, p);
    const std::size_t row = std::size_t{width_} * 4;
    for (std::uint32_t y = 1; y < height_; ++y) {
        std::memcpy(data_ + std::size_t{y} * stride_, data_, row);
    }
}

namespace {

cairo_filter_t to_cairo(FilterQuality q) {
    switch (q) {
        case FilterQuality::Bilinear:
            // The same as bilinear at 1:1 and under rotation; better when shrinking.
            return CAIRO_FILTER_GOOD;
        case FilterQuality::Bicubic:
            return CAIRO_FILTER_BEST;
        case FilterQuality::Nearest:
            break;
    }
    return CAIRO_FILTER_NEAREST;
}

}  // namespace

bool draw_pixmap(Pixmap& dst, const Pixmap& src, const PixmapPaint& paint,
                 const Transform& transform) {
    if (src.width() == 0 || dst.width() == 0) return false;
    if (paint.quality == FilterQuality::Bicubic && std::isfinite(paint.opacity) &&
        paint.opacity > 0 && detail::scaled_bicubic_applies(paint, transform)) {
        // An empty result means the bicubic path ran out of memory, and Cairo draws instead; a
        // held value, true or false, is final.
        if (const auto done = detail::draw_scaled_bicubic(dst, src, paint, transform)) return *done;
    }
    return detail::draw_pixmap_cairo(dst, src, paint, transform);
}

bool detail::draw_pixmap_cairo(Pixmap& dst, const Pixmap& src, const PixmapPaint& paint,
                               const Transform& transform) {
    if (src.width() == 0 || dst.width() == 0) return false;
    // Tested before clamping because fmax drops a NaN: it would become 0 and pass for a successful
    // invisible drawing.
    if (!std::isfinite(paint.opacity)) return false;
    const double opacity = std::fmin(std::fmax(paint.opacity, 0.0f), 1.0f);
    if (opacity <= 0) return true;
    cairo_detail::Context cr(dst, transform);
    if (!cr) return false;
    // A surface of this call's own over the source's memory: Cairo state attached to the
    // source's surface is never touched, so sharing a source between threads is safe.
    cairo_surface_t* view = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(src.data()), CAIRO_FORMAT_ARGB32, static_cast<int>(src.width()),
        static_cast<int>(src.height()), static_cast<int>(src.stride()));
    if (cairo_surface_status(view) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(view);
        return false;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(view);
    // The pattern holds its own reference to the view, so ours can go now; the same holds below
    // for the pattern once it is the context's source.
    cairo_surface_destroy(view);
    cairo_pattern_set_filter(pattern, to_cairo(paint.quality));
    // Edge pixels are repeated outward and the picture is cut by its own rectangle, so its
    // border is the anti-aliased edge of that rectangle, not a fade into transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr.get(), pattern);
    cairo_pattern_destroy(pattern);
    cairo_set_operator(cr.get(), cairo_detail::to_cairo(paint.blend));
    cairo_rectangle(cr.get(), 0, 0, src.width(), src.height());
    // With the edges padded outward, the paint would otherwise cover the whole destination; the
    // clip confines it to the picture.
    cairo_clip(cr.get());
    if (opacity >= 1) {
        cairo_paint(cr.get());
    } else {
        cairo_paint_with_alpha(cr.get(), opacity);
    }
    return cr.ok();
}

}  // namespace qb
