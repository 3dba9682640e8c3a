#include "render/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qb {
namespace {

const char* const kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

const Font& sans() {
    static const FontRef font = *Font::load(kSans);
    return *font;
}

Pixmap blank(std::uint32_t w, std::uint32_t h, Rgba8 fill = {}) {
    auto p = Pixmap::create(w, h);
    EXPECT_TRUE(p);
    p->fill(fill);
    return std::move(*p);
}

bool same(const Pixmap& a, const Pixmap& b) {
    for (std::uint32_t y = 0; y < a.height(); ++y) {
        for (std::uint32_t x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
        }
    }
    return true;
}

int ink(const Pixmap& p) {
    int n = 0;
    for (std::uint32_t y = 0; y < p.height(); ++y) {
        for (std::uint32_t x = 0; x < p.width(); ++x) n += p.pixel(x, y).a != 0;
    }
    return n;
}

constexpr Rgb kBlack{0, 0, 0};

TEST(Text, WidthIsExactlyHowFarDrawingMovesThePen) {
    Pixmap p = blank(400, 40);
    for (const char* text :
         {"AV", "AVAWAY To.", "Hello, World!", "fi fl  x", "\xC3\x84\xE2\x82\xAC?", " "}) {
        for (float size : {9.5f, 13.0f, 24.7f}) {
            EXPECT_EQ(draw_text(p, sans(), size, text, 0, 30, kBlack, 1),
                      text_width(sans(), size, text))
                << text << " at " << size;
        }
    }
}

TEST(Text, KerningPullsAVTogether) {
    const Font& f = sans();
    const float k = font_scale(f, 40);
    EXPECT_FLOAT_EQ(k, 40.0f / (1854 + 434));
    const float a = text_width(f, 40, "A"), v = text_width(f, 40, "V");
    const float av = text_width(f, 40, "AV");
    EXPECT_LT(av, a + v);
    EXPECT_FLOAT_EQ(av, a + v + f.kerning(f.glyph_index(U'A'), f.glyph_index(U'V')) * k);
    EXPECT_FLOAT_EQ(text_width(f, 40, "AB"), text_width(f, 40, "A") + text_width(f, 40, "B"));
}

TEST(Text, EmptyTextSpacesAndTinySizes) {
    const Font& f = sans();
    Pixmap p = blank(200, 60);
    EXPECT_EQ(text_width(f, 20, ""), 0);
    EXPECT_EQ(draw_text(p, f, 20, "", 7, 30, kBlack, 1), 7);
    draw_text_rotated(p, f, 20, "", 100, 30, 30, kBlack, 1);
    draw_text_rotated(p, f, 20, "", 100, 30, 0, kBlack, 1);
    // A space only moves the pen.
    const float after = draw_text(p, f, 20, " ", 10, 30, kBlack, 1);
    EXPECT_FLOAT_EQ(after, 10 + f.advance(f.glyph_index(U' ')) * font_scale(f, 20));
    // Below one pixel a turned text is not drawn at all.
    draw_text_rotated(p, f, 0.9f, "Hello", 100, 30, 0, kBlack, 1);
    draw_text_rotated(p, f, 0.9f, "Hello", 100, 30, 45, kBlack, 1);
    EXPECT_EQ(ink(p), 0);
    // A missing character still draws the missing-glyph shape.
    draw_text(p, f, 20, "\xF4\x8F\xBF\xBD", 10, 30, kBlack, 1);
    EXPECT_GT(ink(p), 0);
}

TEST(Text, TurnedByLessThanAHundredthOfADegreeIsDrawnUprightAndCentred) {
    const Font& f = sans();
    const float size = 22.4f, cx = 101.3f, cy = 40.6f;
    Pixmap turned = blank(200, 80), upright = blank(200, 80);
    draw_text_rotated(turned, f, size, "Centred", cx, cy, 0.005f, {30, 60, 90}, 0.8f);
    const float k = font_scale(f, size);
    draw_text(upright, f, size, "Centred", cx - text_width(f, size, "Centred") * 0.5f,
              cy + static_cast<float>(f.ascent() + f.descent()) * k * 0.5f, {30, 60, 90}, 0.8f);
    EXPECT_GT(ink(upright), 0);
    EXPECT_TRUE(same(turned, upright));
}

struct InkBox {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9, top_half = 0, bottom_half = 0;
};

InkBox ink_box(const Pixmap& p, double cy) {
    InkBox b;
    for (std::uint32_t y = 0; y < p.height(); ++y) {
        for (std::uint32_t x = 0; x < p.width(); ++x) {
            const int a = p.pixel(x, y).a;
            if (a < 128) continue;
            b.x0 = std::min<double>(b.x0, x);
            b.y0 = std::min<double>(b.y0, y);
            b.x1 = std::max<double>(b.x1, x + 1);
            b.y1 = std::max<double>(b.y1, y + 1);
            (y < cy ? b.top_half : b.bottom_half) += a;
        }
    }
    return b;
}

TEST(Text, TurnedTextIsCentredOnItsPointAndTurnsClockwise) {
    const Font& f = sans();
    // Heavy letters first: after a quarter turn clockwise the start of the text is on top.
    const char* text = "WWW....";
    const float size = 30, cx = 100, cy = 120;
    Pixmap p = blank(200, 240);
    draw_text_rotated(p, f, size, text, cx, cy, 90, kBlack, 1);
    const InkBox b = ink_box(p, cy);
    const double tw = text_width(f, size, text);
    EXPECT_NEAR(b.y1 - b.y0, tw, 6);
    EXPECT_LT(b.x1 - b.x0, size);
    EXPECT_NEAR((b.y0 + b.y1) / 2, cy, 4);
    EXPECT_NEAR((b.x0 + b.x1) / 2, cx, 4);
    EXPECT_GT(b.top_half, 1.5 * b.bottom_half);
}

TEST(Text, GlyphsPartlyOffThePixmapChangeOnlyTheirVisiblePixels) {
    // The same glyph drawn at integer positions wholly inside a large pixmap and hanging over
    // each edge of a small one gives the same pixels where they overlap.
    const Font& f = sans();
    const float size = 48;
    const Rgba8 paper{255, 255, 255, 255};
    Pixmap whole = blank(160, 120, paper);
    draw_text(whole, f, size, "W@", 50, 70, {200, 30, 10}, 0.9f);
    struct Case {
        int dx, dy;  // where the small pixmap's origin lies in the large one
        std::uint32_t w, h;
    };
    for (const Case& c : {Case{60, 20, 60, 80}, Case{20, 50, 100, 30}, Case{45, 30, 40, 40},
                          Case{100, 10, 60, 100}, Case{0, 0, 60, 45}}) {
        Pixmap part = blank(c.w, c.h, paper);
        draw_text(part, f, size, "W@", 50.0f - c.dx, 70.0f - c.dy, {200, 30, 10}, 0.9f);
        int worst = 0;
        for (std::uint32_t y = 0; y < c.h; ++y) {
            for (std::uint32_t x = 0; x < c.w; ++x) {
                const Rgba8 a = part.pixel(x, y), b = whole.pixel(x + c.dx, y + c.dy);
                worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g),
                                  std::abs(a.b - b.b), std::abs(a.a - b.a)});
            }
        }
        EXPECT_LE(worst, 1) << c.dx << "," << c.dy;
    }
    // Left of the pixmap: only what lies on it is drawn, and the rest is untouched.
    Pixmap left = blank(40, 60, paper);
    draw_text(left, f, size, "W", -20, 50, kBlack, 1);
    int changed = 0;
    for (std::uint32_t y = 0; y < 60; ++y) {
        for (std::uint32_t x = 0; x < 40; ++x) changed += left.pixel(x, y) != paper;
    }
    EXPECT_GT(changed, 50);
    EXPECT_EQ(left.pixel(39, 59), paper);
}

