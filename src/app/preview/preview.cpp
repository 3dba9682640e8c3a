/*
 * Draws the sheet preview inside one invisible ImGui button that covers the panel, and feeds the
 * pointer to it. preview_ui rebuilds the layout, adds the button, turns ImGui's item state into a
 * PreviewResponse and hands that to the single-side or the thumbnails view. Each view draws from
 * the state as it stands, then lets the pointer code change App, shows the returned PointerOutcome
 * and applies a page move last. So pan, selection and side changes made by the pointer code show
 * in the next frame. Both views share app.pan: the sheet's offset in one, the scroll position in
 * the other.
 */
#include "app/preview/preview.h"

#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <variant>
#include <vector>

#include "app/commands.h"
#include "app/preview/hit_test.h"
#include "app/preview/preview_geometry.h"
#include "app/preview/preview_pointer.h"
#include "app/preview/side_texture.h"
#include "app/self_test.h"
#include "app/ui/ui_text.h"

namespace qb {

namespace {

// One notch of the wheel scrolls this far.
constexpr float kWheelStepPx = 50.0f;
// Ctrl and one notch of the wheel zoom by this factor.
constexpr float kWheelZoomFactor = 1.1f;

constexpr ImU32 rgba(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }
ImU32 rgba(Rgb c, int a = 255) { return IM_COL32(c.r, c.g, c.b, a); }
// The preview's marks and labels look the same in both themes.
const Palette& kMarks = palette(false);
// These colours are computed at start-up from kMarks and must stay below it, as variables in one
// source file are initialised in the order they stand.
const ImU32 kAccent = rgba(kMarks.accent);
const ImU32 kSelection = rgba(kMarks.information);
const ImU32 kHover = rgba(kMarks.information, 140);
const ImU32 kBand = rgba(kMarks.accent, 60);
const ImU32 kLabel = rgba(kMarks.preview_label);
const ImU32 kEmptyText = rgba(kMarks.preview_empty_text);
constexpr ImU32 kWhite = rgba(255, 255, 255);
// The marker's premultiplied (239, 239, 239, 220) as near as straight alpha gets.
constexpr ImU32 kMarkerFill = rgba(255, 255, 255, 220);

// A stroke of width t around r, all of it outside r.
void stroke_outside(ImDrawList* dl, const ScreenRect& r, ImU32 colour, float t) {
    // ImGui centres a line on its path, so the path moves out by half the width: t = 2 puts it 1
    // px beyond each edge.
    const float h = t * 0.5f;
    dl->AddRect({r.left - h, r.top - h}, {r.right + h, r.bottom + h}, colour, 0.0f, 0, t);
}

// The counterpart for a shape whose outline must not reach past its own fill, as with the page
// marker.
void stroke_inside(ImDrawList* dl, const ScreenRect& r, ImU32 colour, float t, float rounding) {
    const float h = t * 0.5f;
    dl->AddRect({r.left + h, r.top + h}, {r.right - h, r.bottom - h}, colour, rounding, 0, t);
}

// ImTextureID may be a pointer type, so the id is first brought to pointer width, as the cast
// expects.
ImTextureID texture_id(std::uint64_t id) {
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id));
}

}  // namespace

