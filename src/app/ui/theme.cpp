/*
 * Decides whether the interface is light or dark and turns that decision into toolkit style
 * values. A preference word and the desktop's answer, taken from GTK_THEME or else gsettings, are
 * parsed into enums, and theme_is_dark() reduces the two to one bool. That bool picks one of two
 * constant palettes, visuals_for() copies the few toolkit-related colours out of it, and
 * apply_visuals() writes them into an ImGuiStyle. Nothing here keeps state between calls, so a
 * theme change means running the last steps again with the new bool.
 */
#include "app/ui/theme.h"

#include <imgui.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "base/ascii.h"
#include "platform/process.h"

namespace qb {
namespace {

// What `gsettings get org.gnome.desktop.interface color-scheme` prints; empty when it cannot
// run, fails or takes too long.
std::string read_gsettings_color_scheme() {
    auto r = run_program({"gsettings", "get", "org.gnome.desktop.interface", "color-scheme"},
                         {.timeout = std::chrono::seconds(2), .max_output = 4096});
    // The empty text parses to Unknown, so a desktop without gsettings ends up light when the
    // system is followed.
    if (!r || r->exit_code != 0) return {};
    return r->output;
}

ImVec4 to_vec4(Rgb c, float alpha = 1.0f) {
    return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, alpha);
}

// Linear blend of each channel from a (t = 0) to b (t = 1), always opaque.
ImVec4 mix(Rgb a, Rgb b, float t) {
    const ImVec4 x = to_vec4(a), y = to_vec4(b);
    return ImVec4(x.x + (y.x - x.x) * t, x.y + (y.y - x.y) * t, x.z + (y.z - x.z) * t, 1.0f);
}

}  // namespace

ThemePreference theme_preference_from_word(std::string_view text) {
    const std::string_view word = trim_space(text);
    if (word == "dark") return ThemePreference::Dark;
    if (word == "light") return ThemePreference::Light;
    return ThemePreference::System;
}

SystemScheme parse_color_scheme(std::string_view gsettings_output) {
    std::string_view v = trim_space(gsettings_output);
    // The size check keeps a lone quote from counting as both ends, which would make size() - 2
    // wrap around. 'prefer-dark' with its quotes has 13 characters, so substr(1, 11) leaves the
    // bare word.
    if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    if (v == "prefer-dark") return SystemScheme::Dark;
    if (v == "prefer-light" || v == "default") return SystemScheme::Light;
    return SystemScheme::Unknown;
}

SystemScheme parse_gtk_theme(std::string_view value) {
    const std::string_view v = trim_space(value);
    if (v.empty()) return SystemScheme::Unknown;
    if (ascii_iends_with(v, ":dark") || ascii_iends_with(v, "-dark")) return SystemScheme::Dark;
    // Any other non-empty name counts as light, so plain "Adwaita" is a definite answer and
    // gsettings is not asked.
    return SystemScheme::Light;
}

SystemScheme detect_system_scheme() {
    if (const char* gtk = std::getenv("GTK_THEME")) {
        const SystemScheme s = parse_gtk_theme(gtk);
        // A GTK_THEME that is set but blank gives Unknown and falls through to gsettings.
        if (s != SystemScheme::Unknown) return s;
    }
    return parse_color_scheme(read_gsettings_color_scheme());
}

bool theme_is_dark(ThemePreference preference, SystemScheme system) {
    switch (preference) {
        case ThemePreference::Dark:
            return true;
        case ThemePreference::Light:
            return false;
        case ThemePreference::System:
            // Unknown counts as light here.
            return system == SystemScheme::Dark;
    }
    // Reached only by a value outside the enumerators; the switch returns for each named one.
    return false;
}