TEST(Text, EnormousTextDrawsItsVisiblePartWithoutEnormousBuffers) {
    // One stem of an "I" a hundred thousand pixels high covers the whole small pixmap: only
    // the visible part is rasterised.
    const Font& f = sans();
    const float size = 2e5f;
    const float k = font_scale(f, size);
    const GlyphOutline* o = f.outline(f.glyph_index(U'I'));
    ASSERT_NE(o, nullptr);
    Pixmap p = blank(64, 64, {255, 255, 255, 255});
    const float pen = -20 - o->x_min * k;
    const float baseline = 32 + 0.5f * o->y_max * k;
    draw_text(p, f, size, "I", pen, baseline, {255, 0, 0}, 0.5f);
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            // Half-opaque red over white: R = 255·0.5 + 255·0.5, G = B = trunc(127.5).
            ASSERT_EQ(p.pixel(x, y), (Rgba8{255, 127, 127, 255})) << x << "," << y;
        }
    }
    // On a transparent pixel the same blend leaves the premultiplied colour.
    Pixmap clear = blank(8, 8);
    draw_text(clear, f, size, "I", pen, baseline, {255, 0, 0}, 0.5f);
    EXPECT_EQ(clear.pixel(3, 3), (Rgba8{127, 0, 0, 127}));
    // Far off the pixmap, or of no finite size: nothing, at no cost.
    Pixmap off = blank(8, 8);
    draw_text(off, f, 1e30f, "WWW", 1e6f, -1e6f, kBlack, 1);
    draw_text(off, f, 1e4f, "WWW", 9, 8, kBlack, 1);
    draw_text(off, f, INFINITY, "W", 0, 4, kBlack, 1);
    draw_text(off, f, NAN, "W", 0, 4, kBlack, 1);
    EXPECT_EQ(ink(off), 0);
    // Turned, a huge watermark shows the part that falls on the pixmap.
    Pixmap wm = blank(200, 200);
    draw_text_rotated(wm, f, 3e4f, "TOP SECRET", 100, 100, -45, kBlack, 1);
    EXPECT_GT(ink(wm), 1000);
}

