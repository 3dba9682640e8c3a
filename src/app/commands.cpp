#include "app/commands.h"

#include "model/note.h"

namespace qb {

void push_undo(App& app) {
    app.undo_stack.push_back(app.job_list);
    if (app.undo_stack.size() > kMaxUndoSnapshots) {
        app.undo_stack.erase(app.undo_stack.begin(),
                             app.undo_stack.end() - static_cast<std::ptrdiff_t>(kMaxUndoSnapshots));
    }
    app.redo_stack.clear();
}

void add_note(App& app, std::string_view name, std::optional<std::uint64_t> page,
              std::optional<PagePoint> point) {
    layout_rebuild(app);
    std::optional<std::uint64_t> target = page ? page : app.selected_page;
    if (!target && app.current_side < app.sides.size()) {
        for (const SideCell& cell : app.sides[app.current_side].cells) {
            if (cell.page_id) {
                target = cell.page_id;
                break;
            }
        }
    }
    if (!target) {
        app.status = "There is no page to add the note to.";
        return;
    }
    push_undo(app);
    if (Page* p = page_by_id_mut(app.job_list, *target)) {
        Note note = note_from_preset(name);
        const PagePoint at = point ? *point : PagePoint{p->w * 0.5f, p->h / 3.0f};
        note.x = at.x;
        note.y = at.y;
        p->notes.push_back(std::move(note));
        app.selected_note = NoteSelection{*target, static_cast<std::uint32_t>(p->notes.size() - 1)};
    }
    bump(app);
}

}  // namespace qb