namespace {

// Designated initialisers must keep the declaration order of Palette; a field left out compiles
// and silently takes its default.
constexpr Palette kLightPalette{
    .accent = {232, 128, 30},
    .accent_fill = {255, 222, 190},
    .information = {40, 110, 220},
    .check_mark = {40, 150, 60},
    .selection_fill = {255, 214, 170},
    .toolbar_fill = {250, 250, 251},
    .toolbar_edge = {210, 210, 210},
    .status_bar_fill = {236, 237, 240},
    .update_bar_fill = {220, 236, 255},
    .printer_bar_fill = {255, 243, 214},
    .side_panel_fill = {244, 245, 247},
    .central_fill = {118, 124, 133},
    .button_hovered_fill = {255, 238, 220},
    .button_label = {55, 60, 70},
    .button_icon = {60, 90, 140},
    .button_disabled_label = {185, 185, 185},
    .button_disabled_icon = {190, 190, 190},
    .separator = {205, 205, 205},
    .tab_label = {50, 50, 50},
    .tab_fill = {225, 225, 225},
    .selected_tab_label = {255, 255, 255},
    .heading = {70, 75, 85},
    .heading_line = {210, 210, 210},
    .strong_text = {0, 0, 0},
    .tile_hovered_fill = {230, 230, 230},
    .tile_label = {40, 40, 40},
    .tile_paper = {255, 255, 255},
    .tile_paper_edge = {120, 120, 120},
    .tile_cell = {214, 226, 244},
    .tile_cell_lines = {90, 110, 160},
    .status_text = {70, 70, 70},
    .preview_label = {240, 240, 240},
    .preview_empty_text = {235, 235, 235},
};

// The accent, the tile's little sheet and the preview texts keep their light-theme values: the
// sheet stays white paper, and the texts lie on a central fill that is fairly dark in both themes.
constexpr Palette kDarkPalette{
    .accent = {232, 128, 30},
    .accent_fill = {110, 62, 20},
    .information = {40, 110, 220},
    .check_mark = {40, 150, 60},
    .selection_fill = {140, 72, 16},
    .toolbar_fill = {32, 34, 38},
    .toolbar_edge = {60, 60, 60},
    .status_bar_fill = {28, 30, 33},
    .update_bar_fill = {30, 52, 84},
    .printer_bar_fill = {80, 62, 25},
    .side_panel_fill = {37, 39, 43},
    .central_fill = {58, 61, 67},
    .button_hovered_fill = {70, 50, 30},
    .button_label = {225, 225, 225},
    .button_icon = {130, 170, 230},
    .button_disabled_label = {100, 100, 100},
    .button_disabled_icon = {95, 95, 95},
    .separator = {70, 70, 70},
    .tab_label = {220, 220, 220},
    .tab_fill = {60, 60, 60},
    .selected_tab_label = {255, 255, 255},
    .heading = {200, 200, 200},
    .heading_line = {70, 70, 70},
    .strong_text = {255, 255, 255},
    .tile_hovered_fill = {55, 55, 55},
    .tile_label = {220, 220, 220},
    .tile_paper = {255, 255, 255},
    .tile_paper_edge = {120, 120, 120},
    .tile_cell = {214, 226, 244},
    .tile_cell_lines = {90, 110, 160},
    .status_text = {190, 190, 190},
    .preview_label = {240, 240, 240},
    .preview_empty_text = {235, 235, 235},
};

}  // namespace

// Both palettes are constants with static lifetime, so the returned reference stays valid.
const Palette& palette(bool dark) { return dark ? kDarkPalette : kLightPalette; }

Visuals visuals_for(bool dark) {
    const Palette& colours = palette(dark);
    Visuals v;
    v.dark = dark;
    v.selection_stroke = colours.accent;
    v.selection_stroke_width = 1.0f;
    v.selection_fill = colours.selection_fill;
    v.panel_fill = colours.side_panel_fill;
    v.item_spacing_x = 6.0f;
    v.item_spacing_y = 5.0f;
    return v;
}

void apply_visuals(ImGuiStyle& style, const Visuals& v) {
    // Starts from a fresh style so that nothing of the previous theme lingers. This also drops
    // sizes or scaling a caller had set, which must therefore be applied afterwards.
    style = ImGuiStyle();
    if (v.dark) {
        ImGui::StyleColorsDark(&style);
    } else {
        ImGui::StyleColorsLight(&style);
    }
    style.ItemSpacing = ImVec2(v.item_spacing_x, v.item_spacing_y);
    ImVec4* c = style.Colors;
    // The colour overrides have to follow the StyleColors call, which fills the whole colour
    // table.
    c[ImGuiCol_WindowBg] = to_vec4(v.panel_fill);
    // Selected list entries, tree nodes and selected text all use the selection fill; the
    // keyboard-navigation outline uses the selection stroke.
    c[ImGuiCol_Header] = to_vec4(v.selection_fill);
    // Hovering moves a quarter of the way to the accent, pressing 45 percent: in the light theme
    // green goes from 214 towards 128, giving 192.5 when hovered.
    c[ImGuiCol_HeaderHovered] = mix(v.selection_fill, v.selection_stroke, 0.25f);
    c[ImGuiCol_HeaderActive] = mix(v.selection_fill, v.selection_stroke, 0.45f);
    // In the dark theme a tenth of the background shows through the text selection.
    c[ImGuiCol_TextSelectedBg] = to_vec4(v.selection_fill, v.dark ? 0.9f : 1.0f);
    c[ImGuiCol_NavHighlight] = to_vec4(v.selection_stroke);
}

}  // namespace qb
