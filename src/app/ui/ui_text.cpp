// The interface font and text drawing. Sections, in order:
//   glyph ranges, fonts   the characters loaded from the face; the faces loaded into the
//                         current toolkit context, by size
//   UTF-8                 reading one character of a text
//   Pen, draw_*           the vector symbols: a pen over the symbol's box and one drawing
//                         function per symbol
//   load_ui_fonts,        the interface face at its sizes, and the face for a size
//   ui_font_for_size
//   is_vector_symbol,     which symbols are shapes, and drawing one
//   draw_vector_symbol
//   split_text_runs       a line cut into font text and symbols
//   text_size, draw_text  measuring and drawing aligned lines of mixed runs
#include "app/ui/ui_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>

#include "base/utf8.h"

namespace qb {
namespace {

// Latin, Greek and Cyrillic for names and texts, plus the punctuation, arrows, mathematical
// signs, shapes, symbols and dingbats that labels and the toolbar use.
const ImWchar kGlyphRanges[] = {
    0x0020, 0x024F,  // Basic Latin, Latin-1, Latin Extended-A and -B
    0x0370, 0x03FF,  // Greek
    0x0400, 0x04FF,  // Cyrillic
    0x2000, 0x206F,  // General Punctuation (… – — “ ”)
    0x20A0, 0x20CF,  // Currency symbols
    0x2100, 0x214F,  // Letterlike symbols
    0x2190, 0x21FF,  // Arrows
    0x2200, 0x22FF,  // Mathematical operators (− ≤ ≥ ≠)
    0x2300, 0x23FF,  // Miscellaneous technical
    0x25A0, 0x25FF,  // Geometric shapes (▦ ▶ ◀)
    0x2600, 0x26FF,  // Miscellaneous symbols (⚙ ⚠)
    0x2700, 0x27BF,  // Dingbats (✔ ✖)
    0x27F0, 0x27FF,  // Supplemental arrows-A (⟳)
    0x2B00, 0x2BFF,  // Miscellaneous symbols and arrows (⬆)
    0xFFFD, 0xFFFD,  // replacement character
    0,
};

// Sizes baked into the atlas; other sizes are drawn scaled from the nearest larger one.
constexpr std::array<float, 4> kBakedSizes = {11.0f, kUiFontSize, 21.0f, 28.0f};

struct LoadedFonts {
    ImGuiContext* context = nullptr;
    std::vector<std::pair<float, ImFont*>> by_size;  // ascending sizes
};
LoadedFonts g_fonts;

constexpr float kPi = 3.14159265f;

// Symbols are drawn in a square a little smaller than the font size and advance like a wide
// glyph.
constexpr float kSymbolAdvance = 0.95f;
constexpr float kSymbolBox = 0.78f;

struct Pen {
    ImDrawList* list;
    ImVec2 c;
    float h;  // half the symbol box
    float w;  // stroke width
    ImU32 col;

