/*
 * Lists the letterheads, edits the selected one and applies what its rows asked for. Name, company
 * and checkbox changes go straight into the stored letterhead while the widgets are drawn. Use and
 * delete are only noted in a LetterheadReports that lives for one frame and is applied after the
 * last widget, so the vector does not shrink while a reference into it is held. The letterhead in
 * use and the selected one are both indices into app.letterheads, so a deletion has to recompute
 * the two together.
 */
#include "app/panels/letterheads_tab.h"

#include <fmt/format.h>
#include <imgui.h>

#include <variant>

#include "app/panels/widgets.h"

namespace qb {

void create_letterhead_from_job(App& app) {
    const std::vector<Job>& jobs = app.job_list.jobs;
    // The stored index can be past the end of the list, so it is checked as well as the optional
    // itself.
    if (!app.selected_job || *app.selected_job >= jobs.size()) {
        app.status = "Select a job on the Jobs tab first.";
        return;
    }
    const Job& job = jobs[*app.selected_job];
    // front() needs at least one page; a job without pages leaves the list, the selection and the
    // status as they were.
    if (job.pages.empty()) return;
    // The page's picture is shared, not copied.
    app.letterheads.push_back(LetterheadDef{job.name, job.pages.front(), false, false});
    // Taken after the push_back: with two letterheads before, the size is now 3 and the new one is
    // selected as index 2.
    app.selected_letterhead = static_cast<std::uint32_t>(app.letterheads.size() - 1);
    app.status = fmt::format("New letterhead \"{}\"", job.name);
}

void apply_letterhead_reports(App& app, const LetterheadReports& reports) {
    bool changed = reports.changed;
    if (reports.use) {
        app.settings.use_letterhead = true;
        app.settings.letterhead = app.selected_letterhead;
        changed = true;
    }
    if (reports.remove && *reports.remove < app.letterheads.size()) {
        const std::size_t i = *reports.remove;
        // The size before the erase; both index corrections below are worked out against the old
        // list.
        const std::size_t count = app.letterheads.size();
        app.letterheads.erase(app.letterheads.begin() + static_cast<std::ptrdiff_t>(i));
        const auto in_use = index_after_removal(app.settings.letterhead, i, count);
        // With index 2 in use and 0 deleted, the result is 1. If the one in use is itself deleted
        // there is no result: the index falls back to 0 and the flag goes off, so that the first
        // letterhead does not silently take its place.
        app.settings.letterhead = in_use.value_or(0);
        if (!in_use) app.settings.use_letterhead = false;
        app.selected_letterhead = static_cast<std::uint32_t>(
            index_after_removal(app.selected_letterhead, i, count).value_or(0));
        changed = true;
    }
    if (changed) bump(app);
}

namespace {

constexpr float kRowHeight = 22.0f;

void letterhead_name_row(LetterheadDef& letterhead, LetterheadReports& reports) {
    ImGui::AlignTextToFramePadding();
    plain_text("Name");
    ImGui::SameLine();
    // The |= always evaluates its right side, so the field is drawn whatever was reported before;
    // a short-circuiting || could skip it.
    reports.changed |= text_field("##name", 180.0f, letterhead.name);
}

void letterhead_company_row(PageContent::Letterhead& content, LetterheadReports& reports) {
    ImGui::AlignTextToFramePadding();
    plain_text("Company");
    ImGui::SameLine();
    reports.changed |= text_field("##company", 180.0f, content.name);
}

void letterhead_buttons(LetterheadReports& reports, std::size_t selected) {
    if (ImGui::Button("Use this letterhead")) reports.use = true;
    remember_target("Use this letterhead");
    ImGui::SameLine();
    if (ImGui::Button("Delete letterhead")) reports.remove = selected;
    remember_target("Delete letterhead");
}

}  // namespace

void letterheads_tab_ui(App& app, bool dark) {
    section_heading("Letterheads", dark);
    for (std::size_t i = 0; i < app.letterheads.size(); ++i) {
        if (list_row(app.letterheads[i].name, app.selected_letterhead == i, static_cast<int>(i),
                     kRowHeight)
                .clicked) {
            app.selected_letterhead = static_cast<std::uint32_t>(i);
        }
    }
    // Must come before the reference below is taken: the push_back may move the vector's elements.
    // It also means a new letterhead is already edited in this frame.
    if (ImGui::Button("Create using current job")) create_letterhead_from_job(app);
    hover_text("Uses the first page of the selected job as a letterhead");
    remember_target("Create using current job");

    LetterheadReports reports;
    if (app.selected_letterhead < app.letterheads.size()) {
        const std::size_t selected = app.selected_letterhead;
        LetterheadDef& letterhead = app.letterheads[selected];
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        // Per letterhead, so that a field being typed in never carries over to another one.
        ImGui::PushID(static_cast<int>(selected));
        letterhead_name_row(letterhead, reports);
        // get_if yields null when the page holds another kind of content, and the company row is
        // then left out.
        if (auto* company = std::get_if<PageContent::Letterhead>(&letterhead.page.content.value)) {
            letterhead_company_row(*company, reports);
        }
        reports.changed |=
            ImGui::Checkbox("Apply to first document page only", &letterhead.first_page_only);
        reports.changed |=
            ImGui::Checkbox("Do not repeat the first page", &letterhead.skip_first_page);
        letterhead_buttons(reports, selected);
        ImGui::PopID();
    }
    apply_letterhead_reports(app, reports);
}

}  // namespace qb
