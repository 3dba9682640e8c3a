// The side panel's Letterheads tab: the letterheads of the session, a new one made from the
// selected job's first page, the selected one edited, put into use and deleted. Letterheads
// are not part of undo; changes that can alter the output bump.
#pragma once

#include <cstddef>
#include <optional>

#include "app/app.h"

namespace qb {

// What the rows reported this frame.
struct LetterheadReports {
    bool changed = false;  // a field or checkbox of the selected letterhead
    bool use = false;
    std::optional<std::size_t> remove;
};

// "Create using current job": a letterhead from the selected job's first page, selected.
void create_letterhead_from_job(App& app);

// Applied after the rows. Removing a letterhead keeps the one in use (and the selected one)
// where it is in the list: an earlier removal moves the index down with it, removing the one
// in use switches the letterhead off.
void apply_letterhead_reports(App& app, const LetterheadReports& reports);

// The tab's body, drawn by side_panel_ui while the tab is selected.
void letterheads_tab_ui(App& app, bool dark);

}  // namespace qb