    ImVec2 p(float x, float y) const { return ImVec2(c.x + x * h, c.y + y * h); }
    void line(float x0, float y0, float x1, float y1, float width_factor = 1.0f) const {
        list->AddLine(p(x0, y0), p(x1, y1), col, w * width_factor);
    }
    void rect(float x0, float y0, float x1, float y1) const {
        list->AddRect(p(x0, y0), p(x1, y1), col, 0.0f, 0, w);
    }
    void fill_rect(float x0, float y0, float x1, float y1, float rounding = 0.0f) const {
        list->AddRectFilled(p(x0, y0), p(x1, y1), col, rounding * h);
    }
    void tri(float x0, float y0, float x1, float y1, float x2, float y2) const {
        list->AddTriangleFilled(p(x0, y0), p(x1, y1), p(x2, y2), col);
    }
    // An open or closed polyline through (x, y) pairs.
    template <std::size_t N>
    void poly(const float (&xy)[N], bool closed) const {
        static_assert(N % 2 == 0);
        for (std::size_t i = 0; i < N; i += 2) list->PathLineTo(p(xy[i], xy[i + 1]));
        list->PathStroke(col, closed ? ImDrawFlags_Closed : 0, w);
    }
    // A line with round ends, `r` its half width in box units.
    void capsule(float x0, float y0, float x1, float y1, float r) const {
        list->AddLine(p(x0, y0), p(x1, y1), col, 2.0f * r * h);
        list->AddCircleFilled(p(x0, y0), r * h, col, 12);
        list->AddCircleFilled(p(x1, y1), r * h, col, 12);
    }
};

void draw_page(const Pen& pen, bool with_lines) {
    pen.poly({-0.62f, -0.9f, 0.17f, -0.9f, 0.62f, -0.45f, 0.62f, 0.9f, -0.62f, 0.9f}, true);
    pen.poly({0.17f, -0.9f, 0.17f, -0.45f, 0.62f, -0.45f}, false);
    if (with_lines) {
        for (float y : {-0.2f, 0.1f, 0.4f, 0.68f}) pen.line(-0.36f, y, 0.36f, y, 0.8f);
    }
}

void draw_magnifier(const Pen& pen, float mirror) {
    pen.list->AddCircle(pen.p(-0.22f * mirror, -0.22f), 0.5f * pen.h, pen.col, 24, 1.5f * pen.w);
    pen.capsule(0.15f * mirror, 0.15f, 0.78f * mirror, 0.78f, 0.13f);
}

void draw_turn_arrow(const Pen& pen, float mirror) {
    // A hook: from the arrow head across the top, round the far side and back along the bottom.
    const float cx = 0.12f * mirror, cy = 0.12f, r = 0.52f;
    // The arc starts where the straight part ends; a repeated point would notch the joint.
    pen.list->PathLineTo(pen.p(-0.42f * mirror, cy - r));
    if (mirror > 0) {
        pen.list->PathArcTo(pen.p(cx, cy), r * pen.h, -kPi / 2, kPi / 2, 16);
    } else {
        pen.list->PathArcTo(pen.p(cx, cy), r * pen.h, -kPi / 2, -3 * kPi / 2, 16);
    }
    pen.list->PathLineTo(pen.p(-0.3f * mirror, cy + r));
    pen.list->PathStroke(pen.col, 0, 1.6f * pen.w);
    const float tip = -0.9f * mirror, base = -0.38f * mirror, y = cy - r;
    if (mirror > 0) {
        pen.tri(tip, y, base, y - 0.36f, base, y + 0.36f);
    } else {
        pen.tri(tip, y, base, y + 0.36f, base, y - 0.36f);
    }
}

}  // namespace

bool load_ui_fonts(const std::filesystem::path& font_file, std::vector<char>& storage) {
    ImGuiIO& io = ImGui::GetIO();
    g_fonts = LoadedFonts{};
    g_fonts.context = ImGui::GetCurrentContext();
    {
        std::ifstream in(font_file, std::ios::binary);
        storage.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) storage.clear();
    }
    if (storage.size() < 12) {
        storage.clear();
        ImFont* f = io.Fonts->AddFontDefault();
        g_fonts.by_size.emplace_back(13.0f, f);
        return false;
    }
    // The default size goes in first: the first font of the atlas is the widgets' font.
    std::vector<float> order{kUiFontSize};
    for (float s : kBakedSizes) {
        if (s != kUiFontSize) order.push_back(s);
    }
    for (float s : order) {
        ImFontConfig cfg;
        cfg.FontDataOwnedByAtlas = false;
        cfg.OversampleH = 2;
        cfg.OversampleV = 1;
        ImFont* f = io.Fonts->AddFontFromMemoryTTF(storage.data(), static_cast<int>(storage.size()),
                                                   s, &cfg, kGlyphRanges);
        if (f) g_fonts.by_size.emplace_back(s, f);
    }
    std::ranges::sort(g_fonts.by_size, {}, &std::pair<float, ImFont*>::first);
    return !g_fonts.by_size.empty();
}

ImFont* ui_font_for_size(float size) {
    if (g_fonts.context != ImGui::GetCurrentContext() || g_fonts.by_size.empty()) {
        return ImGui::GetFont();
    }
    for (const auto& [s, f] : g_fonts.by_size) {
        if (s >= size - 0.01f) return f;
    }
    return g_fonts.by_size.back().second;
}

bool is_vector_symbol(char32_t cp) {
    switch (cp) {
        case 0x23E9:   // ⏩ double triangle right
        case 0x23F4:   // ⏴ triangle left
        case 0x23F5:   // ⏵ triangle right
        case 0x26F6:   // ⛶ square four corners
        case 0x270B:   // ✋ raised hand
        case 0x2BAA:   // ⮪ curved arrow left (undo)
        case 0x2BAB:   // ⮫ curved arrow right (redo)
        case 0x1F4BE:  // 💾 floppy disk
        case 0x1F4C2:  // 📂 open folder
        case 0x1F4C4:  // 📄 page
        case 0x1F4DD:  // 📝 memo
        case 0x1F50D:  // 🔍 magnifier tilted left
        case 0x1F50E:  // 🔎 magnifier tilted right
        case 0x1F5B6:  // 🖶 printer
        case 0x1F5CB:  // 🗋 empty document
        case 0x1F5D1:  // 🗑 wastebasket
            return true;
        default:
            return false;
    }
}

