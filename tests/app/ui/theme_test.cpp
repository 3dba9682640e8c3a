/*
 * Checks how the light or dark look is chosen and put into ImGui. A word from the appearance file
 * gives the preference, and the desktop's colour scheme setting or GTK theme name gives the
 * system's scheme. theme_is_dark joins the two into one flag, from which visuals_for makes the
 * colours that apply_visuals writes into a style.
 */
#include "app/ui/theme.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

namespace qb {
namespace {

TEST(Theme, WordsOfTheAppearanceFile) {
    // Surrounding white space is ignored but letter case is not: "Dark" is no known word and, like
    // empty or unknown text, falls back to System.
    const std::pair<const char*, ThemePreference> cases[] = {
        {"dark", ThemePreference::Dark},         {"  dark\n", ThemePreference::Dark},
        {"\tlight\r\n", ThemePreference::Light}, {"Dark", ThemePreference::System},
        {"LIGHT", ThemePreference::System},      {"", ThemePreference::System},
        {"dark light", ThemePreference::System}, {"system", ThemePreference::System},
    };
    for (const auto& [word, expected] : cases) {
        EXPECT_EQ(theme_preference_from_word(word), expected) << '"' << word << '"';
    }
}

TEST(Theme, ColourSchemeSetting) {
    // The value may stand in single quotes, double quotes or none, but an opened quote must be
    // closed. An error message must give Unknown, not be taken for a light scheme.
    const std::pair<const char*, SystemScheme> cases[] = {
        {"'prefer-dark'\n", SystemScheme::Dark},
        {"'prefer-light'\n", SystemScheme::Light},
        {"'default'\n", SystemScheme::Light},
        {"\"prefer-dark\"", SystemScheme::Dark},
        {"prefer-dark", SystemScheme::Dark},
        {"", SystemScheme::Unknown},
        {"'", SystemScheme::Unknown},
        {"No such key \"color-scheme\"\n", SystemScheme::Unknown},
        {"'prefer-dark", SystemScheme::Unknown},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_color_scheme(text), expected) << '"' << text << '"';
    }
}

TEST(Theme, GtkThemeVariable) {
    // Dark is recognised as an ending after a colon or hyphen, in any case. "darkness" merely
    // begins with the word and counts as light; a blank value says nothing.
    const std::pair<const char*, SystemScheme> cases[] = {
        {"Adwaita:dark", SystemScheme::Dark},
        {"Adwaita:Dark", SystemScheme::Dark},
        {"Adwaita-dark", SystemScheme::Dark},
        {"Adwaita", SystemScheme::Light},
        {"Adwaita:light", SystemScheme::Light},
        {"darkness", SystemScheme::Light},
        {"", SystemScheme::Unknown},
        {"  ", SystemScheme::Unknown},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_gtk_theme(text), expected) << '"' << text << '"';
    }
}

TEST(Theme, PreferenceAndSystemGiveTheVisuals) {
    // An explicit preference wins over the system; System follows it, and an unknown scheme means
    // light.
    EXPECT_TRUE(theme_is_dark(ThemePreference::Dark, SystemScheme::Light));
    EXPECT_FALSE(theme_is_dark(ThemePreference::Light, SystemScheme::Dark));
    EXPECT_TRUE(theme_is_dark(ThemePreference::System, SystemScheme::Dark));
    EXPECT_FALSE(theme_is_dark(ThemePreference::System, SystemScheme::Light));
    EXPECT_FALSE(theme_is_dark(ThemePreference::System, SystemScheme::Unknown));
}

// ImGui keeps channels as floats from 0 to 1. Rounding after the multiplication recovers the byte:
// 214 is stored as about 0.8392 and comes back as 214.
bool same_colour(const ImVec4& c, Rgb rgb) {
    return std::lround(c.x * 255) == rgb.r && std::lround(c.y * 255) == rgb.g &&
           std::lround(c.z * 255) == rgb.b && c.w == 1.0f;
}

TEST(Theme, StylesCarryTheHouseChanges) {
    ImGui::CreateContext();
    struct Case {
        bool dark;
        Rgb selection_fill, panel_fill;
    };
    for (const Case& c :
         {Case{false, {255, 214, 170}, {244, 245, 247}}, Case{true, {140, 72, 16}, {37, 39, 43}}}) {
        const Visuals v = visuals_for(c.dark);
        EXPECT_EQ(v.dark, c.dark);
        EXPECT_EQ(v.selection_fill, c.selection_fill);
        EXPECT_EQ(v.panel_fill, c.panel_fill);
        // The stroke is the same in both looks; only the fills differ.
        EXPECT_EQ(v.selection_stroke, (Rgb{232, 128, 30}));
        EXPECT_EQ(v.selection_stroke_width, 1.0f);

        ImGuiStyle style;
        // A spacing that neither ImGui nor the theme uses, so the 6 and 5 below can only come from
        // apply_visuals.
        style.ItemSpacing = ImVec2(1, 1);
        apply_visuals(style, v);
        EXPECT_EQ(style.ItemSpacing.x, 6.0f);
        EXPECT_EQ(style.ItemSpacing.y, 5.0f);
        EXPECT_TRUE(same_colour(style.Colors[ImGuiCol_WindowBg], c.panel_fill));
        EXPECT_TRUE(same_colour(style.Colors[ImGuiCol_Header], c.selection_fill));
        EXPECT_TRUE(same_colour(style.Colors[ImGuiCol_NavHighlight], v.selection_stroke));
        // The standard visuals underneath: dark text on light, light text on dark.
        EXPECT_EQ(style.Colors[ImGuiCol_Text].x < 0.5f, !c.dark);
    }
    ImGui::DestroyContext();
}

}  // namespace
}  // namespace qb
