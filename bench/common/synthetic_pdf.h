// The synthetic benchmark PDF: A4 pages of vector art, lines of text and, on every fifth
// page, a photo-like picture.
#pragma once

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

namespace qb_bench {

// Draws a PDF with cairo, sized in points. write_synthetic_pdf opens the surface, makes one
// picture and passes it with a zero-based index to draw_page, which ends each page itself. The
// noise seed is fixed and the rest depends on the index alone, so every run draws the same
// content.
inline constexpr double kA4W = 595.2756, kA4H = 841.8898;

// A photo-like picture: smooth colour fields with some noise, so it does not compress away.
inline cairo_surface_t* make_picture() {
    const int w = 1200, h = 900;
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    // Cairo needs a flush before its pixels are written directly, and cairo_surface_mark_dirty
    // afterwards.
    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    unsigned seed = 12345;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Bits 16 to 19 give noise of 0 to 15; the lowest bits of such a generator repeat
            // after very few steps.
            const int noise = int((seed >> 16) & 15);
            const int r = int(128 + 100 * std::sin(x * 0.01)) + noise;
            const int g = int(128 + 100 * std::cos(y * 0.013)) + noise;
            const int b = int(128 + 90 * std::sin((x + y) * 0.007));
            // RGB24 keeps each pixel in a native 32-bit word, red in bits 16 to 23 and the top
            // byte unused.
            row[x] = std::uint32_t(std::clamp(r, 0, 255) << 16 | std::clamp(g, 0, 255) << 8 |
                                   std::clamp(b, 0, 255));
        }
    }
    cairo_surface_mark_dirty(img);
    return img;
}

inline void draw_page(cairo_t* cr, int page, cairo_surface_t* picture) {
    // Vector art: a gradient band, circles and curves.
    cairo_pattern_t* grad = cairo_pattern_create_linear(0, 0, kA4W, 0);
    cairo_pattern_add_color_stop_rgb(grad, 0, 0.2, 0.4, 0.8);
    cairo_pattern_add_color_stop_rgb(grad, 1, 0.9, 0.5, 0.1);
    cairo_set_source(cr, grad);
    cairo_rectangle(cr, 40, 40, kA4W - 80, 60);
    cairo_fill(cr);
    // The context holds its own reference to the pattern, so this drops only ours.
    cairo_pattern_destroy(grad);
    for (int i = 0; i < 30; ++i) {
        cairo_set_source_rgba(cr, (i % 3) / 2.0, (i % 5) / 4.0, (i % 7) / 6.0, 0.6);
        cairo_arc(cr, 60 + i * 16.5, 140 + 20 * std::sin(i + page), 10 + i % 6, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_set_line_width(cr, 1.5);
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.1);
    for (int i = 0; i < 12; ++i) {
        cairo_move_to(cr, 40, 700 + i * 8);
        cairo_curve_to(cr, 200, 640 + i * 12, 400, 780 - i * 6, kA4W - 40, 700 + i * 8);
        cairo_stroke(cr);
    }
    // Text: a page of lines.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    const bool with_picture = page % 5 == 0;
    // Twelve lines end at y = 200 + 11 * 11.5 = 326.5, above the picture at 360; 42 lines end at
    // 671.5, before the curves' starting points at 700.
    const int lines = with_picture ? 12 : 42;
    for (int l = 0; l < lines; ++l) {
        cairo_move_to(cr, 50, 200 + l * 11.5);
        const std::string text = "Page " + std::to_string(page + 1) + ", line " +
                                 std::to_string(l + 1) +
                                 ": the quick brown fox jumps over the lazy dog 0123456789.";
        cairo_show_text(cr, text.c_str());
    }
    if (with_picture) {
        cairo_save(cr);
        cairo_translate(cr, 60, 360);
        // Shrinks 1200 pixels to 475 points, so the picture is 356.25 points high and ends at y =
        // 716.25, over the topmost curves.
        cairo_scale(cr, 475.0 / 1200.0, 475.0 / 1200.0);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_show_page(cr);
}

// Writes `pages` such pages to `path`.
inline void write_synthetic_pdf(const std::filesystem::path& path, int pages) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kA4W, kA4H);
    cairo_t* cr = cairo_create(surface);
    cairo_surface_t* picture = make_picture();
    for (int i = 0; i < pages; ++i) draw_page(cr, i, picture);
    cairo_surface_destroy(picture);
    cairo_destroy(cr);
    // Finishing writes out the rest of the PDF, so the file is complete before the last reference
    // goes.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

}  // namespace qb_bench
