/*
 * Draws the tab that edits the layout settings: printer and paper, duplex and copies, bypass, the
 * layout tiles and the options below them. Widgets write straight into the application's settings
 * as they are drawn, from top to bottom, so a change in one row already governs the rows after it
 * in the same frame. The functions before the unnamed namespace hold the rules on which controls
 * are live, what a combo shows and what a click changes. Tiles and the printer button are also
 * recorded by name, so that their centres can be looked up later.
 */
#include "app/panels/layout_tab.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>

#include "app/panels/printer_settings_window.h"
#include "app/panels/widgets.h"
#include "app/ui/ui_text.h"
#include "printing/printer_list.h"

namespace qb {

float gutter_shown_cm(float gutter_in) { return gutter_in * kCmPerInch; }

// The clamp is done in inches, so rounding in the centimetre field can't push the stored gutter
// past its limit or below zero.
float gutter_inches_from_cm(float cm) {
    return std::clamp(cm / kCmPerInch, 0.0f, kGutterMaxInches);
}

// Works out which controls take input from the settings alone, without drawing. Apart from the
// printer button, the binding and the sub-booklets row, every flag also needs bypass to be off.
LayoutControls layout_controls(const LayoutSettings& s, bool printer_dialog_open) {
    LayoutControls c;
    // Needs a named printer: an empty name and the PDF entry both mean output to a file. It is off
    // while a settings dialog is open, so a second one can't be started from here.
    c.printer_button = !s.printer.empty() && s.printer != kCreatePdfFile && !printer_dialog_open;
    c.binding = s.double_sided;
    c.layout_rows = !s.bypass;
    const bool on = c.layout_rows;
    const bool grid = s.layout == LayoutMode::TwoUp || s.layout == LayoutMode::FourUp ||
                      s.layout == LayoutMode::EightUp;
    const bool booklet = s.layout == LayoutMode::Booklet;
    const bool one_up = s.layout == LayoutMode::OneUp;
    c.across = on && grid;
    c.repeat_pages = on && grid;
    c.right_to_left = on && !one_up;
    c.lightness = on && s.lighten;
    c.letterhead_combo = on && s.use_letterhead;
    c.page_tag_combo = on && s.use_page_tag;
    c.borders = on && !booklet;
    c.border_style = on && !booklet && s.use_borders;
    c.smart_margins = on && s.use_margins;
    // The enlarge amount counts only for plain margins; smart margins switch it off even though
    // margins are on.
    c.enlarge = on && s.use_margins && !s.smart_margins;
    c.job_separation = on && s.use_separate_jobs;
    c.gutters = on && !one_up;
    c.gutter_value = on && !one_up && s.use_gutter;
    // Says whether the row is there at all, so it ignores bypass; the flag below says whether its
    // number can be edited.
    c.sub_booklets_row = booklet;
    c.sub_booklet_sheets = on && booklet && s.use_sub_booklets;
    return c;
}

// The views point into the caller's strings, so the printer list must outlive the result and stay
// unchanged meanwhile. The PDF entry comes last, which leaves it as the only choice when there are
// no printers.
std::vector<std::string_view> printer_choices(std::span<const std::string> printers) {
    std::vector<std::string_view> choices(printers.begin(), printers.end());
    choices.push_back(kCreatePdfFile);
    return choices;
}

std::string_view printer_shown(const std::string& printer) {
    return printer.empty() ? kCreatePdfFile : std::string_view(printer);
}

// An index can point past the list, for example 2 with two names; it then shows as "none" instead
// of reading out of range.
std::string_view named_item_shown(std::span<const std::string_view> names, std::uint64_t index) {
    return index < names.size() ? names[index] : std::string_view("none");
}

std::string_view layout_tile_label(LayoutMode mode) {
    switch (mode) {
        case LayoutMode::OneUp:
            return "1 up";
        case LayoutMode::TwoUp:
            return "2 up";
        case LayoutMode::FourUp:
            return "4 up";
        case LayoutMode::EightUp:
            return "8 up";
        case LayoutMode::Booklet:
            return "Booklet";
    }
    return {};
}

void click_layout_tile(LayoutSettings& settings, LayoutMode mode) {
    // Clicking the tile already chosen must change nothing, or it would overwrite a margins
    // setting the user made by hand.
    if (settings.layout == mode) return;
    settings.layout = mode;
    // A new layout resets the margins switch: off for one page per side, on for the others. Going
    // from 2 up to 1 up and back therefore ends with margins on.
    settings.use_margins = mode != LayoutMode::OneUp;
}

void printer_settings_button_clicked(App& app) {
    try {
        open_printer_settings(app);
    } catch (const std::system_error&) {
        // No thread, so no message would ever clear the flag and free the button again.
        app.printer_dialog_open = false;
        app.status = "Could not open the printer settings.";
    }
}

// `gutter_in` always holds inches; a value shown in centimetres is only written back when the
// user changed it, so it never drifts.
void gutter_value_row(float& gutter_in, bool& metric) {
    // The unit only changes how the number is shown and edited. Switching it with the buttons
    // below leaves the stored inches untouched.
    if (metric) {
        float shown = gutter_shown_cm(gutter_in);
        if (drag_decimal("##gutter-cm", 60.0f, shown, 0.05f, 0.0f, kGutterMaxCm, "%.2f")) {
            gutter_in = gutter_inches_from_cm(shown);
        }
    } else {
        drag_decimal("##gutter-in", 60.0f, gutter_in, 0.01f, 0.0f, kGutterMaxInches, "%.3f");
    }
    ImGui::SameLine();
    if (ImGui::RadioButton("in", !metric)) metric = false;
    ImGui::SameLine();
    if (ImGui::RadioButton("cm", metric)) metric = true;
}

namespace {

constexpr std::array kLayouts = {LayoutMode::OneUp, LayoutMode::TwoUp, LayoutMode::FourUp,
                                 LayoutMode::EightUp, LayoutMode::Booklet};

// The printer settings button's name for scripted input: its own label is "\u2026".
constexpr std::string_view kPrinterButtonTarget = "Printer settings";

// The order of this and the next three lists is part of their meaning: enum_combo converts a
// position directly into the enumeration's value, so entries must follow the variant order.
constexpr std::array<std::string_view, 7> kPaperChoices = {
    "Letter", "Legal", "Tabloid", "Executive", "A3", "A4", "A5"};
constexpr std::array<std::string_view, 2> kBindingChoices = {"long side", "short side"};
constexpr std::array<std::string_view, 4> kBorderStyleChoices = {"thin", "medium", "thick",
                                                                 "dashed"};
constexpr std::array<std::string_view, 3> kJobSeparationChoices = {"new sheet", "new side",
                                                                   "new printer job"};

constexpr float kSpace = 4.0f;

// A colour of the tab's own drawing, faded like the toolkit's widgets in a disabled row.
ImU32 faded(Rgb c) {
    // GetColorU32 multiplies in the style's current alpha, which BeginDisabled lowers; a colour
    // packed by hand would stay bright in a disabled section.
    return ImGui::GetColorU32(ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f));
}

void vertical_space(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

// An enumeration's combo: the entries in variant order, the current one shown.
template <typename Enum, std::size_t N>
void enum_combo(const char* id, float width, Enum& value,
                const std::array<std::string_view, N>& choices) {
    const auto current = static_cast<std::size_t>(value);
    // A value beyond the list shows an empty text rather than reading past the array.
    const std::string_view shown = current < N ? choices[current] : std::string_view();
    if (auto picked = choice_combo(id, width, shown, choices, current)) {
        value = static_cast<Enum>(*picked);
    }
}

// ---- Printer and paper ----

void printer_combo_row(App& app) {
    LayoutSettings& s = app.settings;
    const std::vector<std::string_view> choices = printer_choices(app.printers);
    // Stays empty when the stored name is not in the list, as with an empty name or a printer that
    // has gone. The combo still shows a text then, but has no current entry.
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i] == s.printer) {
            current = i;
            break;
        }
    }
    // Names as they can be shown (no control characters or broken UTF-8); a click stores the
    // name itself.
    std::vector<std::string> shown_names;
    // All names are stored before the views below are taken. Adding one afterwards could move the
    // strings and leave the views dangling.
    shown_names.reserve(choices.size());
    for (std::string_view name : choices) shown_names.push_back(printer_display_name(name));
    const std::vector<std::string_view> shown_choices(shown_names.begin(), shown_names.end());
    const std::string shown = printer_display_name(printer_shown(s.printer));
    if (auto picked = choice_combo("printer", 150.0f, shown, shown_choices, current)) {
        // The position is the same in both lists, so it picks the unaltered name; the display name
        // might not match the printer on the next comparison.
        s.printer = std::string(choices[*picked]);
    }
    ImGui::SameLine(0.0f, 3.0f);
    // Asked after the combo, so a printer picked in this frame already enables or disables the
    // button.
    ImGui::BeginDisabled(!layout_controls(s, app.printer_dialog_open).printer_button);
    const float width =
        std::max(26.0f, ImGui::CalcTextSize("\u2026").x + ImGui::GetStyle().FramePadding.x * 2.0f);
    if (ImGui::Button("\u2026", ImVec2(width, 0.0f))) printer_settings_button_clicked(app);
    remember_target(kPrinterButtonTarget);
    hover_text("Printer settings: paper, tray, quality and other options of this printer");
    ImGui::EndDisabled();
}

