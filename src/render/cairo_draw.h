// Shared by the drawing code of this folder: one cairo_t per drawing operation, so that an
// error in one operation never spoils the next, and our transforms as Cairo matrices.
#pragma once

#include <cairo.h>

#include "render/geometry.h"
#include "render/pixmap.h"

namespace qb::cairo_detail {

inline cairo_matrix_t to_cairo(const Transform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.c, t.b, t.d, t.e, t.f);
    return m;
}

inline cairo_operator_t to_cairo(BlendMode mode) {
    switch (mode) {
        case BlendMode::Source:
            return CAIRO_OPERATOR_SOURCE;
        case BlendMode::Multiply:
            return CAIRO_OPERATOR_MULTIPLY;
        case BlendMode::SourceOver:
            break;
    }
    return CAIRO_OPERATOR_OVER;
}

// A drawing context on `dst` whose matrix is `transform`; empty when either is unusable.
class Context {
  public:
    Context(Pixmap& dst, const Transform& transform) : dst_(dst) {
        if (!transform.invertible()) return;
        cairo_matrix_t m = to_cairo(transform);
        cairo_matrix_t inv = m;
        if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) return;
        // Our own pixel writes went straight to memory: tell Cairo before it draws.
        cairo_surface_mark_dirty(dst.surface());
        cr_ = cairo_create(dst.surface());
        if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
            cairo_destroy(cr_);
            cr_ = nullptr;
            return;
        }
        cairo_set_matrix(cr_, &m);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context() {
        if (cr_) cairo_destroy(cr_);
        cairo_surface_flush(dst_.surface());
    }

    explicit operator bool() const { return cr_ != nullptr; }
    cairo_t* get() const { return cr_; }
    // True when every call since the start succeeded.
    bool ok() const { return cr_ && cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

  private:
    Pixmap& dst_;
    cairo_t* cr_ = nullptr;
};

}  // namespace qb::cairo_detail
