/*
 * Draws the job list, its buttons, the rename editor and the paper savings, and carries out what
 * the user does there. The drawing functions only note requests in JobsReports; they are applied
 * once the list, buttons and editor are drawn, so the jobs do not change while their rows are
 * walked. Changes to the list take an undo snapshot first and bump afterwards. Buttons and rows
 * name a job by its index within the frame, while the rename editor, which stays open across
 * frames, goes by the job's identity.
 */
#include "app/panels/jobs_tab.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "app/commands.h"
#include "app/panels/widgets.h"
#include "base/ascii.h"

namespace qb {

std::string job_row_text(const Job& job) {
    const std::size_t n = job.pages.size();
    return n == 1 ? job.name + "\n1 page" : fmt::format("{}\n{} pages", job.name, n);
}

JobButtons job_buttons_enabled(const App& app) {
    const std::size_t count = app.job_list.jobs.size();
    JobButtons b;
    if (!app.selected_job || *app.selected_job >= count) return b;
    const std::size_t i = *app.selected_job;
    // Of three jobs, the first can only move down, the last only up, and the middle one both ways.
    b.move_up = i > 0;
    b.move_down = i + 1 < count;
    b.rename = b.remove = b.print = true;
    return b;
}

std::vector<std::uint64_t> job_page_ids(const Job& job) {
    std::vector<std::uint64_t> ids;
    ids.reserve(job.pages.size());
    for (const Page& page : job.pages) ids.push_back(page.id);
    return ids;
}

void open_rename_editor(App& app, std::size_t index) {
    if (index >= app.job_list.jobs.size()) return;
    const Job& job = app.job_list.jobs[index];
    // The editor works on a copy of the name, so the job keeps its own until a commit is accepted.
    app.rename_text = job.name;
    app.renaming_job = job.identity;
}

void apply_rename_commit(App& app, const RenameCommit& commit) {
    // Closes the editor however the commit ends, also when the name is refused or the job is gone.
    app.rename_text.reset();
    const std::string_view name = trim_space(commit.text);
    if (name.empty()) {
        app.status = "Value cannot be empty.";
        return;
    }
    // The editor belongs to the job it was opened on, wherever that job is now.
    const std::optional<std::size_t> at = job_position(app.job_list, commit.job);
    if (!at) {
        app.status = "The job is no longer there; no name was changed.";
        return;
    }
    // Reached only after both checks, so a refused rename adds no undo step and leaves the redo
    // stack alone.
    push_undo(app);
    app.job_list.jobs[*at].name = std::string(name);
    bump(app);
}

namespace {

void select_job(App& app, std::size_t i) {
    app.selected_job = static_cast<std::uint32_t>(i);
    const Job& job = app.job_list.jobs[i];
    // A job without pages is still selected, but the preview stays on its current side.
    if (job.pages.empty()) return;
    layout_rebuild(app);
    if (auto side = side_showing_page(app.sides, job.pages.front().id)) app.current_side = *side;
}

void delete_job(App& app, std::size_t i) {
    push_undo(app);
    std::vector<Job>& jobs = app.job_list.jobs;
    jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(i));
    const std::size_t left = jobs.size();
    if (left == 0) {
        app.selected_job.reset();
    } else {
        // The job that moves into the gap is selected, or the new last one: deleting index 2 of
        // three jobs leaves two and selects index 1.
        app.selected_job = static_cast<std::uint32_t>(std::min(i, left - 1));
    }
    // The selected page or note may have belonged to the deleted job.
    app.selected_page.reset();
    app.selected_note.reset();
    bump(app);
}

}  // namespace

void apply_job_action(App& app, const JobAction& action) {
    std::vector<Job>& jobs = app.job_list.jobs;
    const std::size_t i = action.index;
    if (i >= jobs.size()) return;
    switch (action.word) {
        case JobActionWord::Up:
        case JobActionWord::Down: {
            const bool up = action.word == JobActionWord::Up;
            // Checked before the snapshot, so a move past either end adds no undo step.
            if (up ? i == 0 : i + 1 >= jobs.size()) return;
            const std::size_t to = up ? i - 1 : i + 1;
            push_undo(app);
            std::swap(jobs[i], jobs[to]);
            // The selection follows the moved job, so repeated clicks keep moving the same one.
            app.selected_job = static_cast<std::uint32_t>(to);
            bump(app);
            break;
        }
        case JobActionWord::Print: {
            // Only the sides that hold one of the job's pages.
            const std::vector<std::uint64_t> ids = job_page_ids(jobs[i]);
            print_all(app, std::span<const std::uint64_t>(ids));
            break;
        }
        case JobActionWord::Select:
            select_job(app, i);
            break;
        case JobActionWord::Rename:
            open_rename_editor(app, i);
            break;
        case JobActionWord::Delete:
            delete_job(app, i);
            break;
    }
}

void apply_jobs_reports(App& app, JobsReports reports) {
    // The commit goes first because it closes the editor; after a Rename action of the same frame
    // it would close the one just opened.
    if (reports.commit) apply_rename_commit(app, *reports.commit);
    if (reports.action) apply_job_action(app, *reports.action);
}