void draw_vector_symbol(ImDrawList* list, char32_t cp, ImVec2 centre, float size, ImU32 col) {
    const Pen pen{list, centre, size * kSymbolBox * 0.5f, std::max(1.0f, size / 14.0f), col};
    switch (cp) {
        case 0x23E9:
            pen.tri(-0.92f, -0.62f, 0.0f, 0.0f, -0.92f, 0.62f);
            pen.tri(0.0f, -0.62f, 0.92f, 0.0f, 0.0f, 0.62f);
            break;
        case 0x23F4:
            pen.tri(0.5f, -0.62f, 0.5f, 0.62f, -0.55f, 0.0f);
            break;
        case 0x23F5:
            pen.tri(-0.5f, -0.62f, 0.55f, 0.0f, -0.5f, 0.62f);
            break;
        case 0x26F6: {
            const float a = 0.88f, l = 0.42f;
            for (float sx : {-1.0f, 1.0f}) {
                for (float sy : {-1.0f, 1.0f}) {
                    pen.line(sx * a, sy * a, sx * (a - l), sy * a);
                    pen.line(sx * a, sy * a, sx * a, sy * (a - l));
                }
            }
            break;
        }
        case 0x270B:
            pen.fill_rect(-0.56f, -0.1f, 0.46f, 0.9f, 0.3f);
            pen.capsule(-0.44f, 0.0f, -0.44f, -0.58f, 0.11f);
            pen.capsule(-0.16f, 0.0f, -0.16f, -0.8f, 0.11f);
            pen.capsule(0.12f, 0.0f, 0.12f, -0.74f, 0.11f);
            pen.capsule(0.37f, 0.05f, 0.37f, -0.5f, 0.1f);
            pen.capsule(0.36f, 0.5f, 0.8f, 0.02f, 0.11f);
            break;
        case 0x2BAA:
            draw_turn_arrow(pen, 1.0f);
            break;
        case 0x2BAB:
            draw_turn_arrow(pen, -1.0f);
            break;
        case 0x1F4BE:
            pen.poly({-0.85f, -0.85f, 0.55f, -0.85f, 0.85f, -0.55f, 0.85f, 0.85f, -0.85f, 0.85f},
                     true);
            pen.fill_rect(-0.45f, -0.85f, 0.35f, -0.32f);
            pen.rect(-0.55f, 0.12f, 0.55f, 0.85f);
            break;
        case 0x1F4C2:
            pen.poly({0.62f, -0.2f, 0.62f, -0.48f, -0.25f, -0.48f, -0.42f, -0.7f, -0.9f, -0.7f,
                      -0.9f, 0.75f},
                     false);
            pen.poly({-0.9f, 0.75f, -0.58f, -0.2f, 0.95f, -0.2f, 0.64f, 0.75f}, true);
            break;
        case 0x1F4C4:
            draw_page(pen, true);
            break;
        case 0x1F5CB:
            draw_page(pen, false);
            break;
        case 0x1F4DD: {
            pen.rect(-0.78f, -0.82f, 0.42f, 0.9f);
            for (float y : {-0.45f, -0.15f, 0.15f}) pen.line(-0.55f, y, 0.12f, y, 0.8f);
            // A pencil lying across the sheet, point down to the left.
            const ImVec2 a = pen.p(0.92f, -0.72f), b = pen.p(0.08f, 0.42f),
                         t = pen.p(-0.08f, 0.64f);
            const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
            const float nx = -dy / len * 0.13f * pen.h, ny = dx / len * 0.13f * pen.h;
            const ImVec2 q[4] = {ImVec2(a.x + nx, a.y + ny), ImVec2(b.x + nx, b.y + ny),
                                 ImVec2(b.x - nx, b.y - ny), ImVec2(a.x - nx, a.y - ny)};
            list->AddConvexPolyFilled(q, 4, col);
            list->AddTriangleFilled(q[1], t, q[2], col);
            break;
        }
        case 0x1F50D:
            draw_magnifier(pen, 1.0f);
            break;
        case 0x1F50E:
            draw_magnifier(pen, -1.0f);
            break;
        case 0x1F5B6:
            pen.rect(-0.45f, -0.9f, 0.45f, -0.38f);
            pen.poly(
                {-0.5f, 0.42f, -0.9f, 0.42f, -0.9f, -0.38f, 0.9f, -0.38f, 0.9f, 0.42f, 0.5f, 0.42f},
                false);
            pen.rect(-0.5f, 0.1f, 0.5f, 0.9f);
            pen.line(-0.28f, 0.4f, 0.28f, 0.4f, 0.8f);
            pen.line(-0.28f, 0.64f, 0.28f, 0.64f, 0.8f);
            list->AddCircleFilled(pen.p(0.62f, -0.12f), 0.09f * pen.h, col, 8);
            break;
        case 0x1F5D1:
            pen.line(-0.88f, -0.6f, 0.88f, -0.6f, 1.3f);
            pen.poly({-0.28f, -0.6f, -0.28f, -0.88f, 0.28f, -0.88f, 0.28f, -0.6f}, false);
            pen.poly({-0.66f, -0.42f, 0.66f, -0.42f, 0.5f, 0.9f, -0.5f, 0.9f}, true);
            for (float x : {-0.26f, 0.0f, 0.26f}) pen.line(x, -0.2f, x * 0.85f, 0.68f, 0.8f);
            break;
        default:
            pen.rect(-0.6f, -0.8f, 0.6f, 0.8f);  // an unknown symbol shows as an empty box
            break;
    }
}

