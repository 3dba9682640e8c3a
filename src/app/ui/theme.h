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

// Every colour of the program's own drawing in the panels and the preview, for the light or
// the dark theme; set in one place, theme.cpp.
struct Palette {
    Rgb accent;          // the program's orange: selections, printing icons, the booklet fold
    Rgb accent_fill;     // behind a selected toolbar button or layout tile
    Rgb information;     // blue: the update prompt's sign, the preview's selected pages
    Rgb check_mark;      // the small green tick of "Print & Close"
    Rgb selection_fill;  // the toolkit's selected entries and selected text

    // The window's regions.
    Rgb toolbar_fill;
    Rgb toolbar_edge;
    Rgb status_bar_fill;
    Rgb update_bar_fill;
    Rgb printer_bar_fill;
    Rgb side_panel_fill;
    Rgb central_fill;

    // Toolbar buttons and the separators between their groups.
    Rgb button_hovered_fill;
    Rgb button_label;
    Rgb button_icon;
    Rgb button_disabled_label;
    Rgb button_disabled_icon;
    Rgb separator;

    // The side panel: its tabs, section headings, the layout tiles and the status text.
    Rgb tab_label;
    Rgb tab_fill;
    Rgb selected_tab_label;  // on the accent
    Rgb heading;
    Rgb heading_line;
    Rgb strong_text;  // the theme's brightest text
    Rgb tile_hovered_fill;
    Rgb tile_label;
    Rgb tile_paper;  // the little sheet drawn in a layout tile, its edge, cells and lines
    Rgb tile_paper_edge;
    Rgb tile_cell;
    Rgb tile_cell_lines;
    Rgb status_text;

    // The preview's own texts over the central region.
    Rgb preview_label;
    Rgb preview_empty_text;
};

const Palette& palette(bool dark);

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
