// The status bar along the bottom of the window: the side shown, the counts of pages, jobs
// and sheets, the last status text and the zoom.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "app/app.h"

namespace qb {

// The four counts on the left of the bar.
struct StatusTexts {
    std::string side;    // "sheet 2 of 4 (back side)", "no sheets"
    std::string pages;   // "1 page", "4 pages"
    std::string jobs;    // "jobs: 2"
    std::string sheets;  // "sheets of paper: 2"
};

StatusTexts status_texts(const JobList& jobs, std::span<const SheetSide> sides,
                         std::size_t current_side);

// The zoom as the combo box shows it: "fit page", "fit width" or the rounded percentage.
std::string zoom_label(const ZoomMode& zoom);

// The combo box's entries, in order.
struct ZoomChoice {
    std::string label;
    ZoomMode zoom;
};
std::span<const ZoomChoice> zoom_choice_list();

// Whether the list marks `choice` as the current zoom.
bool zoom_choice_marked(const ZoomChoice& choice, const ZoomMode& zoom);

// The entries of the open combo box; a click sets `zoom`.
void zoom_choices(ZoomMode& zoom);

inline constexpr float kZoomComboWidth = 90.0f;

// A combo box bound to `zoom`, kZoomComboWidth wide.
void zoom_combo(ZoomMode& zoom);

// The bar's row; the zoom combo box is its last item, at the right end of the row whatever
// the status text.
void status_bar(const JobList& jobs, std::span<const SheetSide> sides, std::size_t current_side,
                ZoomMode& zoom, std::string_view status);

// The status bar's body.
void status_panel_contents(App& app);

}  // namespace qb
