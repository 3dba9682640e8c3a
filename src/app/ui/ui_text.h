// The user-interface font (DejaVu Sans at a few pixel sizes) and text drawing that also covers
// the interface's symbols the font lacks.
//
// The toolkit's characters are 16 bits wide, so symbols beyond U+FFFF (the printer, floppy,
// folder, magnifier … of the toolbar) cannot be glyphs, and DejaVu Sans has no glyph for a few
// others. draw_text() draws those symbols as vector shapes in the text colour; everything else
// comes from the font. Widgets of the toolkit itself (buttons, labels) only show font glyphs:
// give them texts without such symbols.
#pragma once

#include <imgui.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

inline constexpr float kUiFontSize = 14.0f;
inline const std::filesystem::path kUiFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Adds the interface font at its sizes to the current toolkit context's atlas, the default
// size first (it becomes the widgets' font). The bytes are kept in `storage`, which must live
// as long as the context. Falls back to the toolkit's built-in font and returns false when the
// file cannot be read.
bool load_ui_fonts(const std::filesystem::path& font_file, std::vector<char>& storage);

// The loaded face best suited to draw at `size` pixels (the toolkit's current font when none
// was loaded).
ImFont* ui_font_for_size(float size);

// True for the symbols that draw_text() draws as shapes.
bool is_vector_symbol(char32_t code_point);

// Draws one vector symbol centred on `centre`, about as large as a glyph of a `size` px font.
void draw_vector_symbol(ImDrawList* list, char32_t code_point, ImVec2 centre, float size,
                        ImU32 colour);

// A piece of one line: font text, or one vector symbol.
struct TextRun {
    bool symbol = false;
    char32_t code_point = 0;  // the symbol, when `symbol`
    std::string text;         // the font text otherwise
};

// Splits UTF-8 text (one line) into runs; malformed bytes stay in the font text, where the
// toolkit shows them as U+FFFD.
std::vector<TextRun> split_text_runs(std::string_view line);

enum class Align { Min, Center, Max };

// Width and height of `text` at `size` px; lines are separated by "\n", each `size` high.
ImVec2 text_size(std::string_view text, float size);

// Draws `text` so that its box sits at `anchor`: `align_x` Min puts its left edge there,
// Center its middle, Max its right edge, and `align_y` likewise for top, middle and bottom.
// Lines of several are aligned the same way inside the box. Returns the box's top-left corner.
ImVec2 draw_text(ImDrawList* list, ImVec2 anchor, Align align_x, Align align_y,
                 std::string_view text, float size, ImU32 colour);

}  // namespace qb