std::vector<TextRun> split_text_runs(std::string_view line) {
    std::vector<TextRun> runs;
    std::size_t i = 0;
    while (i < line.size()) {
        // A malformed byte comes back as U+FFFD, which is no symbol, and stays in the text.
        std::size_t next = i;
        const char32_t cp = next_char(line, next);
        const std::size_t len = next - i;
        if (is_vector_symbol(cp)) {
            runs.push_back(TextRun{true, cp, {}});
        } else {
            if (runs.empty() || runs.back().symbol) runs.push_back(TextRun{});
            runs.back().text.append(line.substr(i, len));
        }
        i += len;
    }
    return runs;
}

namespace {

float line_width(const std::vector<TextRun>& runs, ImFont* font, float size) {
    float w = 0.0f;
    for (const TextRun& r : runs) {
        if (r.symbol) {
            w += size * kSymbolAdvance;
        } else {
            const char* b = r.text.data();
            w += font->CalcTextSizeA(size, FLT_MAX, 0.0f, b, b + r.text.size()).x;
        }
    }
    return w;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

float aligned(float anchor, float extent, Align a) {
    switch (a) {
        case Align::Min:
            return anchor;
        case Align::Center:
            return anchor - extent * 0.5f;
        case Align::Max:
            return anchor - extent;
    }
    return anchor;
}

}  // namespace

ImVec2 text_size(std::string_view text, float size) {
    ImFont* font = ui_font_for_size(size);
    float w = 0.0f;
    const auto lines = split_lines(text);
    for (std::string_view l : lines) w = std::max(w, line_width(split_text_runs(l), font, size));
    return ImVec2(w, size * static_cast<float>(lines.size()));
}

ImVec2 draw_text(ImDrawList* list, ImVec2 anchor, Align align_x, Align align_y,
                 std::string_view text, float size, ImU32 colour) {
    ImFont* font = ui_font_for_size(size);
    const auto lines = split_lines(text);
    std::vector<std::vector<TextRun>> runs;
    std::vector<float> widths;
    float box_w = 0.0f;
    for (std::string_view l : lines) {
        runs.push_back(split_text_runs(l));
        widths.push_back(line_width(runs.back(), font, size));
        box_w = std::max(box_w, widths.back());
    }
    const float box_h = size * static_cast<float>(lines.size());
    const ImVec2 origin(aligned(anchor.x, box_w, align_x), aligned(anchor.y, box_h, align_y));
    for (std::size_t li = 0; li < runs.size(); ++li) {
        float x = origin.x + (align_x == Align::Min   ? 0.0f
                              : align_x == Align::Max ? box_w - widths[li]
                                                      : (box_w - widths[li]) * 0.5f);
        const float y = origin.y + size * static_cast<float>(li);
        for (const TextRun& r : runs[li]) {
            if (r.symbol) {
                const float adv = size * kSymbolAdvance;
                draw_vector_symbol(list, r.code_point, ImVec2(x + adv * 0.5f, y + size * 0.5f),
                                   size, colour);
                x += adv;
            } else {
                const char* b = r.text.data();
                const char* e = b + r.text.size();
                list->AddText(font, size, ImVec2(x, y), colour, b, e);
                x += font->CalcTextSizeA(size, FLT_MAX, 0.0f, b, e).x;
            }
        }
    }
    return origin;
}

}  // namespace qb
