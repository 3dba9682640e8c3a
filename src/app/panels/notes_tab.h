// The side panel's Notes tab: the kinds of note to pick for the next click on a page or to add
// at once, and the editor of the note selected in the preview. Notes belong to the job list, so
// adding, changing and deleting one take an undo snapshot and bump; one drag or one typing in a
// field is one edit with one snapshot, though it changes the note in every frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/app.h"
#include "model/note.h"

namespace qb {

// The entries of the kind list, in list order; each is a note preset's name.
inline constexpr std::array<std::string_view, 12> kNoteKinds = {
    "Confidential", "Date stamp",  "Draft",     "Final",     "Internal Use Only", "Proof",
    "Urgent",       "Sticky Note", "Text Note", "Rectangle", "Ellipse",           "Highlight"};

// A click on an entry picks its kind for the next click on a page (a second click un-picks
// it); a double click adds the note at once.
enum class NoteKindWord : std::uint8_t { Pick, Add };
struct NoteKindReport {
    NoteKindWord word = NoteKindWord::Pick;
    std::string_view kind;
};
void apply_note_kind_report(App& app, const NoteKindReport& report);

// "Add note to the selected page": the pending kind, else a sticky note.
void add_note_button_clicked(App& app);

// The angle after a turn button: `angle` + `step`, brought into [-180, 180).
float turned_angle(float angle, float step);

// "Larger" and "Smaller": both sides times or divided by 1.1, then brought within the
// limits of the Width and Height fields.
void make_note_larger(Note& note);
void make_note_smaller(Note& note);

// Whether the Text row is shown.
bool note_has_text(NoteKind kind);

// The selected note, found by its page; a selection that no longer finds a note is cleared.
const Note* selected_note_of(App& app);

// Writes the edited copy of the selected note. `widget` is the toolkit's identity of the widget
// held active in this frame (0: none): a change from the same widget as the last frame's, with
// nothing else changed in between, continues that edit without a further snapshot.
void apply_note_edit(App& app, const Note& edited, std::uint32_t widget);

// The tab's body, drawn by side_panel_ui while the tab is selected.
void notes_tab_ui(App& app, bool dark);

}  // namespace qb
