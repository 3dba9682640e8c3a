// The side panel's Page tags tab: the page tags of the session, each with its name, rule,
// numbering and lines (headers, watermarks, footers with placeholders); new tags, the tag in
// use and deletion. The selected tag is edited as a copy written back when it differs. Page
// tags are not part of undo; every change to one, and putting one into use, bumps.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "app/app.h"
#include "model/page_tag.h"

namespace qb {

// The Insert menu's entries, in menu order.
inline constexpr std::array<std::string_view, 15> kPlaceholders = {
    "<Date>",    "<Time>",     "<Page>",   "<TotalPages>", "<User>",
    "<JobName>", "<Computer>", "<OS>",     "<Printer>",    "<Left>",
    "<Center>",  "<Right>",    "<Inside>", "<Outside>",    "<NewLine>"};

// The rule combo's texts, in TagApply order.
std::string_view tag_apply_text(TagApply apply);

// "New page tag": appended and selected, not yet in use.
void add_new_page_tag(App& app);
// "Use this tag".
void use_selected_tag(App& app);

// "Add line": a footer line with the page number.
TagItem new_tag_line();

// Applied after the rows: the selected tag deleted ("Delete page tag"), else the edited copy
// written back when it differs from `reference`, the tag as it was at the start of the frame.
// Deleting keeps the tag in use (and the selected one) where it is in the list: an earlier
// deletion moves the index down with it, deleting the one in use switches the page tag off.
void apply_tag_edit(App& app, const PageTag& edited, const PageTag& reference, bool delete_tag);

// The tab's body, drawn by side_panel_ui while the tab is selected.
void page_tags_tab_ui(App& app, bool dark);

}  // namespace qb