void printer_paper_grid(App& app) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 6.0f));
    const float x0 = ImGui::GetCursorPosX();
    // Both combos start after the wider of the two labels, which keeps them in one column whatever
    // the font.
    const float column =
        x0 + std::max(ImGui::CalcTextSize("Printer").x, ImGui::CalcTextSize("Paper").x) + 6.0f;
    ImGui::AlignTextToFramePadding();
    plain_text("Printer");
    ImGui::SameLine(column);
    printer_combo_row(app);
    ImGui::AlignTextToFramePadding();
    plain_text("Paper");
    ImGui::SameLine(column);
    enum_combo("paper", 180.0f, app.settings.paper, kPaperChoices);
    ImGui::PopStyleVar();
}

// ---- Duplex, copies, bypass ----

void double_sided_row(bool& double_sided, Binding& binding) {
    ImGui::Checkbox("Double-sided", &double_sided);
    ImGui::SameLine();
    // Only the combo is disabled; the binding keeps its value and returns when double-sided is
    // ticked again.
    ImGui::BeginDisabled(!double_sided);
    enum_combo("binding", 90.0f, binding, kBindingChoices);
    ImGui::EndDisabled();
}

void copies_row(std::uint32_t& copies, bool& collate) {
    ImGui::AlignTextToFramePadding();
    plain_text("Copies");
    ImGui::SameLine();
    drag_whole("##copies", 56.0f, copies, 0.25f, 1, 999);
    ImGui::SameLine();
    ImGui::Checkbox("Collate", &collate);
}

