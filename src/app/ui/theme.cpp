/*
 * Settles on a light or dark theme and turns that choice into ImGui style settings. The preference
 * word and the desktop's answer are parsed separately, then combined into one flag; the flag
 * selects a set of colours and spacings, which is written over a fresh ImGui style. No state is
 * kept here, so the caller carries each result to the next step. Only the desktop query looks
 * outside the process, through an environment variable and, if that does not decide, a gsettings
 * run.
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
    if (!r || r->exit_code != 0) return {};
    return r->output;
}

ImVec4 to_vec4(Rgb c, float alpha = 1.0f) {
    return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, alpha);
}

// Linear blend from a (t = 0) to b (t = 1), always opaque. Red 140 towards 232 at 0.25 gives 163.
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
    // Strips one matching pair of quotes. The length check keeps a lone quote character from
    // counting as both ends of a pair.
    if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    if (v == "prefer-dark") return SystemScheme::Dark;
    // The value "default" states no preference for dark, so it counts as light and not as unknown.
    if (v == "prefer-light" || v == "default") return SystemScheme::Light;
    return SystemScheme::Unknown;
}

SystemScheme parse_gtk_theme(std::string_view value) {
    const std::string_view v = trim_space(value);
    if (v.empty()) return SystemScheme::Unknown;
    // The suffix is compared without regard to letter case; every other non-empty name counts as
    // light.
    if (ascii_iends_with(v, ":dark") || ascii_iends_with(v, "-dark")) return SystemScheme::Dark;
    return SystemScheme::Light;
}

SystemScheme detect_system_scheme() {
    // A value that is empty or only white space gives Unknown and falls through to gsettings,
    // which can hold up the caller for its whole time limit.
    if (const char* gtk = std::getenv("GTK_THEME")) {
        const SystemScheme s = parse_gtk_theme(gtk);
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
            return system == SystemScheme::Dark;
    }
    // Reached only by a value outside the enumerators.
    return false;
}

Visuals visuals_for(bool dark) {
    Visuals v;
    v.dark = dark;
    v.selection_stroke = Rgb{232, 128, 30};
    v.selection_stroke_width = 1.0f;
    v.selection_fill = dark ? Rgb{140, 72, 16} : Rgb{255, 214, 170};
    v.panel_fill = dark ? Rgb{37, 39, 43} : Rgb{244, 245, 247};
    v.item_spacing_x = 6.0f;
    v.item_spacing_y = 5.0f;
    return v;
}

void apply_visuals(ImGuiStyle& style, const Visuals& v) {
    // Starting from a default style keeps settings of the previous theme from lingering after a
    // switch. It also discards any other change made to this style, so such changes belong after
    // this call.
    style = ImGuiStyle();
    if (v.dark) {
        ImGui::StyleColorsDark(&style);
    } else {
        ImGui::StyleColorsLight(&style);
    }
    style.ItemSpacing = ImVec2(v.item_spacing_x, v.item_spacing_y);
    ImVec4* c = style.Colors;
    // The overrides follow the standard colours, which would otherwise overwrite them.
    c[ImGuiCol_WindowBg] = to_vec4(v.panel_fill);
    // Selected list entries, tree nodes and selected text all use the selection fill; the
    // keyboard-navigation outline uses the selection stroke.
    c[ImGuiCol_Header] = to_vec4(v.selection_fill);
    // Hovered and active entries move a quarter and then nearly half of the way towards the stroke
    // colour, so the three states stay distinct in both themes.
    c[ImGuiCol_HeaderHovered] = mix(v.selection_fill, v.selection_stroke, 0.25f);
    c[ImGuiCol_HeaderActive] = mix(v.selection_fill, v.selection_stroke, 0.45f);
    c[ImGuiCol_TextSelectedBg] = to_vec4(v.selection_fill, v.dark ? 0.9f : 1.0f);
    c[ImGuiCol_NavHighlight] = to_vec4(v.selection_stroke);
}

}  // namespace qb