TEST(Text, TurnedTextOverhangingThePixmapMatchesTheSameTextDrawnWhole) {
    const Font& f = sans();
    Pixmap whole = blank(400, 400);
    draw_text_rotated(whole, f, 40, "Watermark text", 200, 200, 30, {10, 100, 200}, 0.35f);
    Pixmap part = blank(150, 150);
    draw_text_rotated(part, f, 40, "Watermark text", 75, 75, 30, {10, 100, 200}, 0.35f);
    int worst = 0;
    for (std::uint32_t y = 0; y < 150; ++y) {
        for (std::uint32_t x = 0; x < 150; ++x) {
            const Rgba8 a = part.pixel(x, y), b = whole.pixel(x + 125, y + 125);
            worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.a - b.a)});
        }
    }
    EXPECT_LE(worst, 2);
    EXPECT_GT(ink(part), 500);
}

// FreeType's own anti-aliased rendering of the same unhinted outline, scaled and placed
// exactly as draw_text places it (pen x and baseline y in pixels of a w × h pixmap). FreeType
// cuts curves into fairly coarse pieces, up to a fifth of a pixel off on round glyphs at
// large sizes; it renders at `over` times the resolution and the results are averaged, which
// leaves its own error well below what is compared.
std::vector<int> freetype_coverage(char32_t c, float size, double pen, double baseline, int w,
                                   int h, int over) {
    FT_Library lib;
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    EXPECT_EQ(FT_New_Face(lib, kSans, 0, &face), 0);
    EXPECT_EQ(FT_Load_Char(face, c, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
    FT_Outline outline;
    FT_Outline_New(lib, face->glyph->outline.n_points, face->glyph->outline.n_contours, &outline);
    FT_Outline_Copy(&face->glyph->outline, &outline);
    const double k = over * size / static_cast<double>(face->ascender - face->descender);
    const FT_Fixed m = static_cast<FT_Fixed>(std::lround(k * 64 * 65536));
    FT_Matrix matrix{m, 0, 0, m};
    FT_Outline_Transform(&outline, &matrix);
    // FreeType's y grows upward from the bitmap's bottom row.
    FT_Outline_Translate(&outline, std::lround(over * pen * 64),
                         std::lround(over * (h - baseline) * 64));
    const int bw = w * over, bh = h * over;
    std::vector<std::uint8_t> fine(static_cast<std::size_t>(bw) * bh, 0);
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(bh);
    bitmap.width = static_cast<unsigned>(bw);
    bitmap.pitch = bw;
    bitmap.buffer = fine.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    EXPECT_EQ(FT_Outline_Get_Bitmap(lib, &outline, &bitmap), 0);
    FT_Outline_Done(lib, &outline);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    std::vector<int> out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int j = 0; j < over; ++j) {
                for (int i = 0; i < over; ++i) sum += fine[(y * over + j) * bw + x * over + i];
            }
            out[y * w + x] = (sum + over * over / 2) / (over * over);
        }
    }
    return out;
}

TEST(Text, CoverageAgreesWithFreeTypesOwnRendering) {
    const int w = 90, h = 90;
    // Sub-pixel positions that are exact in FreeType's 1/64 pixel units.
    const float pen = 10 + 21 / 64.0f, baseline = 60 + 13 / 64.0f;
    for (char32_t c : {U'g', U'@', U'S', U'W', U'%', U'e'}) {
        for (float size : {13.0f, 57.5f}) {
            Pixmap p = blank(w, h);
            std::string text;
            text.push_back(static_cast<char>(c));
            draw_text(p, sans(), size, text, pen, baseline, {255, 255, 255}, 1);
            const auto ft = freetype_coverage(c, size, pen, baseline, w, h, 4);
            int worst = 0;
            double total = 0, ours = 0, theirs = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const int a = p.pixel(x, y).a, b = ft[y * w + x];
                    worst = std::max(worst, std::abs(a - b));
                    total += std::abs(a - b);
                    ours += a;
                    theirs += b;
                }
            }
            EXPECT_GT(theirs, 255 * 10);
            EXPECT_LE(worst, 10) << static_cast<char>(c) << " at " << size;
            EXPECT_LE(total / (w * h), 0.3) << static_cast<char>(c) << " at " << size;
            EXPECT_NEAR(ours, theirs, 0.01 * theirs) << static_cast<char>(c) << " at " << size;
        }
    }
}

}  // namespace
}  // namespace qb