void bypass_row(bool& bypass, bool dark) {
    // Strong text: the theme's brightest text colour.
    const Rgb strong = palette(dark).strong_text;
    // Popped right after the checkbox, so the strong colour does not reach the hint or the small
    // text below.
    ImGui::PushStyleColor(ImGuiCol_Text,
                          ImVec4(strong.r / 255.0f, strong.g / 255.0f, strong.b / 255.0f, 1.0f));
    ImGui::Checkbox("Bypass", &bypass);
    ImGui::PopStyleColor();
    hover_text(
        "Send the print jobs to the destination printer unchanged: no layout, page tags, "
        "letterhead, notes or other changes");
    if (bypass) small_text("Jobs go to the printer exactly as they were printed.");
}

// ---- Layout picker ----

struct TileGrid {
    int columns;
    int rows;
    bool portrait;
};

TileGrid tile_grid(LayoutMode mode) {
    switch (mode) {
        case LayoutMode::OneUp:
            return {1, 1, true};
        case LayoutMode::TwoUp:
            return {2, 1, false};
        case LayoutMode::FourUp:
            return {2, 2, true};
        case LayoutMode::EightUp:
            return {4, 2, false};
        case LayoutMode::Booklet:
            return {2, 1, false};
    }
    // Reached only by a value outside the enumeration. It must not be zero, since the sheet's size
    // is divided by the columns and rows.
    return {1, 1, true};
}

