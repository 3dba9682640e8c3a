/*
 * Turns the jobs, the sheet sides and the zoom into short texts and lays them out in one row.
 * status_bar places the counts from the left, works out the position of the zoom box from the
 * right edge, and gives the status text the room between them. The zoom is the one value written
 * back: its reference passes through zoom_combo to zoom_choices, which overwrites it on a click.
 */
#include "app/panels/status_bar.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/panels/widgets.h"

namespace qb {

StatusTexts status_texts(const JobList& jobs, std::span<const SheetSide> sides,
                         std::size_t current_side) {
    StatusTexts t;
    if (sides.empty()) {
        t.side = "no sheets";
    } else {
        std::string_view face;
        // Guards the subscript below; with an index out of range the text simply names no face.
        if (current_side < sides.size()) {
            switch (sides[current_side].face) {
                case SideFace::Front:
                    face = " (front side)";
                    break;
                case SideFace::Back:
                    face = " (back side)";
                    break;
                case SideFace::OneSided:
                    break;
            }
        }
        // The numbers count sides, not papers: for two sheets with front and back, index 1 gives
        // "sheet 2 of 4 (back side)".
        t.side = fmt::format("sheet {} of {}{}", current_side + 1, sides.size(), face);
    }
    const std::size_t pages = total_pages(jobs);
    t.pages = pages == 1 ? std::string("1 page") : fmt::format("{} pages", pages);
    t.jobs = fmt::format("jobs: {}", jobs.jobs.size());
    // The highest sheet index plus one, so the two sides of a sheet count once: indices 0, 0, 1, 1
    // give 2. Without sides it stays 0.
    std::uint64_t sheets = 0;
    for (const SheetSide& side : sides) sheets = std::max(sheets, side.sheet_index + 1);
    t.sheets = fmt::format("sheets of paper: {}", sheets);
    return t;
}

std::string zoom_label(const ZoomMode& zoom) {
    switch (zoom.kind) {
        case ZoomMode::Kind::FitPage:
            return "fit page";
        case ZoomMode::Kind::FitWidth:
            return "fit width";
        case ZoomMode::Kind::Percent:
            break;
    }
    // Halves away from zero; the percentage is kept within 10 … 800.
    return fmt::format("{}%", static_cast<long>(std::lround(zoom.percent)));
}

std::span<const ZoomChoice> zoom_choice_list() {
    // Static, because the returned span points into it and has to outlive the call.
    static const ZoomChoice kChoices[] = {
        {"fit page", ZoomMode::fit_page()},  {"fit width", ZoomMode::fit_width()},
        {"50%", ZoomMode::at_percent(50)},   {"75%", ZoomMode::at_percent(75)},
        {"100%", ZoomMode::at_percent(100)}, {"150%", ZoomMode::at_percent(150)},
        {"200%", ZoomMode::at_percent(200)},
    };
    return kChoices;
}

// The percentage is compared exactly, while zoom_label rounds it: at 99.6 the box shows "100%" but
// the "100%" entry is not marked.
bool zoom_choice_marked(const ZoomChoice& choice, const ZoomMode& zoom) {
    // A fitted zoom keeps a percentage of its own: only the kind tells a fitted choice.
    return choice.zoom.kind == zoom.kind &&
           (zoom.kind != ZoomMode::Kind::Percent || choice.zoom.percent == zoom.percent);
}

void zoom_choices(ZoomMode& zoom) {
    for (const ZoomChoice& choice : zoom_choice_list()) {
        if (ImGui::Selectable(choice.label.c_str(), zoom_choice_marked(choice, zoom))) {
            // The loop goes on after a click, so the entries below are already marked against the
            // new zoom.
            zoom = choice.zoom;
        }
    }
}

void zoom_combo(ZoomMode& zoom) {
    ImGui::SetNextItemWidth(kZoomComboWidth);
    // "##zoom" draws no label and keeps the identifier apart from the changing preview text.
    // EndCombo belongs inside the branch, as it may be called only when BeginCombo returned true.
    if (ImGui::BeginCombo("##zoom", zoom_label(zoom).c_str())) {
        zoom_choices(zoom);
        ImGui::EndCombo();
    }
}

void status_bar(const JobList& jobs, std::span<const SheetSide> sides, std::size_t current_side,
                ZoomMode& zoom, std::string_view status) {
    const StatusTexts t = status_texts(jobs, sides, current_side);
    const bool dark = ui_is_dark();
    ImGui::AlignTextToFramePadding();
    bool first = true;
    for (const std::string* text : {&t.side, &t.pages, &t.jobs, &t.sheets}) {
        if (!first) {
            ImGui::SameLine();
            row_separator();
            ImGui::SameLine();
        }
        first = false;
        ImGui::TextUnformatted(text->c_str());
    }
    ImGui::SameLine();
    row_separator();
    ImGui::SameLine();

    // "zoom:" and the combo box keep their place at the right end; the status text gets what
    // is left between, cut where it does not fit and shown whole on hover.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float label_w = ImGui::CalcTextSize("zoom:").x;
    // Subtracts everything to the right of this point: with a content edge at 800, spacing 8 and a
    // label 40 wide, "zoom:" starts at 800 - 90 - 8 - 40 = 662.
    const float zoom_at =
        ImGui::GetWindowContentRegionMax().x - kZoomComboWidth - spacing - label_w;
    // Job names and file names reach the status text: shown as they are.
    const std::string line = single_line(status);
    // Keeps one spacing free before "zoom:". With zoom_at 662, spacing 8 and the cursor at 400,
    // the text gets 254.
    const std::string shown = fitted_text(line, zoom_at - spacing - ImGui::GetCursorPosX());
    coloured_text(shown, palette(dark).status_text);
    if (shown != line) hover_text(line);

    ImGui::SameLine();
    // Has to come after SameLine, which sets the cursor just behind the status text; this moves it
    // on to the fixed place.
    ImGui::SetCursorPosX(zoom_at);
    ImGui::TextUnformatted("zoom:");
    ImGui::SameLine();
    zoom_combo(zoom);
}

void status_panel_contents(App& app) {
    status_bar(app.job_list, app.sides, app.current_side, app.zoom, app.status);
}

}  // namespace qb
