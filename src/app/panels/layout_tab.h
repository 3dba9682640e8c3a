// The side panel's Layout tab: the printer, the paper and every layout setting. Each control
// writes its field of `settings` at once; the side panel compares the record before and after
// the tab and bumps once for any change. The tab takes no undo snapshot.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/drag_test.h"
#include "model/layout_settings.h"

namespace qb {

// The printer entry that means "write a PDF file instead of printing".
inline constexpr std::string_view kCreatePdfFile = "Create PDF file";

// Gutters are stored in inches and shown in centimetres when `metric` is on. The centimetre
// range is the inch range converted, so that every stored gutter can be shown and set.
inline constexpr float kCmPerInch = 2.54f;
inline constexpr float kGutterMaxInches = 2.0f;
inline constexpr float kGutterMaxCm = kGutterMaxInches * kCmPerInch;

float gutter_shown_cm(float gutter_in);
// Inches for centimetres the user set, inside the inch range.
float gutter_inches_from_cm(float cm);

// Which controls take input for the settings as they are; the rest are drawn disabled.
// Everything from the "Layout" heading down is off while `bypass` is on.
struct LayoutControls {
    bool printer_button = false;
    bool binding = false;
    bool layout_rows = false;  // the picker and every row below the "Layout" heading
    bool across = false;
    bool repeat_pages = false;
    bool right_to_left = false;
    bool lightness = false;
    bool letterhead_combo = false;
    bool page_tag_combo = false;
    bool borders = false;
    bool border_style = false;
    bool smart_margins = false;
    bool enlarge = false;
    bool job_separation = false;
    bool gutters = false;
    bool gutter_value = false;
    bool sub_booklets_row = false;  // drawn only for booklets
    bool sub_booklet_sheets = false;
    bool operator==(const LayoutControls&) const = default;
};

LayoutControls layout_controls(const LayoutSettings& settings, bool printer_dialog_open);

// The printer combo's entries: the printers in list order, then "Create PDF file".
std::vector<std::string_view> printer_choices(std::span<const std::string> printers);
// What the printer combo shows.
std::string_view printer_shown(const std::string& printer);

// The combo text of a letterhead or page-tag index: its name, or "none" past the list.
std::string_view named_item_shown(std::span<const std::string_view> names, std::uint64_t index);

// The tile texts of the layout picker, in LayoutMode order.
std::string_view layout_tile_label(LayoutMode mode);

// A click on the tile of `mode`: another layout turns the margins on, for "1 up" off; the
// current tile changes nothing.
void click_layout_tile(LayoutSettings& settings, LayoutMode mode);

// The "…" button: opens the chosen printer's settings dialog on a worker. When the worker
// cannot be started, the dialog is not counted as open and the status says so.
void printer_settings_button_clicked(App& app);

// The gutter field in the unit `metric` chooses, and the "in" and "cm" radio buttons.
void gutter_value_row(float& gutter_in, bool& metric);

// The tab's body, drawn by side_panel_ui while the tab is selected.
void layout_tab_ui(App& app, bool dark);

// Where the tab drew some of its controls in the last frame, in window pixels, for scripted
// input; none before they were drawn. Both read the targets of widgets.h.
std::optional<ScreenPoint> layout_tile_centre(LayoutMode mode);
std::optional<ScreenPoint> printer_settings_button_centre();

}  // namespace qb