// Pages are those of one copy, while sheets and savings count all copies. Ten pages on 3 sheets in
// 2 copies give 6 sheets against 20 pages: 14 saved, 70 percent.
Savings paper_savings(const App& app) {
    Savings s;
    const std::uint64_t copies = std::max<std::uint64_t>(1, app.settings.copies);
    s.pages = total_pages(app.job_list);
    s.sheets = sheet_count(app.sides) * copies;
    const std::uint64_t pages = s.pages * copies;
    // The numbers are unsigned, so more sheets than pages must give 0 here instead of wrapping
    // round.
    s.saved = s.sheets > pages ? 0 : pages - s.sheets;
    s.percent = pages == 0 ? 0 : s.saved * 100 / pages;
    return s;
}

namespace {

constexpr float kRowHeight = 36.0f;
constexpr float kListMaxHeight = 260.0f;

void job_list_rows(const App& app, JobsReports& reports) {
    const std::vector<Job>& jobs = app.job_list.jobs;
    if (jobs.empty()) return;
    const float step = kRowHeight + ImGui::GetStyle().ItemSpacing.y;
    // The list grows with its rows up to the cap and scrolls beyond it: with a spacing of 4, six
    // rows take 240 px and seven would take 280, cut to 260.
    const float height = std::min(kListMaxHeight, step * static_cast<float>(jobs.size()));
    ImGui::BeginChild("JobList", ImVec2(0.0f, height), false);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const RowClick click =
            list_row(job_row_text(jobs[i]), app.selected_job == i, static_cast<int>(i), kRowHeight);
        if (click.clicked) reports.action = JobAction{JobActionWord::Select, i};
        // Set after the select request, so a rename wins when a row reports both clicks in one
        // frame.
        if (click.double_clicked) reports.action = JobAction{JobActionWord::Rename, i};
    }
    ImGui::EndChild();
}

void job_buttons_row(const App& app, JobsReports& reports) {
    const JobButtons enabled = job_buttons_enabled(app);
    // Without a selection the 0 only fills the gap: job_buttons_enabled then returns before it
    // turns on any button.
    const std::size_t index = app.selected_job.value_or(0);
    const std::array<std::pair<const char*, bool>, 5> buttons = {{
        {"Move up", enabled.move_up},
        {"Move down", enabled.move_down},
        {"Rename", enabled.rename},
        {"Delete", enabled.remove},
        {"Print this job", enabled.print},
    }};
    // In the same order as the buttons above, since one index reads both arrays.
    constexpr std::array words = {JobActionWord::Up, JobActionWord::Down, JobActionWord::Rename,
                                  JobActionWord::Delete, JobActionWord::Print};
    const ImGuiStyle& style = ImGui::GetStyle();
    for (std::size_t b = 0; b < buttons.size(); ++b) {
        const auto [label, on] = buttons[b];
        if (b > 0) {
            // The button's width is worked out before it is drawn, to decide whether it still fits
            // on the line.
            wrap_same_line(ImGui::CalcTextSize(label).x + style.FramePadding.x * 2.0f,
                           style.ItemSpacing.x);
        }
        ImGui::BeginDisabled(!on);
        if (ImGui::Button(label)) reports.action = JobAction{words[b], index};
        ImGui::EndDisabled();
        remember_target(label);
    }
}

bool enter_pressed() {
    // The false turns key repeat off, so holding Enter down counts once.
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

void job_rename_editor(App& app, JobsReports& reports) {
    if (!app.rename_text) return;
    // A widget of its own for each job, so that an editor opened on another job starts afresh.
    ImGui::PushID(static_cast<int>(app.renaming_job));
    text_field("##name", 0.0f, *app.rename_text);
    // Must directly follow the text field, as it asks about the last item drawn. The field also
    // ends editing when the focus goes elsewhere, so only an end that comes with Enter commits.
    const bool entered = ImGui::IsItemDeactivated() && enter_pressed();
    ImGui::SameLine();
    const bool ok = ImGui::Button("OK");
    remember_target("OK");
    ImGui::PopID();
    if (ok || entered) reports.commit = RenameCommit{app.renaming_job, *app.rename_text};
}

void savings_grid(const App& app) {
    const Savings s = paper_savings(app);
    const std::array<std::pair<std::string_view, std::string>, 5> rows = {{
        {"Pages", fmt::format("{}", s.pages)},
        {"Sheets of paper", fmt::format("{}", s.sheets)},
        {"Paper savings", fmt::format("{} sheets ({}%)", s.saved, s.percent)},
        {"Sheets printed", fmt::format("{}", app.sheets_printed)},
        {"Pages printed", fmt::format("{}", app.pages_printed)},
    }};
    // EndTable may be called only when BeginTable returned true, hence the early return.
    if (!ImGui::BeginTable("Savings", 2, ImGuiTableFlags_SizingFixedFit)) return;
    for (const auto& [label, value] : rows) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        plain_text(label);
        ImGui::TableNextColumn();
        plain_text(value);
    }
    ImGui::EndTable();
}

}  // namespace

void jobs_tab_ui(App& app, bool dark) {
    section_heading("Jobs", dark);
    JobsReports reports;
    job_list_rows(app, reports);
    if (app.job_list.jobs.empty()) {
        italic_text("No print jobs. Use Open, or drop files on this window.");
    }
    job_buttons_row(app, reports);
    job_rename_editor(app, reports);
    apply_jobs_reports(app, std::move(reports));

    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    section_heading("Savings", dark);
    // Runs after the reports are applied, so the savings already count a job moved or deleted in
    // this frame.
    layout_rebuild(app);
    savings_grid(app);
}

}  // namespace qb
