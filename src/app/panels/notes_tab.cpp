/*
 * Draws the tab and turns its clicks and field changes into edits of the job list. Each frame, the
 * kind list and the add button run first, sharing `pending_note`. Then the selected note is looked
 * up afresh and its widgets change a copy, which is written back when it differs. `note_edit`
 * remembers the last write, so that a drag lasting many frames shares one undo snapshot.
 */
#include "app/panels/notes_tab.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/commands.h"
#include "app/panels/widgets.h"

namespace qb {

// Add drops the pending kind first, so that a pick left from an earlier click does not stay armed
// after the note is added.
void apply_note_kind_report(App& app, const NoteKindReport& report) {
    if (report.word == NoteKindWord::Add) {
        app.pending_note.reset();
        add_note(app, report.kind, std::nullopt, std::nullopt);
        return;
    }
    if (app.pending_note == report.kind) {
        app.pending_note.reset();
    } else {
        app.pending_note = std::string(report.kind);
    }
}

void add_note_button_clicked(App& app) {
    // Copied out before the reset below empties the optional.
    const std::string kind = app.pending_note.value_or("Sticky Note");
    app.pending_note.reset();
    add_note(app, kind, std::nullopt, std::nullopt);
}

// Shifts by 180, wraps into one turn and shifts back: 170 + 45 gives 395, wraps to 35 and returns
// -145. A result of exactly 180 comes out as -180.
float turned_angle(float angle, float step) {
    float r = std::fmod(angle + step + 180.0f, 360.0f);
    // fmod keeps the sign of its dividend: -170 - 45 gives -35 here, which becomes 325 and returns
    // 145.
    if (r < 0.0f) r += 360.0f;
    return r - 180.0f;
}

void make_note_larger(Note& note) {
    note.w *= 1.1f;
    note.h *= 1.1f;
    keep_note_size_in_limits(note);
}

void make_note_smaller(Note& note) {
    note.w /= 1.1f;
    note.h /= 1.1f;
    keep_note_size_in_limits(note);
}

bool note_has_text(NoteKind kind) {
    return kind == NoteKind::Stamp || kind == NoteKind::Sticky || kind == NoteKind::Text;
}

// The pointer leads into the page's own note vector, so copy the note before anything can change
// that list.
const Note* selected_note_of(App& app) {
    if (!app.selected_note) return nullptr;
    const NoteSelection sel = *app.selected_note;
    const Page* page = page_by_id(app.job_list, sel.page_id);
    if (!page || sel.index >= page->notes.size()) {
        app.selected_note.reset();
        return nullptr;
    }
    return &page->notes[sel.index];
}

void apply_note_edit(App& app, const Note& edited, std::uint32_t widget) {
    if (!app.selected_note) return;
    const NoteSelection sel = *app.selected_note;
    // The generation must still be the one this edit's last write left behind; a bump from
    // elsewhere in between makes the next change take its own snapshot. Widget 0 never continues
    // an edit.
    const bool continuing = widget != 0 && app.note_edit && app.note_edit->widget == widget &&
                            app.note_edit->note == sel &&
                            app.note_edit->generation == app.generation;
    if (!continuing) push_undo(app);
    if (Page* page = page_by_id_mut(app.job_list, sel.page_id);
        page && sel.index < page->notes.size()) {
        page->notes[sel.index] = edited;
    }
    bump(app);
    if (widget != 0) {
        // Recorded after the bump; an earlier generation would not match in the next frame, and
        // each frame of a drag would push a snapshot.
        app.note_edit = NoteEdit{sel, widget, app.generation};
    } else {
        app.note_edit.reset();
    }
}

namespace {

constexpr float kKindRowHeight = 22.0f;
constexpr float kKindListMaxHeight = 250.0f;
constexpr float kFieldWidth = 120.0f;

std::optional<NoteKindReport> note_kind_list(const App& app) {
    std::optional<NoteKindReport> report;
    const float step = kKindRowHeight + ImGui::GetStyle().ItemSpacing.y;
    // With a spacing of 4, twelve rows need 12 * 26 = 312, so the list is capped at 250 and
    // scrolls.
    const float height = std::min(kKindListMaxHeight, step * static_cast<float>(kNoteKinds.size()));
    ImGui::BeginChild("NoteKinds", ImVec2(0.0f, height), false);
    for (std::size_t i = 0; i < kNoteKinds.size(); ++i) {
        const std::string_view kind = kNoteKinds[i];
        const RowClick click =
            list_row(kind, app.pending_note == kind, static_cast<int>(i), kKindRowHeight);
        remember_target(kind);
        // Tested before the single click, so a frame reporting both counts as Add. The reported
        // kind views the constant table and outlives this call.
        if (click.double_clicked) {
            report = NoteKindReport{NoteKindWord::Add, kind};
        } else if (click.clicked) {
            report = NoteKindReport{NoteKindWord::Pick, kind};
        }
    }
    ImGui::EndChild();
    return report;
}

void grid_label(const char* label) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    plain_text(label);
    ImGui::TableNextColumn();
}

void note_angle_editor(float& angle) {
    drag_decimal("##angle", 70.0f, angle, 1.0f, -180.0f, 180.0f, "%.1f\u00b0");
    ImGui::SameLine();
    if (ImGui::SmallButton("-45\u00b0")) angle = turned_angle(angle, -45.0f);
    ImGui::SameLine();
    if (ImGui::SmallButton("+45\u00b0")) angle = turned_angle(angle, 45.0f);
    remember_target("+45");
}

void note_editor_grid(Note& note) {
    // ImGui wants EndTable only after a BeginTable that returned true.
    if (!ImGui::BeginTable("NoteEditor", 2, ImGuiTableFlags_SizingFixedFit)) return;
    if (note_has_text(note.kind)) {
        grid_label("Text");
        text_field("##text", 160.0f, note.text);
    }
    grid_label("Color");
    colour_button("##color", note.color);
    grid_label("Width");
    drag_decimal("##width", kFieldWidth, note.w, 1.0f, kNoteMinWidth, kNoteMaxWidth, "%.1f pt");
    remember_target("Width");
    grid_label("Height");
    drag_decimal("##height", kFieldWidth, note.h, 1.0f, kNoteMinHeight, kNoteMaxHeight, "%.1f pt");
    grid_label("Angle");
    note_angle_editor(note.angle);
    ImGui::EndTable();
}

// Returns true when "Delete note" was clicked.
bool note_buttons_row(Note& note) {
    if (ImGui::Button("Larger")) make_note_larger(note);
    hover_text("Ctrl+Shift +");
    remember_target("Larger");
    ImGui::SameLine();
    if (ImGui::Button("Smaller")) make_note_smaller(note);
    hover_text("Ctrl+Shift -");
    remember_target("Smaller");
    ImGui::SameLine();
    const bool remove = ImGui::Button("Delete note");
    remember_target("Delete note");
    return remove;
}

void selected_note_editor(App& app) {
    // A note that has gone (its page deleted, say) ends the tab quietly.
    const Note* found = selected_note_of(app);
    if (!found) return;
    const Note reference = *found;
    Note edited = reference;
    // Per selection, so that a field held active never carries over to another note.
    ImGui::PushID(static_cast<int>(app.selected_note->page_id));
    ImGui::PushID(static_cast<int>(app.selected_note->index));
    note_editor_grid(edited);
    const bool remove = note_buttons_row(edited);
    ImGui::PopID();
    ImGui::PopID();

    // Read after the widgets have run. A dragged field still holds the active ID, while a button
    // clicked with the mouse has already released it, so each press of "Larger" arrives as 0 and
    // gets its own snapshot.
    const std::uint32_t active = ImGui::GetActiveID();
    // Deletion wins over field changes made in the same frame.
    if (remove) {
        app.note_edit.reset();
        delete_selection(app);
    } else if (!(edited == reference)) {
        apply_note_edit(app, edited, active);
    } else if (active == 0) {
        app.note_edit.reset();
    }
}

}  // namespace

void notes_tab_ui(App& app, bool dark) {
    section_heading("Notes", dark);
    small_text("Pick a note, then click on a page to place it.");
    if (const auto report = note_kind_list(app)) apply_note_kind_report(app, *report);
    if (ImGui::Button("Add note to the selected page")) add_note_button_clicked(app);
    remember_target("Add note to the selected page");

    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    section_heading("Selected note", dark);
    if (!app.selected_note) {
        italic_text("Click a note on a page to change it.");
        return;
    }
    selected_note_editor(app);
}

}  // namespace qb
