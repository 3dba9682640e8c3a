// The side panel's Jobs tab: the job list, its order and names, single jobs printed, and the
// paper saved. Moving, renaming and deleting take an undo snapshot and bump; selecting and
// printing leave the document alone. The rows only record what was clicked; the tab applies
// it after its last row, so that no list changes while it is drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace qb {

enum class JobActionWord : std::uint8_t { Select, Rename, Up, Down, Delete, Print };

// One action per frame; a later one in the frame replaces an earlier one.
struct JobAction {
    JobActionWord word = JobActionWord::Select;
    std::size_t index = 0;
};

// The name editor's commit: the job it was opened on (its identity) and the edited text.
struct RenameCommit {
    std::uint64_t job = 0;
    std::string text;
};

struct JobsReports {
    std::optional<JobAction> action;
    std::optional<RenameCommit> commit;
};

// A row's text: the name, a line break and the page count.
std::string job_row_text(const Job& job);

// Which of the five buttons take clicks.
struct JobButtons {
    bool move_up = false;
    bool move_down = false;
    bool rename = false;
    bool remove = false;
    bool print = false;
    bool operator==(const JobButtons&) const = default;
};
JobButtons job_buttons_enabled(const App& app);

// The identifiers of the job's pages, in page order: what "Print this job" prints.
std::vector<std::uint64_t> job_page_ids(const Job& job);

// Opens the name editor on job `index` (replacing any text being edited).
void open_rename_editor(App& app, std::size_t index);

// The editor closes whatever follows. A name that is empty after trimming, or a job that has
// gone since the editor opened, changes nothing but the status.
void apply_rename_commit(App& app, const RenameCommit& commit);
void apply_job_action(App& app, const JobAction& action);
// The commit first, then the action, as the tab applies them.
void apply_jobs_reports(App& app, JobsReports reports);

// The savings section's numbers for the sides as they are.
struct Savings {
    std::uint64_t pages = 0;
    std::uint64_t sheets = 0;  // sheets of paper, copies included
    std::uint64_t saved = 0;
    std::uint64_t percent = 0;
    bool operator==(const Savings&) const = default;
};
Savings paper_savings(const App& app);

// The tab's body, drawn by side_panel_ui while the tab is selected.
void jobs_tab_ui(App& app, bool dark);

}  // namespace qb
