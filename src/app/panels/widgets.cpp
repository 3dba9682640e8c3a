#include "app/panels/widgets.h"

#include "app/ui/ui_text.h"

#include <cmath>

namespace qb {
namespace {

ImU32 to_u32(Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }

// Icon colours of the buttons that print (or send to the printer).
bool has_accent_icon(std::string_view label) {
    return label.substr(0, 5) == "Print" || label == "Bypass";
}

constexpr Rgb kAccent{232, 128, 30};
constexpr Rgb kCheckMarkColour{40, 150, 60};
constexpr float kIconSize = 21.0f;
constexpr float kCheckMarkSize = 11.0f;
constexpr float kLabelSize = 10.5f;

}  // namespace

void bar_placeholder() { ImGui::Dummy(ImVec2(0.0f, ImGui::GetFrameHeight())); }

bool ui_is_dark() {
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    return 0.299f * bg.x + 0.587f * bg.y + 0.114f * bg.z < 0.5f;
}

ImVec2 toolbar_button_size(std::string_view label) {
    return ImVec2(label.size() >= 10 ? 70.0f : 58.0f, 50.0f);
}

ToolbarButtonLook toolbar_button_look(std::string_view label, bool enabled, bool selected,
                                      bool hovered, bool dark) {
    const auto pick = [dark](Rgb light, Rgb dark_rgb) { return dark ? dark_rgb : light; };
    ToolbarButtonLook look;
    if (selected) {
        look.fill = pick({255, 222, 190}, {110, 62, 20});
        look.stroke = kAccent;
    } else if (enabled && hovered) {
        look.fill = pick({255, 238, 220}, {70, 50, 30});
    }
    if (!enabled) {
        look.label = pick({185, 185, 185}, {100, 100, 100});
        look.icon = pick({190, 190, 190}, {95, 95, 95});
    } else {
        look.label = pick({55, 60, 70}, {225, 225, 225});
        look.icon = has_accent_icon(label) ? kAccent : pick({60, 90, 140}, {130, 170, 230});
    }
    look.check_mark = label == "Print & Close";
    return look;
}

ButtonResponse toolbar_button(std::string_view icon, std::string_view label, bool enabled,
                              bool selected) {
    const ImVec2 size = toolbar_button_size(label);
    ButtonResponse response;
    ImGui::PushID(label.data(), label.data() + label.size());
    if (enabled) {
        response.clicked = ImGui::InvisibleButton("##button", size);
    } else {
        // Hover only: a disabled button takes no clicks.
        ImGui::Dummy(size);
    }
    response.hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    response.min = ImGui::GetItemRectMin();
    response.max = ImGui::GetItemRectMax();

    const ToolbarButtonLook look =
        toolbar_button_look(label, enabled, selected, response.hovered, ui_is_dark());
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 e0(response.min.x + 1.0f, response.min.y + 1.0f);
    const ImVec2 e1(response.max.x - 1.0f, response.max.y - 1.0f);
    if (look.fill) list->AddRectFilled(e0, e1, to_u32(*look.fill), 4.0f);
    if (look.stroke) {
        list->AddRect(ImVec2(e0.x + 0.5f, e0.y + 0.5f), ImVec2(e1.x - 0.5f, e1.y - 0.5f),
                      to_u32(*look.stroke), 4.0f, 0, 1.0f);
    }
    const float cx = (response.min.x + response.max.x) * 0.5f;
    draw_text(list, ImVec2(cx, response.min.y + 18.0f), Align::Center, Align::Center, icon,
              kIconSize, to_u32(look.icon));
    if (look.check_mark) {
        draw_text(list, ImVec2(cx + 13.0f, response.min.y + 24.0f), Align::Center, Align::Center,
                  "\u2714", kCheckMarkSize, to_u32(kCheckMarkColour));
    }
    draw_text(list, ImVec2(cx, response.max.y - 9.0f), Align::Center, Align::Center, label,
              kLabelSize, to_u32(look.label));
    return response;
}

void toolbar_separator() {
    ImGui::Dummy(ImVec2(kToolbarSeparatorWidth, kToolbarSeparatorHeight));
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // The toolkit puts lines on pixel centres itself: a whole x gives one crisp column.
    const float x = std::floor((min.x + max.x) * 0.5f);
    const Rgb colour = ui_is_dark() ? Rgb{70, 70, 70} : Rgb{205, 205, 205};
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, min.y + 6.0f), ImVec2(x, max.y - 6.0f),
                                        to_u32(colour), 1.0f);
}

std::string single_line(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    return line;
}

void coloured_text(std::string_view text, Rgb colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(to_u32(colour)));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
}

void row_separator() {
    const float height = ImGui::GetFrameHeight();
    ImGui::Dummy(ImVec2(1.0f, height));
    const ImVec2 min = ImGui::GetItemRectMin();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, min.y), ImVec2(min.x, min.y + height),
                                        ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
}

}  // namespace qb