// The miniature sheet of one tile, with its page cells and suggested text lines.
void draw_tile_sheet(ImDrawList* list, LayoutMode mode, ImVec2 tile_min, bool dark) {
    const TileGrid grid = tile_grid(mode);
    // The tile is 50 wide, so 25 is its middle; 21 from the top leaves room for the label under
    // the sheet.
    const float cx = tile_min.x + 25.0f;
    const float cy = tile_min.y + 21.0f;
    // Half sizes: a portrait sheet is 25 by 33 and a landscape one 38 by 28.
    const float hw = grid.portrait ? 12.5f : 19.0f;
    const float hh = grid.portrait ? 16.5f : 14.0f;
    const ImVec2 s0(cx - hw, cy - hh), s1(cx + hw, cy + hh);
    const Palette& colours = palette(dark);
    list->AddRectFilled(s0, s1, faded(colours.tile_paper), 1.0f);
    list->AddRect(s0, s1, faded(colours.tile_paper_edge), 1.0f, 0, 1.0f);

    const float ix0 = s0.x + 2.5f, iy0 = s0.y + 2.5f;
    // The sheet less a border of 2.5 on each side, shared among the cells. For 8 up that is 33 / 4
    // = 8.25 wide and 23 / 2 = 11.5 high, and the inset of 1 around each cell leaves 6.25 by 9.5.
    const float cw = (s1.x - 2.5f - ix0) / static_cast<float>(grid.columns);
    const float ch = (s1.y - 2.5f - iy0) / static_cast<float>(grid.rows);
    for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.columns; ++c) {
            const float left = ix0 + cw * static_cast<float>(c) + 1.0f;
            const float top = iy0 + ch * static_cast<float>(r) + 1.0f;
            const float right = ix0 + cw * static_cast<float>(c + 1) - 1.0f;
            const float bottom = iy0 + ch * static_cast<float>(r + 1) - 1.0f;
            list->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), faded(colours.tile_cell));
            // About one line for every 3 units of height, from 1 to 6. An 8 up cell 9.5 high gets
            // 3 lines; the 1 up cell, 26 high, would get 8 and is held to 6.
            int n = static_cast<int>((bottom - top) / 3.0f);
            if (n < 2) n = 1;
            if (n > 6) n = 6;
            for (int i = 0; i < n; ++i) {
                const float y = top + 2.0f + 3.0f * static_cast<float>(i);
                // Leaves out a line that would touch or cross the cell's lower edge.
                if (y >= bottom - 1.0f) continue;
                list->AddLine(ImVec2(left + 1.5f, y), ImVec2(right - 1.5f, y),
                              faded(colours.tile_cell_lines), 0.7f);
            }
        }
    }
    if (mode == LayoutMode::Booklet) {
        // The fold line is all that tells this tile's sheet from the 2 up one, as both use the
        // same grid.
        list->AddLine(ImVec2(cx, s0.y), ImVec2(cx, s1.y), faded(colours.accent), 1.0f);
    }
}