// Must run right after the item is added, since ImGui's IsItem calls refer to the last one, and
// once a frame, since it carries the drag flag over to the next. A drag reads: press, active only;
// past the threshold, drag_started and dragged; further frames, dragged; release, drag_stopped,
// with neither dragged nor clicked.
PreviewResponse read_preview_response(bool released_on_item, double time) {
    ImGuiIO& io = ImGui::GetIO();
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID dragging_key = ImGui::GetID("##preview-dragging");
    const bool was_dragging = storage->GetBool(dragging_key, false);
    const bool active = ImGui::IsItemActive();
    const bool mouse_known = ImGui::IsMousePosValid();
    const Point mouse{io.MousePos.x, io.MousePos.y};

    PreviewResponse r;
    // Without this flag ImGui reports no hover while another item is active, for instance one
    // being dragged over the preview.
    r.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (r.hovered && mouse_known) r.hover_pos = mouse;
    // On the release frame the item is no longer active, yet a click or a drop still needs its
    // position, hence the check for deactivation.
    if ((active || ImGui::IsItemDeactivated()) && mouse_known) r.interact_pos = mouse;
    // A drag is recognised only after the pointer has left the spot it pressed, so that spot is
    // passed on separately. It is absent on the release frame.
    if (active && ImGui::IsMousePosValid(&io.MouseClickedPos[ImGuiMouseButton_Left])) {
        const ImVec2 press = io.MouseClickedPos[ImGuiMouseButton_Left];
        r.press_pos = Point{press.x, press.y};
    }
    bool dragging = was_dragging;
    if (active && !was_dragging && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
        r.drag_started = true;
        dragging = true;
    }
    r.dragged = active && dragging;
    if (was_dragging && !active) {
        r.drag_stopped = true;
        dragging = false;
    }
    storage->SetBool(dragging_key, dragging);
    // Tests was_dragging, because dragging has already been cleared on the frame that ends a drag;
    // testing it would turn every drop on the item into a click.
    r.clicked = released_on_item && !was_dragging;
    r.double_clicked = r.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    r.shift = io.KeyShift;
    r.time = time;
    if (r.hovered && io.MouseWheel != 0.0f) {
        if (io.KeyCtrl) {
            // Notches multiply: two up give 1.1 × 1.1 = 1.21, one down gives about 0.91. With Ctrl
            // held scroll_dy stays 0, so the wheel never zooms and scrolls in one frame.
            r.zoom_factor = std::pow(kWheelZoomFactor, io.MouseWheel);
        } else {
            r.scroll_dy = io.MouseWheel * kWheelStepPx;
        }
    }
    return r;
}

