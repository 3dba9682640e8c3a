#include "app/panels/widgets.h"

#include <imgui.h>

#include <algorithm>

#include "app/ui/ui_text.h"

namespace qb {

void bar_placeholder() { ImGui::Dummy(ImVec2(0.0f, ImGui::GetFrameHeight())); }

// ---- Controls of the side panel's tabs and the Settings window ----

namespace {

ImU32 colour_u32(Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }

constexpr float kSmallTextSize = 11.0f;

}  // namespace

void section_heading(std::string_view text, bool dark) {
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    const Rgb heading = dark ? Rgb{200, 200, 200} : Rgb{70, 75, 85};
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(colour_u32(heading)));
    plain_text(text);
    ImGui::PopStyleColor();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::Dummy(ImVec2(width, 1.0f));
    const Rgb line = dark ? Rgb{70, 70, 70} : Rgb{210, 210, 210};
    // Faded like the text when the section is disabled.
    ImGui::GetWindowDrawList()->AddRectFilled(
        at, ImVec2(at.x + width, at.y + 1.0f),
        ImGui::GetColorU32(ImGui::ColorConvertU32ToFloat4(colour_u32(line))));
}

void wrap_same_line(float width, float spacing) {
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (ImGui::GetItemRectMax().x + spacing + width <= right) ImGui::SameLine(0.0f, spacing);
}

void plain_text(std::string_view text) {
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

void small_text(std::string_view text) {
    ImGui::PushFont(ui_font_for_size(kSmallTextSize));
    plain_text(text);
    ImGui::PopFont();
}

void hover_text(std::string_view text) {
    // The toolkit reports no hover over a disabled item.
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24.0f);
    plain_text(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

bool plain_selectable(std::string_view text, bool selected, int index) {
    ImGui::PushID(index);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The entry takes the clicks; the text is an item of its own over it, so that the list
    // grows to the whole text.
    const bool clicked = ImGui::Selectable("##entry", selected, ImGuiSelectableFlags_None,
                                           ImVec2(0.0f, ImGui::GetTextLineHeight()));
    if (selected) ImGui::SetItemDefaultFocus();
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(at);
    plain_text(text);
    ImGui::PopID();
    return clicked;
}

std::optional<std::size_t> choice_combo(const char* id, float width, std::string_view shown,
                                        std::span<const std::string_view> entries,
                                        std::optional<std::size_t> current) {
    ImGui::PushID(id);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImU32 text_colour = ImGui::GetColorU32(ImGuiCol_Text);
    ImGui::SetNextItemWidth(width);
    const bool open = ImGui::BeginCombo("##combo", "");
    // The shown text over the box, clipped before the arrow; the toolkit's own preview
    // would cut it at "##".
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const float height = ImGui::GetFrameHeight();
    const ImVec4 clip(at.x, at.y, at.x + width - height - pad.x * 0.5f, at.y + height);
    list->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(at.x + pad.x, at.y + pad.y),
                  text_colour, shown.data(), shown.data() + shown.size(), 0.0f, &clip);
    std::optional<std::size_t> clicked;
    if (open) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const bool is_current = current == i;
            if (plain_selectable(entries[i], is_current, static_cast<int>(i)) && !is_current) {
                clicked = i;
            }
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
    return clicked;
}

bool drag_whole(const char* id, float width, std::uint32_t& value, float speed, std::uint32_t min,
                std::uint32_t max) {
    // The toolkit writes only while the field is active, and clamps what is dragged or typed.
    // Edited as a signed number, so that a typed "-3" ends at the minimum rather than
    // wrapping round to the maximum.
    std::int64_t edited = value;
    const std::int64_t lo = min, hi = max;
    ImGui::SetNextItemWidth(width);
    if (!ImGui::DragScalar(id, ImGuiDataType_S64, &edited, speed, &lo, &hi, "%lld",
                           ImGuiSliderFlags_AlwaysClamp)) {
        return false;
    }
    value = static_cast<std::uint32_t>(std::clamp(edited, lo, hi));
    return true;
}

bool drag_decimal(const char* id, float width, float& value, float speed, float min, float max,
                  const char* decimals_format) {
    ImGui::SetNextItemWidth(width);
    return ImGui::DragScalar(id, ImGuiDataType_Float, &value, speed, &min, &max, decimals_format,
                             ImGuiSliderFlags_AlwaysClamp);
}

bool slider_whole(const char* id, float width, std::uint32_t& value, std::uint32_t min,
                  std::uint32_t max, const char* format) {
    ImGui::SetNextItemWidth(width);
    return ImGui::SliderScalar(id, ImGuiDataType_U32, &value, &min, &max, format,
                               ImGuiSliderFlags_AlwaysClamp);
}

}  // namespace qb