void layout_picker(LayoutSettings& s, bool dark) {
    constexpr float kTileW = 50.0f, kTileH = 58.0f, kGap = 3.0f;
    const Palette& colours = palette(dark);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kGap, kGap));
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (std::size_t i = 0; i < kLayouts.size(); ++i) {
        const LayoutMode mode = kLayouts[i];
        if (i > 0) wrap_same_line(kTileW, kGap);
        // The buttons share the name "tile"; the pushed index gives each its own identity, without
        // which clicks would be mixed up.
        ImGui::PushID(static_cast<int>(i));
        const bool clicked = ImGui::InvisibleButton("tile", ImVec2(kTileW, kTileH));
        const bool hovered = ImGui::IsItemHovered();
        ImGui::PopID();
        // The rectangle belongs to the last item submitted, so it has to be read before another
        // item follows the button.
        const ImVec2 t0 = ImGui::GetItemRectMin(), t1 = ImGui::GetItemRectMax();
        remember_target(layout_tile_label(mode));

        // The background goes into the draw list first, because later shapes cover earlier ones;
        // the sheet and label come on top.
        if (mode == s.layout) {
            list->AddRectFilled(t0, t1, faded(colours.accent_fill), 4.0f);
            list->AddRect(t0, t1, faded(colours.accent), 4.0f, 0, 1.5f);
        } else if (hovered) {
            list->AddRectFilled(t0, t1, faded(colours.tile_hovered_fill), 4.0f);
        }
        draw_tile_sheet(list, mode, t0, dark);
        draw_text(list, ImVec2((t0.x + t1.x) * 0.5f, t1.y - 8.0f), Align::Center, Align::Center,
                  layout_tile_label(mode), 10.5f, faded(colours.tile_label));
        // Applied after the tile is drawn, so the clicked tile gets its selected look in the next
        // frame.
        if (clicked) click_layout_tile(s, mode);
    }
    ImGui::PopStyleVar();
}

void page_order_row(LayoutSettings& s) {
    // The dialog flag affects only the printer button, so any value would do in this row.
    const LayoutControls c = layout_controls(s, false);
    ImGui::BeginDisabled(!c.across);
    ImGui::Checkbox("Across", &s.across);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!c.repeat_pages);
    ImGui::Checkbox("Repeat pages", &s.repeat_pages);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!c.right_to_left);
    ImGui::Checkbox("Right to left", &s.right_to_left);
    ImGui::EndDisabled();
}

// ---- Options ----

void grayscale_lighten_row(LayoutSettings& s) {
    ImGui::Checkbox("Grayscale", &s.grayscale);
    ImGui::SameLine();
    ImGui::Checkbox("Lighten", &s.lighten);
    ImGui::SameLine();
    // Only the row's own switch is tested here. The enclosing section is disabled under bypass,
    // and a nested BeginDisabled(false) does not lift that.
    ImGui::BeginDisabled(!s.lighten);
    slider_whole("##lightness", 100.0f, s.lightness, 0, 90, "%u%%");
    ImGui::EndDisabled();
}

// The entries of a letterhead or page-tag combo: each item's name, in list order.
template <typename Item>
std::vector<std::string_view> named_item_choices(const std::vector<Item>& items) {
    std::vector<std::string_view> names;
    names.reserve(items.size());
    // The views borrow the names from the items, so the list must stay as it is until the combo
    // has been drawn.
    for (const Item& item : items) names.push_back(item.name);
    return names;
}

// A checkbox and the combo of the named item it turns on (a letterhead or a page tag).
void named_item_row(const char* label, const char* id, bool& use, std::uint64_t& index,
                    std::span<const std::string_view> names) {
    ImGui::Checkbox(label, &use);
    ImGui::SameLine();
    ImGui::BeginDisabled(!use);
    std::optional<std::size_t> current;
    // An index past the list marks no entry and is kept as it is until the user picks one.
    if (index < names.size()) current = static_cast<std::size_t>(index);
    if (auto picked = choice_combo(id, 140.0f, named_item_shown(names, index), names, current)) {
        index = *picked;
    }
    ImGui::EndDisabled();
}

void letterhead_row(App& app) {
    // The temporary list of names lives until the call returns, which is as long as the row uses
    // its span.
    named_item_row("Letterhead", "letterhead", app.settings.use_letterhead, app.settings.letterhead,
                   named_item_choices(app.letterheads));
}

void page_tag_row(App& app) {
    named_item_row("Page tag", "page-tag", app.settings.use_page_tag, app.settings.page_tag,
                   named_item_choices(app.page_tags));
}