namespace {

void apply_move(App& app, const std::optional<PageMove>& move) {
    if (move) move_page(app, move->page_id, move->target_id, move->after);
}

void draw_outcome(ImDrawList* dl, GuiFrame& frame, const PointerOutcome& o,
                  const ScreenRect& area) {
    if (o.hover_outline) stroke_outside(dl, *o.hover_outline, kAccent, 1.5f);
    if (o.drop_bar) {
        dl->AddLine({o.drop_bar->x, o.drop_bar->top}, {o.drop_bar->x, o.drop_bar->bottom}, kAccent,
                    o.drop_bar->width);
    }
    if (o.edge_band) {
        // The zone gives only the horizontal extent; the band takes its height from the whole
        // area, and the arrow sits in its middle.
        dl->AddRectFilled({o.edge_band->band_left, area.top},
                          {o.edge_band->band_right, area.bottom}, kBand);
        const float cx = (o.edge_band->band_left + o.edge_band->band_right) * 0.5f;
        draw_text(dl, {cx, area.center_y()}, Align::Center, Align::Center,
                  o.edge_band->direction < 0 ? "◀" : "▶", 28.0f, kWhite);
    }
    if (o.page_marker) {
        const Point p = *o.page_marker;
        // A 26 × 34 px sheet, set 1 px right of and below the given point.
        const ScreenRect m{p.x + 1, p.y + 1, p.x + 27, p.y + 35};
        dl->AddRectFilled({m.left, m.top}, {m.right, m.bottom}, kMarkerFill, 2.0f);
        stroke_inside(dl, m, kAccent, 2.0f, 2.0f);
    }
    if (o.cursor) frame.set_cursor(*o.cursor);
    if (o.request_frame) frame.request_frame();
}

void draw_note_selection(ImDrawList* dl, const App& app, const SheetView& view,
                         const Placed& placed) {
    // Called for every placement on the side, so it leaves at once unless the selected note
    // belongs to this page. An index beyond the page's notes draws nothing.
    if (!app.selected_note || app.selected_note->page_id != placed.page_id) return;
    const Page* page = page_by_id(app.job_list, placed.page_id);
    if (!page || app.selected_note->index >= page->notes.size()) return;
    const Note& n = page->notes[app.selected_note->index];
    // n.x and n.y are the note's centre. The 3 is in page points, so this gap grows with the zoom,
    // while the 3 px handles below do not.
    const float hw = n.w / 2 + 3;
    const float hh = n.h / 2 + 3;
    // Degrees to radians. At 90 the corner (-hw, -hh) becomes (hh, -hw). The corners are turned in
    // page space and only then mapped, so a page that is itself rotated or scaled on the side
    // carries its note frame along.
    const float a = n.angle * 0.017453292f;
    const float ca = std::cos(a);
    const float sa = std::sin(a);
    const Point offsets[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    ImVec2 corners[4];
    for (int i = 0; i < 4; ++i) {
        const Point page_point{n.x + offsets[i].x * ca - offsets[i].y * sa,
                               n.y + offsets[i].x * sa + offsets[i].y * ca};
        const Point side = placed.to_sheet.map(page_point);
        corners[i] = {view.origin.x + side.x * view.scale, view.origin.y + side.y * view.scale};
    }
    // Each pass draws one edge and the handle at its far end, so the four passes give every corner
    // one handle.
    for (int i = 0; i < 4; ++i) {
        dl->AddLine(corners[i], corners[(i + 1) % 4], kSelection, 1.0f);
        const ImVec2 c = corners[(i + 1) % 4];
        dl->AddRectFilled({c.x - 3, c.y - 3}, {c.x + 3, c.y + 3}, kSelection);
    }
}

// Needs app.current_side to be a valid index; preview_ui does not come here when there are no
// sides. Returns the zoom percentage, also when no texture can be had.
float single_side_view(App& app, GuiFrame& frame, ImDrawList* dl, const ScreenRect& area,
                       const PreviewResponse& r) {
    const float W = area.right - area.left;
    const float H = area.bottom - area.top;
    const SheetSide& side = app.sides[app.current_side];
    const float aw = W - kSheetMargin;
    const float ah = H - kSheetMargin;
    const float s = view_scale(app.zoom, aw, ah, side.width, side.height);
    const float sw = side.width * s;
    const float sh = side.height * s;
    // The limited pan is stored back, so dragging past the limit builds up no hidden offset that
    // would have to be undone first.
    app.pan = limit_pan(app.pan, W, H, sw, sh);
    const float cx = area.center_x() + app.pan.x;
    const float cy = area.center_y() + app.pan.y + kSheetDrop;
    const ScreenRect sheet{cx - sw / 2, cy - sh / 2, cx + sw / 2, cy + sh / 2};

    if (side.face != SideFace::OneSided) {
        draw_text(dl, {cx, sheet.top - 5}, Align::Center, Align::Max,
                  side.face == SideFace::Front ? "front side" : "back side", 11.0f, kLabel);
    }
    dl->AddRectFilled({sheet.left + kShadowOffset, sheet.top + kShadowOffset},
                      {sheet.right + kShadowOffset, sheet.bottom + kShadowOffset},
                      rgba(0, 0, 0, 70));

    const float ppp = ImGui::GetIO().DisplayFramebufferScale.x;
    const std::uint32_t w = single_texture_width(sw, ppp);
    const float percent = zoom_percent(s);
    const std::optional<CachedTexture> tex = side_texture(app, app.current_side, w);
    // The label and shadow are already drawn; without a texture there are no placements to hit, so
    // pointer handling is left out for this frame.
    if (!tex) return percent;
    dl->AddImage(texture_id(tex->id), {sheet.left, sheet.top}, {sheet.right, sheet.bottom});

    const SheetView view{{sheet.left, sheet.top}, s};
    if (r.hover_pos && !tex->placed.empty()) {
        if (auto hit = cell_at_point(view, tex->placed, *r.hover_pos);
            hit && hit->page_id != app.selected_page) {
            stroke_outside(dl, view.to_screen(hit->page_rect), kHover, 1.0f);
        }
    }
    for (const Placed& pp : tex->placed) {
        if (app.selected_page && pp.page_id == *app.selected_page) {
            stroke_outside(dl, view.to_screen(pp.page_rect), kSelection, 2.0f);
        }
        draw_note_selection(dl, app, view, pp);
    }
    if (r.hovered) {
        if (app.pending_note) {
            frame.set_cursor(PointerCursor::Crosshair);
        } else if (app.hand_tool) {
            frame.set_cursor(PointerCursor::Grab);
        }
    }

    // The frame only views tex->placed, so tex has to outlive the pointer call.
    const SingleViewFrame f{area, view, tex->placed, sh, ah, percent};
    const PointerOutcome out = single_view_pointer(app, f, r);
    draw_outcome(dl, frame, out, area);
    apply_move(app, out.move);
    return percent;
}

// Gives the scripted drag its start and end once two tiles with pages are on show; until then
// later frames try again. After arming, the points stay fixed even if the tiles move.
void arm_drag_test(App& app, const std::vector<ThumbnailTile>& tiles, float y0) {
    if (!app.self_test.drag_test || tiles.size() < 2 || y0 < 0) return;
    if (tiles[0].placed.empty() || tiles[1].placed.empty()) return;
    // The lock spans the check, both points and the flag, so another holder of the mutex never
    // sees armed with only one point set.
    std::lock_guard lock(app.self_test.drag_test->mutex);
    DragTest& t = app.self_test.drag_test->test;
    if (t.armed) return;
    const ScreenRect first = tiles[0].view().to_screen(tiles[0].placed.front().page_rect);
    t.point_a = {first.center_x(), first.center_y()};
    if (drag_gap) {
        t.point_b = {tiles[1].rect.right + 12, tiles[1].rect.center_y()};
    } else {
        const ScreenRect last = tiles[1].view().to_screen(tiles[1].placed.back().page_rect);
        // Four fifths across lies right of the centre, which drop_after counts as behind the page:
        // from 100 to 200 the point is 180, the centre 150.
        t.point_b = {last.left + (last.right - last.left) * 0.8f, last.center_y()};
    }
    t.armed = true;
}

float thumbnails_view(App& app, GuiFrame& frame, ImDrawList* dl, const ScreenRect& area,
                      const PreviewResponse& r) {
    const float W = area.right - area.left;
    const float H = area.bottom - area.top;
    const ThumbnailGrid grid = thumbnail_grid(W, H, app.sides.size(), app.hand_tool);
    if (r.hovered) {
        // pan.y runs from -max_scroll (end) to 0 (start). With max_scroll 400, a notch down at
        // -380 gives -430, held at -400.
        app.pan.y = std::min(std::max(app.pan.y + r.scroll_dy, -grid.max_scroll), 0.0f);
    }
    // A page held within 30 px of the top or bottom edge scrolls by 8 px a frame. The requested
    // frame keeps this going while the pointer rests.
    if (app.drag && std::holds_alternative<PageDrag>(*app.drag) && r.interact_pos) {
        if (r.interact_pos->y < area.top + kAutoScrollZone) {
            app.pan.y = std::min(app.pan.y + kAutoScrollStep, 0.0f);
        } else if (r.interact_pos->y > area.bottom - kAutoScrollZone) {
            app.pan.y = std::max(app.pan.y - kAutoScrollStep, -grid.max_scroll);
        }
        frame.request_frame();
    }

    const float ppp = ImGui::GetIO().DisplayFramebufferScale.x;
    std::vector<ThumbnailTile> tiles;
    std::optional<std::size_t> picked;
    for (std::size_t j = 0; j < app.sides.size(); ++j) {
        const SheetSide& side = app.sides[j];
        const ThumbnailPlace place =
            thumbnail_place(grid, area.left, area.top, app.pan.y, j, side.width, side.height);
        const ScreenRect& pic = place.picture;
        // Tiles out of view cost no texture and are not hit-tested. Positions in tiles therefore
        // differ from side numbers, which is why each tile carries j.
        if (pic.bottom < area.top || pic.top > area.bottom) continue;
        dl->AddRectFilled({pic.left + kThumbShadowOffset, pic.top + kThumbShadowOffset},
                          {pic.right + kThumbShadowOffset, pic.bottom + kThumbShadowOffset},
                          rgba(0, 0, 0, 60));
        const std::uint32_t w = thumbnail_texture_width(pic.right - pic.left, ppp);
        if (auto tex = side_texture(app, j, w)) {
            dl->AddImage(texture_id(tex->id), {pic.left, pic.top}, {pic.right, pic.bottom});
            tiles.push_back({pic, j, place.scale, std::move(tex->placed)});
        }
        if (j == app.current_side && !app.hand_tool) stroke_outside(dl, pic, kAccent, 3.0f);
        // Measured from the box, not the picture: 4 px below the 160 px box, so captions in a row
        // line up whatever the side's shape.
        draw_text(dl, {pic.center_x(), place.box_top + 164}, Align::Center, Align::Min,
                  "sheet " + std::to_string(j + 1), 11.0f, kLabel);
        if (!app.hand_tool && r.clicked && r.interact_pos && pic.contains(*r.interact_pos)) {
            // Only noted here; changing current_side inside the loop would let the accent outline
            // appear on two tiles in one frame.
            picked = j;
        }
    }
    if (picked) {
        app.current_side = *picked;
        app.show_thumbnails = false;
        // The scroll offset would otherwise shift the opened sheet.
        app.pan = {};
        return 100.0f;
    }
    // The scripted drag test drags pages as the hand tool does.
    const bool page_drags = app.hand_tool || app.self_test.drag_test;
    if (!page_drags) return 100.0f;
    if (app.hand_tool) {
        // Drawn after the tiles, so it covers thumbnails scrolled up beneath it.
        dl->AddRectFilled({area.left, area.top}, {area.right, area.top + kHintBarHeight},
                          rgba(0, 0, 0, 90));
        draw_text(dl, {area.center_x(), area.top + kHintBarHeight / 2}, Align::Center,
                  Align::Center, "Drag a page to a new place to change the page order (Hand tool)",
                  12.0f, kWhite);
        for (const ThumbnailTile& tile : tiles) {
            for (const Placed& pp : tile.placed) {
                if (app.selected_page && pp.page_id == *app.selected_page) {
                    stroke_outside(dl, tile.view().to_screen(pp.page_rect), kSelection, 2.0f);
                }
            }
        }
    }
    arm_drag_test(app, tiles, area.top);
    const PointerOutcome out = thumbnails_pointer(app, tiles, r);
    draw_outcome(dl, frame, out, area);
    apply_move(app, out.move);
    return 100.0f;
}

}  // namespace

// The order matters: the layout is rebuilt before app.sides is read, and the texture cache begins
// its frame before a view asks for a texture. The clip rectangle is pushed and popped here, so the
// views can return early without unbalancing it.
float preview_ui(App& app, GuiFrame& frame) {
    layout_rebuild(app);
    app.textures.begin_frame();
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // InvisibleButton does not accept a zero size, which a collapsed panel could otherwise
    // produce.
    const ImVec2 size{std::max(avail.x, 1.0f), std::max(avail.y, 1.0f)};
    const bool released = ImGui::InvisibleButton("##preview", size);
    const ScreenRect area{p0.x, p0.y, p0.x + size.x, p0.y + size.y};
    const PreviewResponse r = read_preview_response(released, frame.time());

    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect({area.left, area.top}, {area.right, area.bottom}, true);
    dl->AddRectFilled({area.left, area.top}, {area.right, area.bottom},
                      rgba(palette(frame.dark()).central_fill));
    float percent = 100.0f;
    if (app.sides.empty()) {
        draw_text(dl, {area.center_x(), area.center_y()}, Align::Center, Align::Center,
                  "No pages.\nOpen pictures or text files, or drop them here.", 16.0f, kEmptyText);
    } else if (app.show_thumbnails) {
        percent = thumbnails_view(app, frame, dl, area, r);
    } else {
        percent = single_side_view(app, frame, dl, area, r);
    }
    dl->PopClipRect();
    return percent;
}

void preview_panel(App& app, GuiFrame& frame, float& zoom_percent) {
    zoom_percent = preview_ui(app, frame);
}

}  // namespace qb
