// Drawing that several panels share, in the current toolkit window.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/drag_test.h"
#include "app/ui/theme.h"

namespace qb {

// Keeps a bar without contents one control high, so that it shows as a bar.
void bar_placeholder();

// ---- The toolbar's button and separator, and the rows of the bars ----

// Whether the toolkit's current visuals are the dark ones (its window background is dark).
bool ui_is_dark();

// The toolbar button's size: wider for labels of 10 bytes or more.
ImVec2 toolbar_button_size(std::string_view label);

// How a toolbar button looks in one state.
struct ToolbarButtonLook {
    std::optional<Rgb> fill;    // behind the button, radius 4
    std::optional<Rgb> stroke;  // 1 px inside the fill's edge
    Rgb icon;
    Rgb label;
    bool check_mark = false;  // the small green tick of "Print & Close"
};

ToolbarButtonLook toolbar_button_look(std::string_view label, bool enabled, bool selected,
                                      bool hovered, bool dark);

// What a drawn button reports.
struct ButtonResponse {
    ImVec2 min;
    ImVec2 max;
    bool hovered = false;
    bool clicked = false;  // primary click or keyboard activation; never when disabled
};

// An icon above a small label, with the click sense only when enabled (a disabled button
// still reports the pointer resting on it). The icon may be any symbol that
// draw_text() draws, also those the font lacks.
ButtonResponse toolbar_button(std::string_view icon, std::string_view label, bool enabled,
                              bool selected);

inline constexpr float kToolbarSeparatorWidth = 9.0f;
inline constexpr float kToolbarSeparatorHeight = 46.0f;

// A thin vertical line between groups of toolbar buttons.
void toolbar_separator();

// `text` with its line breaks and tabs turned into spaces, for rows that hold one line.
std::string single_line(std::string_view text);

// `text` cut at its end to fit `width` in the current font, "…" in place of what is cut; the
// whole text when it fits, nothing when not even "…" does.
std::string fitted_text(std::string_view text, float width);

// `text` as it is, never as a format, in `colour`.
void coloured_text(std::string_view text, Rgb colour);

// A vertical line between the items of a row, as high as a control.
void row_separator();

// ---- Controls of the side panel's tabs and the Settings window ----
//
// Texts that come from outside (printer, letterhead and tag names) go through these as plain
// text: the toolkit's own labels would cut them at "##" and read them as identities, so every
// control here takes its identity from an index or a fixed word and draws its text itself.

// The heading that opens every section: 2 px of space, the text, and a 1 px line across the
// space left.
void section_heading(std::string_view text, bool dark);

// Before an item of `width` in a row that wraps: stays on the line when the item still fits
// (after `spacing`), else lets it start the next line. Not for the first item of the row.
void wrap_same_line(float width, float spacing);

// Text as it is, never read as a format or cut at "##".
void plain_text(std::string_view text);
// The same in the small text style.
void small_text(std::string_view text);

// The hover text of the last item; shown only while it is enabled.
void hover_text(std::string_view text);

// A selectable entry showing `text` whole; identity from the enclosing ID scope and `index`.
bool plain_selectable(std::string_view text, bool selected, int index);

// A combo box without a label of its own, `width` wide, showing `shown`, with one entry per
// text of `entries`; `current` is the entry shown selected (none: no entry is). Returns the
// clicked entry when it differs from `current`; clicking the current entry changes nothing.
std::optional<std::size_t> choice_combo(const char* id, float width, std::string_view shown,
                                        std::span<const std::string_view> entries,
                                        std::optional<std::size_t> current);

// Drag values that change by `speed` per pixel dragged and take typed input. A value the
// user edits ends inside [min, max]; a stored value outside the range is shown as it is and
// left alone until the user edits it. Returns true when the user changed the value.
// `width` is the field's width on screen.
bool drag_whole(const char* id, float width, std::uint32_t& value, float speed, std::uint32_t min,
                std::uint32_t max);
bool drag_decimal(const char* id, float width, float& value, float speed, float min, float max,
                  const char* decimals_format);

// A slider over whole numbers with the same rules; `format` shows the value ("%u%%").
bool slider_whole(const char* id, float width, std::uint32_t& value, std::uint32_t min,
                  std::uint32_t max, const char* format);

// ---- Shared by the Jobs, Notes, Letterheads and Page tags tabs ----

// What a list row reported this frame. A double click also reports the click that ends it.
struct RowClick {
    bool clicked = false;
    bool double_clicked = false;
};

// A row of a tab's list, as wide as the space left and `height` high, showing `text` whole
// (lines split at "\n"); identity from the enclosing ID scope and `index`.
RowClick list_row(std::string_view text, bool selected, int index, float height);

// A hint in a slanted face.
void italic_text(std::string_view text);

// A single-line text field on `text`, `width` wide (0: the toolkit's default). True when the
// text changed.
bool text_field(const char* id, float width, std::string& text);

// A colour button that opens the toolkit's colour picker, offered with full opacity. Only a
// change the picker reports is written, red, green and blue only.
bool colour_button(const char* id, Rgb& colour);

// Where `index` points after entry `removed` left a list of `count_before` entries: the same
// entry, moved down when it came after the removed one; none when it was the removed one or
// named no entry at all.
std::optional<std::uint64_t> index_after_removal(std::uint64_t index, std::size_t removed,
                                                 std::size_t count_before);

// The centre of the last item drawn, kept under `name` for scripted input (tests, self-test
// runs); and the centre kept under a name in the last frame that drew it.
void remember_target(std::string_view name);
std::optional<ScreenPoint> target_centre(std::string_view name);

}  // namespace qb
