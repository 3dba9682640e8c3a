/*
 * Draws a row of tab buttons and, in a child window below it, the body of the selected tab. The
 * selection is shared through app.selected_tab: tab_bar writes it before side_panel_ui switches on
 * it, so a click changes the body in the same frame. For the Layout tab, side_panel_ui also
 * compares the settings before and after drawing and bumps the App when they differ.
 */
#include "app/panels/side_panel.h"

#include <imgui.h>

#include <array>

#include "app/panels/jobs_tab.h"
#include "app/panels/layout_tab.h"
#include "app/panels/letterheads_tab.h"
#include "app/panels/notes_tab.h"
#include "app/panels/page_tags_tab.h"
#include "app/panels/widgets.h"

namespace qb {

namespace {

// The buttons appear in this order. A new tab also needs a case in side_tab_label and one in
// side_panel_ui.
constexpr std::array kTabs = {SideTab::Layout, SideTab::Jobs, SideTab::Notes, SideTab::Letterheads,
                              SideTab::PageTags};

ImVec4 to_vec4(Rgb c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f); }

}  // namespace

// The views cover whole string literals, so their data ends in a zero; tab_bar relies on that when
// it passes data() to the toolkit.
std::string_view side_tab_label(SideTab tab) {
    switch (tab) {
        case SideTab::Layout:
            return "Layout";
        case SideTab::Jobs:
            return "Jobs";
        case SideTab::Notes:
            return "Notes";
        case SideTab::Letterheads:
            return "Letterheads";
        case SideTab::PageTags:
            return "Page tags";
    }
    return {};
}

TabButtonLook tab_button_look(bool selected, bool dark) {
    const Palette& colours = palette(dark);
    if (selected) return {colours.selected_tab_label, colours.accent};
    return {colours.tab_label, colours.tab_fill};
}

void tab_bar(SideTab& selected_tab, bool dark) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3.0f, 3.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 3.0f);
    // A reference read after the pushes above, so ItemSpacing.x is 3 here.
    const ImGuiStyle& style = ImGui::GetStyle();
    for (std::size_t i = 0; i < kTabs.size(); ++i) {
        const std::string_view label = side_tab_label(kTabs[i]);
        // The button's width has to be known before it is drawn, to choose between this row and
        // the next. A label 40 wide with a horizontal padding of 4 takes 40 + 2 * 4 = 48.
        const float width = ImGui::CalcTextSize(label.data(), label.data() + label.size()).x +
                            style.FramePadding.x * 2.0f;
        if (i > 0) wrap_same_line(width, style.ItemSpacing.x);
        // Read after the clicks before it, so a new selection shows in this frame.
        const TabButtonLook look = tab_button_look(kTabs[i] == selected_tab, dark);
        ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(look.text));
        ImGui::PushStyleColor(ImGuiCol_Button, to_vec4(look.fill));
        // Hovered and pressed use the same fill, so the colour tells only whether the tab is
        // selected.
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, to_vec4(look.fill));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, to_vec4(look.fill));
        // The labels are the program's own texts, without "##".
        if (ImGui::Button(label.data())) selected_tab = kTabs[i];
        ImGui::PopStyleColor(4);
    }
    ImGui::PopStyleVar(2);
}

void side_panel_contents(App& app, bool dark) {
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    tab_bar(app.selected_tab, dark);
    ImGui::Dummy(ImVec2(0.0f, 3.0f));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0.0f, 3.0f));
    // A size of zero takes all the space that is left in the panel. EndChild has to follow
    // whatever BeginChild returns.
    ImGui::BeginChild("TabBody", ImVec2(0.0f, 0.0f), false);
    side_panel_ui(app, dark);
    ImGui::EndChild();
}

void side_panel_ui(App& app, bool dark) {
    switch (app.selected_tab) {
        case SideTab::Layout: {
            // Only the end state counts: a value changed and changed back bumps nothing.
            const LayoutSettings before = app.settings;
            layout_tab_ui(app, dark);
            // Compared once after the whole tab is drawn, so several edits in one frame still bump
            // once.
            if (!(app.settings == before)) bump(app);
            break;
        }
        case SideTab::Jobs:
            jobs_tab_ui(app, dark);
            break;
        case SideTab::Notes:
            notes_tab_ui(app, dark);
            break;
        case SideTab::Letterheads:
            letterheads_tab_ui(app, dark);
            break;
        case SideTab::PageTags:
            page_tags_tab_ui(app, dark);
            break;
    }
}

}  // namespace qb
