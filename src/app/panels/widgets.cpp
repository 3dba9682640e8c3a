/*
 * Draws the controls the panels share, on top of Dear ImGui's immediate mode, where a control is
 * submitted, drawn and read again in each frame. The typical path is to submit an item that
 * reserves space and takes the input, read its rectangle and hover state, and then paint text and
 * shapes over that rectangle through the window's draw list. Order matters because the toolkit's
 * queries refer to the last item submitted: hover_text(), wrap_same_line() and remember_target()
 * have to directly follow the item they concern. The one state kept here between frames is the map
 * of named item centres behind remember_target() and target_centre().
 */
#include "app/panels/widgets.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <imgui_stdlib.h>

#include "app/ui/ui_text.h"

namespace qb {
namespace {

ImU32 to_u32(Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }

// Icon colours of the buttons that print (or send to the printer).
bool has_accent_icon(std::string_view label) {
    // A prefix test, so "Print" and "Print & Close" both match, as would any other label that
    // starts with "Print". A label shorter than five bytes is compared whole, since substr() stops
    // at its end.
    return label.substr(0, 5) == "Print" || label == "Bypass";
}

constexpr float kIconSize = 21.0f;
constexpr float kCheckMarkSize = 11.0f;
constexpr float kLabelSize = 10.5f;

}  // namespace

void bar_placeholder() { ImGui::Dummy(ImVec2(0.0f, ImGui::GetFrameHeight())); }

bool ui_is_dark() {
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    return 0.299f * bg.x + 0.587f * bg.y + 0.114f * bg.z < 0.5f;
}

// The size is in bytes, not in characters: "Settings" (8) gives 58 wide, "Thumbnails" (10) gives
// 70. A label with accented letters reaches the wider size sooner.
ImVec2 toolbar_button_size(std::string_view label) {
    return ImVec2(label.size() >= 10 ? 70.0f : 58.0f, 50.0f);
}

// Picks colours only and draws nothing, so it needs no toolkit window. Selection comes before
// hover: a selected button keeps its accent fill under the pointer, and keeps fill and stroke even
// when disabled. Being disabled overrides the accent icon, but not the check mark.
ToolbarButtonLook toolbar_button_look(std::string_view label, bool enabled, bool selected,
                                      bool hovered, bool dark) {
    const Palette& colours = palette(dark);
    ToolbarButtonLook look;
    if (selected) {
        look.fill = colours.accent_fill;
        look.stroke = colours.accent;
    } else if (enabled && hovered) {
        look.fill = colours.button_hovered_fill;
    }
    if (!enabled) {
        look.label = colours.button_disabled_label;
        look.icon = colours.button_disabled_icon;
    } else {
        look.label = colours.button_label;
        look.icon = has_accent_icon(label) ? colours.accent : colours.button_icon;
    }
    look.check_mark = label == "Print & Close";
    return look;
}

ButtonResponse toolbar_button(std::string_view icon, std::string_view label, bool enabled,
                              bool selected) {
    const ImVec2 size = toolbar_button_size(label);
    ButtonResponse response;
    // The label is the button's identity, because "##button" is the same for all of them. Two
    // buttons with the same label in one ID scope would clash.
    ImGui::PushID(label.data(), label.data() + label.size());
    if (enabled) {
        response.clicked = ImGui::InvisibleButton("##button", size);
    } else {
        // Hover only: a disabled button takes no clicks.
        ImGui::Dummy(size);
    }
    response.hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    // Read before anything else is submitted, while the button is still the last item. What
    // follows only paints into the draw list, so the button also stays the last item for the
    // caller.
    response.min = ImGui::GetItemRectMin();
    response.max = ImGui::GetItemRectMax();

    const bool dark = ui_is_dark();
    const ToolbarButtonLook look =
        toolbar_button_look(label, enabled, selected, response.hovered, dark);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 e0(response.min.x + 1.0f, response.min.y + 1.0f);
    const ImVec2 e1(response.max.x - 1.0f, response.max.y - 1.0f);
    if (look.fill) list->AddRectFilled(e0, e1, to_u32(*look.fill), 4.0f);
    if (look.stroke) {
        // A further half pixel inwards, so that the 1 px stroke is centred on whole pixels and
        // stays inside the fill.
        list->AddRect(ImVec2(e0.x + 0.5f, e0.y + 0.5f), ImVec2(e1.x - 0.5f, e1.y - 0.5f),
                      to_u32(*look.stroke), 4.0f, 0, 1.0f);
    }
    const float cx = (response.min.x + response.max.x) * 0.5f;
    // In a button 50 high the icon is centred 18 below the top and the label 41 below it, 9 above
    // the bottom.
    draw_text(list, ImVec2(cx, response.min.y + 18.0f), Align::Center, Align::Center, icon,
              kIconSize, to_u32(look.icon));
    if (look.check_mark) {
        draw_text(list, ImVec2(cx + 13.0f, response.min.y + 24.0f), Align::Center, Align::Center,
                  "\u2714", kCheckMarkSize, to_u32(palette(dark).check_mark));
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
    // The line leaves 6 px free at both ends, so 34 of the 46 px are drawn.
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, min.y + 6.0f), ImVec2(x, max.y - 6.0f),
                                        to_u32(palette(ui_is_dark()).separator), 1.0f);
}

