/*
 * Turns one frame's key presses into effects: side changes, zooming and note sizes act on the
 * state directly, the rest goes out through the caller's callback. The checks run one after
 * another, so several keys can act in one frame: Delete with Ctrl+Z deletes first, then undoes.
 */
#include "app/shortcuts.h"

#include "app/commands.h"

namespace qb {

void resize_selected_note(App& app, float factor) {
    if (!app.selected_note) return;
    const NoteSelection sel = *app.selected_note;
    push_undo(app);
    // A selection whose page or index no longer exists changes no note.
    if (Page* page = page_by_id_mut(app.job_list, sel.page_id);
        page && sel.index < page->notes.size()) {
        Note& note = page->notes[sel.index];
        note.w *= factor;
        note.h *= factor;
        keep_note_size_in_limits(note);
    }
    bump(app);
}

void apply_shortcuts(App& app, const PressedKeys& keys, float effective_zoom,
                     const std::function<void(Command)>& run) {
    constexpr int ctrl = keys::kModControl;
    constexpr int shift = keys::kModShift;
    const auto any = [&](int key) { return keys.pressed(key); };
    const auto with_ctrl = [&](int key) { return keys.pressed(key, ctrl); };

    if (any(keys::kPageDown) || keys.pressed(keys::kRight, 0, ctrl)) show_next_side(app);
    if (any(keys::kPageUp) || keys.pressed(keys::kLeft, 0, ctrl)) show_previous_side(app);
    if (any(keys::kHome)) show_first_side(app);
    if (any(keys::kEnd)) show_last_side(app);
    if (any(keys::kDelete)) run(Command::DeleteSelection);
    if (with_ctrl(keys::kZ)) run(Command::Undo);
    if (with_ctrl(keys::kY)) run(Command::Redo);
    if (with_ctrl(keys::kS)) run(Command::Save);
    if (with_ctrl(keys::kO)) run(Command::Open);
    if (with_ctrl(keys::kP)) run(Command::Print);
    if (with_ctrl(keys::kR)) run(Command::Rotate);

    const auto grow_keys = [&](int required, int forbidden) {
        return keys.pressed(keys::kKeypadAdd, required, forbidden) ||
               keys.pressed(keys::kEqual, required, forbidden);
    };
    const auto shrink_keys = [&](int required, int forbidden) {
        return keys.pressed(keys::kMinus, required, forbidden) ||
               keys.pressed(keys::kKeypadSubtract, required, forbidden);
    };
    {
        const bool minus = shrink_keys(ctrl | shift, 0);
        const bool plus = grow_keys(ctrl | shift, 0);
        if ((minus || plus) && app.selected_note) {
            // The factors are inverses: a width of 100 grows to 110 and shrinks back to 100,
            // limits aside. With both pressed, minus wins.
            resize_selected_note(app, minus ? 1.0f / 1.1f : 1.1f);
        }
    }
    {
        // Ctrl is forbidden here, so that resizing a note does not zoom as well; Shift may be
        // held, as plus often needs it.
        const bool plus = grow_keys(0, ctrl);
        const bool minus = shrink_keys(0, ctrl);
        if (plus || minus) zoom_step(app, plus, effective_zoom);
    }
    if (any(keys::kF11)) {
        // Flipped first, since the command is chosen from the new value.
        app.full_screen = !app.full_screen;
        run(app.full_screen ? Command::EnterFullScreen : Command::LeaveFullScreen);
    }
    if (any(keys::kEscape)) {
        // Each press peels off one layer: with a note selected in full screen, the first clears
        // the selection, the second leaves full screen, the third closes the window if esc_closes
        // is set.
        if (app.pending_note || app.selected_note) {
            app.pending_note.reset();
            app.selected_note.reset();
        } else if (app.full_screen) {
            app.full_screen = false;
            run(Command::LeaveFullScreen);
        } else if (app.esc_closes) {
            run(Command::CloseWindow);
        }
    }
    if (any(keys::kF5)) run(Command::RefreshPrinters);
}

}  // namespace qb
