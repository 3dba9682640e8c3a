#include "app/panels/regions.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

namespace qb {

RegionFrame region_frame(Region region, bool dark) {
    const Palette& colours = palette(dark);
    switch (region) {
        case Region::Toolbar:
            return {colours.toolbar_fill, colours.toolbar_edge, 6, 4};
        case Region::StatusBar:
            return {colours.status_bar_fill, std::nullopt, 8, 3};
        case Region::UpdateBar:
            return {colours.update_bar_fill, std::nullopt, 10, 5};
        case Region::PrinterBar:
            return {colours.printer_bar_fill, std::nullopt, 10, 5};
        case Region::SidePanel:
            return {colours.side_panel_fill, std::nullopt, 8, 4};
        case Region::Central:
            return {colours.central_fill, std::nullopt, 0, 0};
    }
    return {};
}

namespace {

ImVec4 to_vec4(Rgb c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f); }

constexpr ImGuiWindowFlags kPanelFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

// The toolkit's window of each region.
const char* region_id(Region region) {
    switch (region) {
        case Region::Toolbar:
            return "Toolbar";
        case Region::StatusBar:
            return "StatusBar";
        case Region::UpdateBar:
            return "UpdateBar";
        case Region::PrinterBar:
            return "PrinterBar";
        case Region::SidePanel:
            return "SidePanel";
        case Region::Central:
            return "Central";
    }
    return "Region";
}

// The region's fill, outline and margins hold for the window's frame only; its contents
// keep the normal style.
void push_region_frame(const RegionFrame& f) {
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_vec4(f.fill));
    ImGui::PushStyleColor(ImGuiCol_Border, to_vec4(f.outline.value_or(f.fill)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, f.outline ? 1.0f : 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(f.margin_x, f.margin_y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
}

void pop_region_frame() {
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
}

// A bar across the window whose height follows its contents; `bottom` anchors it at the
// bottom edge. Returns its height.
float bar(Region region, bool dark, float y, bool bottom, const RegionContents& contents) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0.0f, y), ImGuiCond_Always, ImVec2(0.0f, bottom ? 1.0f : 0.0f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(display.x, 0.0f), ImVec2(display.x, FLT_MAX));
    push_region_frame(region_frame(region, dark));
    ImGui::Begin(region_id(region), nullptr, kPanelFlags | ImGuiWindowFlags_AlwaysAutoResize);
    pop_region_frame();
    contents();
    const float height = ImGui::GetWindowHeight();
    ImGui::End();
    return height;
}

// The height between the bars, never zero.
float middle_height(float top, float bottom) {
    return std::max(ImGui::GetIO().DisplaySize.y - top - bottom, 1.0f);
}

// The toolkit's temporary memory for the zoom that the preview reported. Kept in the storage
// of the toolkit's implicit window, which lasts as long as its context.
ImGuiID zoom_memory_key() { return ImGui::GetID("##qb-zoom-percent"); }

}  // namespace

WindowRegions::WindowRegions(bool dark) : dark_(dark) {}

void WindowRegions::top_bar(Region region, const RegionContents& contents) {
    top_ += bar(region, dark_, top_, false, contents);
}

void WindowRegions::bottom_bar(Region region, const RegionContents& contents) {
    bottom_ += bar(region, dark_, ImGui::GetIO().DisplaySize.y - bottom_, true, contents);
}

// The panel's width stays with the toolkit under the window's name; only the width can be
// dragged.
void WindowRegions::side_panel(const RegionContents& contents) {
    const float height = middle_height(top_, bottom_);
    ImGui::SetNextWindowPos(ImVec2(0.0f, top_), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(kSidePanelDefaultWidth, height), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(kSidePanelMinWidth, height),
                                        ImVec2(kSidePanelMaxWidth, height));
    push_region_frame(region_frame(Region::SidePanel, dark_));
    // No visible resize grips: the panel's edge is the handle.
    const ImVec4 none(0, 0, 0, 0);
    ImGui::PushStyleColor(ImGuiCol_ResizeGrip, none);
    ImGui::PushStyleColor(ImGuiCol_ResizeGripHovered, none);
    ImGui::PushStyleColor(ImGuiCol_ResizeGripActive, none);
    ImGui::Begin(region_id(Region::SidePanel), nullptr, kPanelFlags);
    ImGui::PopStyleColor(3);
    pop_region_frame();
    contents();
    left_ = ImGui::GetWindowWidth();
    ImGui::End();
}

void WindowRegions::central(const RegionContents& contents) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(left_, top_), ImGuiCond_Always);
    ImGui::SetNextWindowSize(
        ImVec2(std::max(display.x - left_, 1.0f), middle_height(top_, bottom_)), ImGuiCond_Always);
    push_region_frame(region_frame(Region::Central, dark_));
    ImGui::Begin(region_id(Region::Central), nullptr,
                 kPanelFlags | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse);
    pop_region_frame();
    contents();
    ImGui::End();
}

void floating_window(const char* title, bool* open, const RegionContents& contents) {
    ImGui::Begin(title, open);
    contents();
    ImGui::End();
}

float stored_zoom_percent() {
    return ImGui::GetStateStorage()->GetFloat(zoom_memory_key(), 100.0f);
}

void store_zoom_percent(float percent) {
    ImGui::GetStateStorage()->SetFloat(zoom_memory_key(), percent);
}

}  // namespace qb
