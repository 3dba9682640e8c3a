/*
 * Turns one frame's pointer response into changes of the application state, plus an outcome that
 * tells the drawing code what to show. The drag lives in app.drag between frames: a start stores a
 * pan, a note drag or a page drag with its position, later frames update it, and the stop takes it
 * out again. Within a frame the start is handled before the movement and the movement before the
 * stop, so flags that arrive together still work in that order. A finished page drag is only
 * reported as a PageMove, and carrying it out is left to the caller.
 */
#include "app/preview/preview_pointer.h"

#include <algorithm>
#include <variant>

#include "app/commands.h"

namespace qb {

namespace {

std::optional<std::uint32_t> job_holding(const JobList& list, std::uint64_t page_id) {
    for (std::size_t j = 0; j < list.jobs.size(); ++j) {
        for (const Page& p : list.jobs[j].pages) {
            if (p.id == page_id) return static_cast<std::uint32_t>(j);
        }
    }
    return std::nullopt;
}

// The result points into the span, so it must not be kept beyond the frame whose list it came
// from.
const Placed* placed_of(std::span<const Placed> placed, std::uint64_t page_id) {
    for (const Placed& p : placed) {
        if (p.page_id == page_id) return &p;
    }
    return nullptr;
}

// Picks the kind of drag by priority: the hand tool or Shift pans even over a page, a press beside
// the pages pans too, and a note wins over the page it lies on.
void drag_started(App& app, const SingleViewFrame& f, const PreviewResponse& r, Point pos) {
    if (app.hand_tool || r.shift) {
        app.drag = Pan{pos.x, pos.y};
        return;
    }
    const std::optional<Placed> hit = cell_at_point(f.view, f.placed, pos);
    if (!hit) {
        app.drag = Pan{pos.x, pos.y};
        return;
    }
    if (auto note = note_at_point(f.view, app.job_list.jobs, *hit, pos)) {
        app.selected_note = NoteSelection{hit->page_id, *note};
        // Taken once, before the first movement; dragged() takes no further snapshot, however many
        // frames the drag lasts.
        push_undo(app);
        app.drag = NoteDrag{hit->page_id, *note, pos.x, pos.y};
    } else {
        app.selected_page = hit->page_id;
        app.drag = PageDrag{hit->page_id, pos.x, pos.y};
    }
}

void dragged(App& app, const SingleViewFrame& f, const PreviewResponse& r, Point pos,
             PointerOutcome& out) {
    if (!app.drag) return;
    if (auto* nd = std::get_if<NoteDrag>(&*app.drag)) {
        const Point old{nd->last_x, nd->last_y};
        // The last position moves on before the lookups that may return early. A frame in which
        // the page is not placed is therefore left out, not made up for by a jump later.
        nd->last_x = pos.x;
        nd->last_y = pos.y;
        const Placed* pp = placed_of(f.placed, nd->page_id);
        if (!pp) return;
        // Both ends of the step go through the same conversion, because notes are stored in page
        // coordinates and a difference in screen pixels would depend on the zoom.
        const Point a = screen_to_page(f.view, *pp, pos);
        const Point b = screen_to_page(f.view, *pp, old);
        // The drag holds an id and an index across frames, not pointers, so both are looked up and
        // checked again each time.
        if (Page* page = page_by_id_mut(app.job_list, nd->page_id);
            page && nd->note_index < page->notes.size()) {
            page->notes[nd->note_index].x += a.x - b.x;
            page->notes[nd->note_index].y += a.y - b.y;
        }
        bump(app);
    } else if (auto* pd = std::get_if<PageDrag>(&*app.drag)) {
        // Measured from the press, not from the last frame: pressed at (100, 100), a pointer at
        // (105, 100) is 5 px away and still shows no bar and leaves the edge timer alone.
        if (!beyond_drag_threshold({pd->press_x, pd->press_y}, pos)) return;
        out.cursor = PointerCursor::Grabbing;
        if (auto near = nearest_cell(f.placed, f.view, pos)) {
            const ScreenRect rect = f.view.to_screen(near->page_rect);
            // With a page from x = 200 to 300 the centre is 250, so a pointer at 260 puts the bar
            // at 303 and one at 240 puts it at 197.
            out.drop_bar = DropBar{drop_bar_x(pos.x, rect, 3.0f), 3.0f, rect.top, rect.bottom};
        }
        const auto zone =
            edge_zone(pos.x, f.area.left, f.area.right, app.current_side, app.sides.size());
        // Called without a zone as well, so that the timer also learns when the pointer has left
        // the edge. A turn changes current_side at once, while f still describes the side from
        // before it.
        step_edge_flip(app.edge_flip, app.current_side, zone, r.time);
        if (zone) {
            out.edge_band = zone;
            // A pointer resting in the zone brings no input, so the next frame has to be asked for
            // or the delay could not run out.
            out.request_frame = true;
        }
    } else if (auto* pan = std::get_if<Pan>(&*app.drag)) {
        app.pan.x += pos.x - pan->last_x;
        app.pan.y += pos.y - pan->last_y;
        pan->last_x = pos.x;
        pan->last_y = pos.y;
    }
}

// A drag starts where the button went down: the toolkit reports it only once the pointer
// has moved some pixels, by when it may lie over another note or page.
std::optional<Point> drag_start_position(const PreviewResponse& r) {
    return r.press_pos ? r.press_pos : r.interact_pos;
}

}  // namespace

std::optional<Point> release_position(const PreviewResponse& r) {
    if (r.hover_pos) return r.hover_pos;
    return r.interact_pos;
}

namespace {

struct DropTarget {
    std::uint64_t page_id;
    ScreenRect rect;  // the target page on the screen
};

// Ends any drag. A page dragged beyond the threshold moves beside the page that `find`
// gives for the release point: after it when released right of its centre.
template <class Find>
std::optional<PageMove> end_drag(App& app, const PreviewResponse& r, Find find) {
    // Takes the drag out before any return below, so pans and note drags end here too, without a
    // move.
    const std::optional<DragState> was = std::exchange(app.drag, std::nullopt);
    const auto* pd = was ? std::get_if<PageDrag>(&*was) : nullptr;
    const auto at = release_position(r);
    // The same threshold as during the drag: a page brought back close to its press point stays
    // where it was.
    if (!pd || !at || !beyond_drag_threshold({pd->press_x, pd->press_y}, *at)) {
        return std::nullopt;
    }
    const std::optional<DropTarget> target = find(*at);
    if (!target) return std::nullopt;
    // The comparison behind this is strict, so a release exactly on the centre goes before the
    // target.
    return PageMove{pd->page_id, target->page_id, drop_after(at->x, target->rect)};
}

}  // namespace

PointerOutcome single_view_pointer(App& app, const SingleViewFrame& f, const PreviewResponse& r) {
    PointerOutcome out;
    if (r.drag_started) {
        // The drag starts at the press point, so the movement below catches up on the pixels
        // before the report: pressed at x = 100 and now at 107, a pan moves 7 px in this first
        // frame.
        if (auto start = drag_start_position(r)) drag_started(app, f, r, *start);
    }
    if (r.dragged && r.interact_pos) dragged(app, f, r, *r.interact_pos, out);
    if (r.drag_stopped) {
        out.move = end_drag(app, r, [&](Point at) -> std::optional<DropTarget> {
            auto near = nearest_cell(f.placed, f.view, at);
            if (!near) return std::nullopt;
            return DropTarget{near->page_id, f.view.to_screen(near->page_rect)};
        });
        app.drag.reset();
        // The timer is kept in the application state, so one left over here could count towards
        // the next drag.
        app.edge_flip.reset();
    }
    if (r.clicked && r.interact_pos) {
        const Point pos = *r.interact_pos;
        const std::optional<Placed> hit = cell_at_point(f.view, f.placed, pos);
        // A miss is sorted out before pending_note is taken, so a click beside the pages keeps the
        // waiting note for the next click on one.
        if (!hit) {
            app.selected_page.reset();
            app.selected_note.reset();
        } else if (auto preset = std::exchange(app.pending_note, std::nullopt)) {
            const Point at = screen_to_page(f.view, *hit, pos);
            add_note(app, *preset, hit->page_id, PagePoint{at.x, at.y});
            app.selected_tab = SideTab::Notes;
        } else if (auto note = note_at_point(f.view, app.job_list.jobs, *hit, pos)) {
            app.selected_note = NoteSelection{hit->page_id, *note};
            app.selected_page = hit->page_id;
            app.selected_tab = SideTab::Notes;
        } else {
            app.selected_page = hit->page_id;
            app.selected_note.reset();
            // The selected job keeps its value when no job holds the page.
            if (auto job = job_holding(app.job_list, hit->page_id)) app.selected_job = job;
        }
    }
    // Adds a note only on a free spot of a page; on an existing note this changes nothing.
    if (r.double_clicked && r.interact_pos) {
        const Point pos = *r.interact_pos;
        if (auto hit = cell_at_point(f.view, f.placed, pos);
            hit && !note_at_point(f.view, app.job_list.jobs, *hit, pos)) {
            const Point at = screen_to_page(f.view, *hit, pos);
            add_note(app, "Text Note", hit->page_id, PagePoint{at.x, at.y});
            app.selected_tab = SideTab::Notes;
        }
    }
    if (r.hovered) {
        // Exactly 1 means no gesture. Otherwise the zoom takes the frame and the wheel neither
        // scrolls nor turns sides.
        if (r.zoom_factor != 1.0f) {
            // Starts from the percentage on display, so zooming out of a fitted view does not
            // jump. The result stays within 10 and 800: a factor of 2 at 500 gives 800.
            app.zoom =
                ZoomMode::at_percent(std::min(std::max(r.zoom_factor * f.percent, 10.0f), 800.0f));
        } else {
            // The steps below check no range themselves and rely on the side count passed here;
            // current_side is unsigned, so going below 0 would wrap round.
            switch (wheel_action(r.scroll_dy, f.sheet_h, f.area_h_less_margin, app.current_side,
                                 app.sides.size())) {
                case WheelAction::Scroll:
                    app.pan.y += r.scroll_dy;
                    break;
                case WheelAction::NextSide:
                    app.current_side += 1;
                    break;
                case WheelAction::PreviousSide:
                    app.current_side -= 1;
                    break;
                case WheelAction::None:
                    break;
            }
        }
    }
    return out;
}

PointerOutcome thumbnails_pointer(App& app, std::span<const ThumbnailTile> tiles,
                                  const PreviewResponse& r) {
    PointerOutcome out;
    // Read before a drag can start below, so the hover part goes by the state the frame began
    // with.
    const bool page_dragging = app.drag && std::holds_alternative<PageDrag>(*app.drag);
    if (r.hover_pos) {
        for (const ThumbnailTile& tile : tiles) {
            if (!tile.rect.contains(*r.hover_pos)) continue;
            if (auto hit = cell_at_point(tile.view(), tile.placed, *r.hover_pos)) {
                if (page_dragging) {
                    out.cursor = PointerCursor::Grabbing;
                } else {
                    out.hover_outline = tile.view().to_screen(hit->page_rect);
                    out.cursor = PointerCursor::Grab;
                }
            }
            // The first tile that contains the pointer decides, even when no page of it was hit.
            break;
        }
    }
    // A press between the pages starts no drag; there is no panning from here, unlike in the
    // single-side view.
    if (const auto start = drag_start_position(r); r.drag_started && start && !tiles.empty()) {
        if (auto hit = cell_in_thumbnails(tiles, *start)) {
            app.selected_page = hit->page_id;
            app.drag = PageDrag{hit->page_id, start->x, start->y};
        }
    }
    if (r.dragged && r.interact_pos && app.drag) {
        if (const auto* pd = std::get_if<PageDrag>(&*app.drag);
            pd && beyond_drag_threshold({pd->press_x, pd->press_y}, *r.interact_pos)) {
            const Point pos = *r.interact_pos;
            out.cursor = PointerCursor::Grabbing;
            if (auto near = nearest_cell_in_thumbnails(tiles, pos)) {
                // The bar stands 3 px beside the page and reaches 4 px past it at both ends: a
                // page from y = 50 to 150 gets a bar from 46 to 154.
                out.drop_bar = DropBar{drop_bar_x(pos.x, near->rect, 3.0f), 4.0f,
                                       near->rect.top - 4, near->rect.bottom + 4};
            }
            out.page_marker = pos;
        }
    }
    if (r.drag_stopped) {
        out.move = end_drag(app, r, [&](Point at) -> std::optional<DropTarget> {
            auto near = nearest_cell_in_thumbnails(tiles, at);
            if (!near) return std::nullopt;
            return DropTarget{near->page_id, near->rect};
        });
    }
    if (r.clicked && r.interact_pos) {
        if (auto hit = cell_in_thumbnails(tiles, *r.interact_pos)) {
            app.selected_page = hit->page_id;
        } else {
            // Only the page selection is cleared; the selected note and job stay.
            app.selected_page.reset();
        }
    }
    return out;
}

}  // namespace qb