// Replaces byte for byte, so the length stays the same and "\r\n" becomes two spaces. UTF-8 text
// survives, because the bytes of its multi-byte characters are never below 0x80.
std::string single_line(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    return line;
}

std::string fitted_text(std::string_view text, float width) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (ImGui::CalcTextSize(begin, end).x <= width) return std::string(text);
    constexpr std::string_view kEllipsis = "\u2026";
    // What is left for the text once the ellipsis has its place: with a width of 100 and an
    // ellipsis 12 wide, the text gets 88.
    const float room =
        width - ImGui::CalcTextSize(kEllipsis.data(), kEllipsis.data() + kEllipsis.size()).x;
    if (room < 0.0f) return {};
    // The font stops at the last whole character that fits.
    const char* cut = begin;
    // `cut` starts at `begin`, so when not even the first character fits, the result is the
    // ellipsis alone.
    ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), room, 0.0f, begin, end, &cut);
    std::string fitted(begin, cut);
    fitted += kEllipsis;
    return fitted;
}

void coloured_text(std::string_view text, Rgb colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(to_u32(colour)));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
}

// Takes its colour from the current style and so follows the style's alpha, unlike
// toolbar_separator(), which reads the palette.
void row_separator() {
    const float height = ImGui::GetFrameHeight();
    ImGui::Dummy(ImVec2(1.0f, height));
    const ImVec2 min = ImGui::GetItemRectMin();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, min.y), ImVec2(min.x, min.y + height),
                                        ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
}

// ---- Controls of the side panel's tabs and the Settings window ----

namespace {

constexpr float kSmallTextSize = 11.0f;

}  // namespace

void section_heading(std::string_view text, bool dark) {
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    const Palette& colours = palette(dark);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(to_u32(colours.heading)));
    plain_text(text);
    ImGui::PopStyleColor();
    // Taken before the Dummy below, which moves the cursor on to the next line.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::Dummy(ImVec2(width, 1.0f));
    // Faded like the text when the section is disabled.
    ImGui::GetWindowDrawList()->AddRectFilled(
        at, ImVec2(at.x + width, at.y + 1.0f),
        ImGui::GetColorU32(ImGui::ColorConvertU32ToFloat4(to_u32(colours.heading_line))));
}

void wrap_same_line(float width, float spacing) {
    // Window position plus content maximum gives the right edge in screen coordinates, the same
    // ones the item rectangle uses. If the last item ends at 200, with spacing 8 and width 60, the
    // next would end at 268: it stays on the line when the edge is at 270 and wraps when it is at
    // 260.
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
    // Wraps long texts at 24 times the font size, 312 px for a 13 px font.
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
    // Has to come before the text is submitted, since it applies to the last item, which must
    // still be the entry.
    if (selected) ImGui::SetItemDefaultFocus();
    ImGui::SameLine();
    // Goes back to the entry's start, on the same line, so that entry and text together advance
    // the list by one row. Afterwards the last item is the text, not the entry.
    ImGui::SetCursorScreenPos(at);
    plain_text(text);
    ImGui::PopID();
    return clicked;
}