void borders_row(LayoutSettings& s) {
    ImGui::BeginDisabled(!layout_controls(s, false).borders);
    ImGui::Checkbox("Borders", &s.use_borders);
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Computed afresh after the checkbox, so ticking Borders frees the style combo in the same
    // frame.
    ImGui::BeginDisabled(!layout_controls(s, false).border_style);
    enum_combo("border-style", 80.0f, s.border_style, kBorderStyleChoices);
    ImGui::EndDisabled();
}

void margins_row(LayoutSettings& s) {
    ImGui::Checkbox("Margins", &s.use_margins);
    hover_text("Trim the white margins of each page so its content prints larger");
    ImGui::SameLine();
    ImGui::BeginDisabled(!s.use_margins);
    ImGui::Checkbox("Smart", &s.smart_margins);
    hover_text("Trim to the printed part of each page");
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    plain_text("Enlarge");
    ImGui::SameLine();
    // The same rule as the `enlarge` flag of layout_controls without its bypass part, which the
    // enclosing section covers; the two have to be changed together.
    ImGui::BeginDisabled(!(s.use_margins && !s.smart_margins));
    slider_whole("##enlarge", 70.0f, s.enlarge, 1, 6, "%u");
    ImGui::EndDisabled();
}

void separate_jobs_row(LayoutSettings& s) {
    ImGui::Checkbox("Separate jobs", &s.use_separate_jobs);
    ImGui::SameLine();
    ImGui::BeginDisabled(!s.use_separate_jobs);
    enum_combo("job-separation", 110.0f, s.separate_jobs, kJobSeparationChoices);
    ImGui::EndDisabled();
}

void gutters_row(LayoutSettings& s) {
    ImGui::BeginDisabled(!layout_controls(s, false).gutters);
    ImGui::Checkbox("Gutters", &s.use_gutter);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!layout_controls(s, false).gutter_value);
    gutter_value_row(s.gutter_in, s.metric);
    ImGui::EndDisabled();
}

void sub_booklets_row(LayoutSettings& s) {
    ImGui::Checkbox("Sub-booklets of", &s.use_sub_booklets);
    ImGui::SameLine();
    ImGui::BeginDisabled(!s.use_sub_booklets);
    drag_whole("##sub-booklet-sheets", 44.0f, s.sub_booklet_sheets, 0.25f, 1, 50);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    plain_text("sheets");
    ImGui::EndDisabled();
}

void layout_options_section(App& app, bool dark) {
    LayoutSettings& s = app.settings;
    // Wraps both headings and every row down to the matching EndDisabled. The settings keep their
    // values under bypass and apply again once it is turned off.
    ImGui::BeginDisabled(s.bypass);
    section_heading("Layout", dark);
    layout_picker(s, dark);
    page_order_row(s);
    vertical_space(kSpace);
    section_heading("Options", dark);
    ImGui::Checkbox("Remove graphics", &s.remove_graphics);
    grayscale_lighten_row(s);
    letterhead_row(app);
    page_tag_row(app);
    borders_row(s);
    margins_row(s);
    separate_jobs_row(s);
    gutters_row(s);
    // Tested after the tiles were drawn, so clicking Booklet brings this row up in the same frame.
    if (s.layout == LayoutMode::Booklet) sub_booklets_row(s);
    ImGui::EndDisabled();
}

}  // namespace

void layout_tab_ui(App& app, bool dark) {
    LayoutSettings& s = app.settings;
    printer_paper_grid(app);
    double_sided_row(s.double_sided, s.binding);
    copies_row(s.copies, s.collate);
    vertical_space(kSpace);
    // Drawn before the section it disables, so ticking it greys the layout at once. The printer,
    // duplex and copies rows above stay usable under bypass.
    bypass_row(s.bypass, dark);
    layout_options_section(app, dark);
}

std::optional<ScreenPoint> layout_tile_centre(LayoutMode mode) {
    // The tile's visible label is also its lookup name, the one layout_picker recorded it under,
    // so a changed label changes both together.
    return target_centre(layout_tile_label(mode));
}

std::optional<ScreenPoint> printer_settings_button_centre() {
    return target_centre(kPrinterButtonTarget);
}

}  // namespace qb
