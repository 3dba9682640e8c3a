// Drawing that several panels share, in the current toolkit window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/drag_test.h"
#include "model/note.h"

namespace qb {

// Keeps a bar without contents one control high, so that it shows as a bar.
void bar_placeholder();

// ---- Controls of the side panel's tabs and the Settings window ----
//
// Texts that come from outside (printer, letterhead and tag names) go through these as plain
// text: the toolkit's own labels would cut them at "##" and read them as identities, so every
// control here takes its identity from an index or a fixed word and draws its text itself.

inline constexpr Rgb kAccentColour{232, 128, 30};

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