std::optional<std::size_t> choice_combo(const char* id, float width, std::string_view shown,
                                        std::span<const std::string_view> entries,
                                        std::optional<std::size_t> current) {
    ImGui::PushID(id);
    // Draw list, position and colour are taken before BeginCombo(), because an open combo makes
    // its popup the current window. Taken later, they would belong to the popup and the shown text
    // would land there.
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImU32 text_colour = ImGui::GetColorU32(ImGuiCol_Text);
    ImGui::SetNextItemWidth(width);
    const bool open = ImGui::BeginCombo("##combo", "");
    // The shown text over the box, clipped before the arrow; the toolkit's own preview
    // would cut it at "##".
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const float height = ImGui::GetFrameHeight();
    // Leaves out the arrow, a square as wide as the frame is high. With width 200, height 20 and
    // padding 4 the text is cut 178 from the left edge.
    const ImVec4 clip(at.x, at.y, at.x + width - height - pad.x * 0.5f, at.y + height);
    list->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(at.x + pad.x, at.y + pad.y),
                  text_colour, shown.data(), shown.data() + shown.size(), 0.0f, &clip);
    std::optional<std::size_t> clicked;
    if (open) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // An empty `current` equals no index, so then no entry is marked and a click on any of
            // them is returned.
            const bool is_current = current == i;
            if (plain_selectable(entries[i], is_current, static_cast<int>(i)) && !is_current) {
                clicked = i;
            }
        }
        ImGui::EndCombo();
    }
    // Comes after EndCombo(), which makes the outer window current again: the ID was pushed on
    // that window's stack.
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
    // Needs min <= max, as std::clamp is undefined otherwise. With a range of 1 to 400 a typed
    // "-3" gives 1 and a typed "900" gives 400, so the cast back cannot lose bits.
    value = static_cast<std::uint32_t>(std::clamp(edited, lo, hi));
    return true;
}

// The toolkit edits `value` in place and rounds a dragged value to the precision of
// `decimals_format`: with "%.1f" it moves in tenths.
bool drag_decimal(const char* id, float width, float& value, float speed, float min, float max,
                  const char* decimals_format) {
    ImGui::SetNextItemWidth(width);
    return ImGui::DragScalar(id, ImGuiDataType_Float, &value, speed, &min, &max, decimals_format,
                             ImGuiSliderFlags_AlwaysClamp);
}

// Edits the unsigned value directly, without the signed detour of drag_whole(). The toolkit's
// sliders accept 32-bit unsigned limits only up to half the type's range, so `max` has to stay
// below that.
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
    // The flag makes the row report the second press of a double click too; without it, `clicked`
    // would be false in the frame where the double click is seen.
    click.clicked = ImGui::Selectable("##row", selected, ImGuiSelectableFlags_AllowDoubleClick,
                                      ImVec2(0.0f, height));
    click.double_clicked = click.clicked && ImGui::IsItemHovered() &&
                           ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    // The text over the row, clipped to it, centred in its height.
    const ImVec2 row_max = ImGui::GetItemRectMax();
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    // A text 16 high in a row of 40 starts 12 down. One taller than the row starts at its top and
    // loses its lower end to the clip.
    const float top = at.y + std::max(0.0f, (height - size.y) * 0.5f);
    const ImVec4 clip(at.x, at.y, row_max.x, row_max.y);
    // Painted rather than submitted as an item, so the row is still the last item when this
    // returns and hover_text() can follow.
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
    // Marks where this text's vertices begin, so that the loop below leaves what was drawn earlier
    // in the window upright.
    const int first = list->VtxBuffer.Size;
    list->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
    // Slant the glyphs' corners: the further up, the further right.
    constexpr float kSlant = 0.2f;
    const float base = at.y + size.y;
    for (int i = first; i < list->VtxBuffer.Size; ++i) {
        ImDrawVert& v = list->VtxBuffer[i];
        // The bottom edge stays put; a corner 16 px above it moves 3.2 px to the right. The space
        // reserved above is that of the upright text, so the slant can reach slightly past it.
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
        // Clamped first, so the result always fits a byte, then rounded to nearest: 0.5 gives
        // 127.5 and becomes 128. Channels that were not edited come back as the byte they started
        // from.
        return static_cast<std::uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f));
    };
    const Rgb picked{byte(rgba[0]), byte(rgba[1]), byte(rgba[2])};
    // The picker can report a change too small to alter any byte; that counts as no change.
    if (picked == colour) return false;
    colour = picked;
    return true;
}

std::optional<std::uint64_t> index_after_removal(std::uint64_t index, std::size_t removed,
                                                 std::size_t count_before) {
    // `count_before` is the length before the removal. With 5 entries and entry 2 removed, index 4
    // becomes 3, index 1 stays, and 2 and 5 give none.
    if (index >= count_before || index == removed) return std::nullopt;
    return index > removed ? index - 1 : index;
}

namespace {

// The transparent std::less<> lets find() take a string_view without building a string. Nothing
// here erases entries, so a name keeps its last centre after its item is no longer drawn.
std::map<std::string, ScreenPoint, std::less<>>& targets() {
    static std::map<std::string, ScreenPoint, std::less<>> kept;
    return kept;
}

}  // namespace

void remember_target(std::string_view name) {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const ScreenPoint centre{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
    auto& kept = targets();
    // Looks the name up first, so that a string is built only the first time a name is seen and
    // not in each frame.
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
