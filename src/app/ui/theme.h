// Light and dark visuals of the user interface and the theme preference: light, dark, or
// whatever the desktop is set to (read once at start).
#pragma once

#include <cstdint>
#include <string_view>

#include "model/note.h"

struct ImGuiStyle;

namespace qb {

enum class ThemePreference { Light, Dark, System };

// The word of the appearance file, trimmed of white space: "dark" and "light" (exactly, in
// lower case) choose that theme; anything else follows the system.
ThemePreference theme_preference_from_word(std::string_view text);

// What the desktop says about its colour scheme.
enum class SystemScheme { Unknown, Light, Dark };

// The output of `gsettings get org.gnome.desktop.interface color-scheme`, e.g. "'prefer-dark'\n".
SystemScheme parse_color_scheme(std::string_view gsettings_output);

// The GTK_THEME variable, e.g. "Adwaita:dark" (a variant after ":"), or a theme name ending in
// "-dark". Unknown when empty.
SystemScheme parse_gtk_theme(std::string_view value);

// Asks the desktop once: GTK_THEME when set, else the colour-scheme setting through gsettings
// (run without a shell, given at most two seconds). Unknown when neither answers.
SystemScheme detect_system_scheme();

// Light unless the preference or, when following the system, the system says dark.
bool theme_is_dark(ThemePreference preference, SystemScheme system);

// The house changes to the toolkit's standard light and dark visuals.
struct Visuals {
    bool dark = false;
    Rgb selection_stroke;  // outline of selected items
    float selection_stroke_width = 1.0f;
    Rgb selection_fill;  // background of selected items and selected text
    Rgb panel_fill;      // default fill of panels and windows
    float item_spacing_x = 6.0f;
    float item_spacing_y = 5.0f;
};

Visuals visuals_for(bool dark);

// The toolkit's standard light or dark style with the changes of `visuals`.
void apply_visuals(ImGuiStyle& style, const Visuals& visuals);

}  // namespace qb
