// Drawing that several panels share, in the current toolkit window: the toolbar's icon
// button and separator, coloured plain text, and the vertical separator between the items of
// a row.
#pragma once

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/ui/theme.h"

namespace qb {

// Keeps a bar without contents one control high, so that it shows as a bar.
void bar_placeholder();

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

// `text` as it is, never as a format, in `colour`.
void coloured_text(std::string_view text, Rgb colour);

// A vertical line between the items of a row, as high as a control.
void row_separator();

}  // namespace qb
