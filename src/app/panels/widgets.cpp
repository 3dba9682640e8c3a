#include "app/panels/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <imgui_stdlib.h>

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

// ---- Shared by the Jobs, Notes, Letterheads and Page tags tabs ----

RowClick list_row(std::string_view text, bool selected, int index, float height) {
    ImGui::PushID(index);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    RowClick click;
    click.clicked = ImGui::Selectable("##row", selected, ImGuiSelectableFlags_AllowDoubleClick,
                                      ImVec2(0.0f, height));
    click.double_clicked = click.clicked && ImGui::IsItemHovered() &&
                           ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    // The text over the row, clipped to it, centred in its height.
    const ImVec2 row_max = ImGui::GetItemRectMax();
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    const float top = at.y + std::max(0.0f, (height - size.y) * 0.5f);
    const ImVec4 clip(at.x, at.y, row_max.x, row_max.y);
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(),
                                        ImVec2(at.x + ImGui::GetStyle().FramePadding.x, top),
                                        ImGui::GetColorU32(ImGuiCol_Text), text.data(),
                                        text.data() + text.size(), 0.0f, &clip);
    ImGui::PopID();
    return click;
}

void italic_text(std::string_view text) {
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(size);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const int first = list->VtxBuffer.Size;
    list->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
    // Slant the glyphs' corners: the further up, the further right.
    constexpr float kSlant = 0.2f;
    const float base = at.y + size.y;
    for (int i = first; i < list->VtxBuffer.Size; ++i) {
        ImDrawVert& v = list->VtxBuffer[i];
        v.pos.x += (base - v.pos.y) * kSlant;
    }
}

bool text_field(const char* id, float width, std::string& text) {
    if (width > 0.0f) ImGui::SetNextItemWidth(width);
    return ImGui::InputText(id, &text);
}

bool colour_button(const char* id, Rgb& colour) {
    float rgba[4] = {colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, 1.0f};
    if (!ImGui::ColorEdit4(id, rgba, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) {
        return false;
    }
    const auto byte = [](float f) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f));
    };
    const Rgb picked{byte(rgba[0]), byte(rgba[1]), byte(rgba[2])};
    if (picked == colour) return false;
    colour = picked;
    return true;
}

std::optional<std::uint64_t> index_after_removal(std::uint64_t index, std::size_t removed,
                                                 std::size_t count_before) {
    if (index >= count_before || index == removed) return std::nullopt;
    return index > removed ? index - 1 : index;
}

namespace {

std::map<std::string, ScreenPoint, std::less<>>& targets() {
    static std::map<std::string, ScreenPoint, std::less<>> kept;
    return kept;
}

}  // namespace

void remember_target(std::string_view name) {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const ScreenPoint centre{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
    auto& kept = targets();
    if (auto it = kept.find(name); it != kept.end()) {
        it->second = centre;
    } else {
        kept.emplace(std::string(name), centre);
    }
}

std::optional<ScreenPoint> target_centre(std::string_view name) {
    const auto& kept = targets();
    if (auto it = kept.find(name); it != kept.end()) return it->second;
    return std::nullopt;
}

}  // namespace qb
