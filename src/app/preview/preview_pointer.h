// What the pointer does in the sheet preview: selection, notes, page drags with their drop
// decision and edge flips, panning and the wheel. It changes the application state and says
// what the drawing code is to show; it draws nothing itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/app.h"
#include "app/preview/hit_test.h"
#include "app/preview/preview_geometry.h"

namespace qb {

// The toolkit's answer for the preview's area in one frame.
struct PreviewResponse {
    bool hovered = false;
    bool clicked = false;
    bool double_clicked = false;
    bool drag_started = false;
    bool dragged = false;
    bool drag_stopped = false;
    std::optional<Point> interact_pos;  // of the pointer that presses or drags
    std::optional<Point> press_pos;     // where the primary button went down
    std::optional<Point> hover_pos;
    bool shift = false;
    double time = 0;        // seconds
    float scroll_dy = 0;    // px, positive up
    float zoom_factor = 1;  // Ctrl and wheel, or a pinch
};

// A page dropped beside another one: the caller moves it.
struct PageMove {
    std::uint64_t page_id = 0;
    std::uint64_t target_id = 0;
    bool after = false;
    bool operator==(const PageMove&) const = default;
};

struct DropBar {
    float x = 0;
    float width = 3;
    float top = 0;
    float bottom = 0;
};

// What the drawing code shows after the pointer was handled.
struct PointerOutcome {
    std::optional<PointerCursor> cursor;
    std::optional<DropBar> drop_bar;
    std::optional<EdgeZone> edge_band;
    std::optional<ScreenRect> hover_outline;  // thumbnails: the page under the pointer
    std::optional<Point> page_marker;         // thumbnails: the dragged page at the pointer
    std::optional<PageMove> move;
    bool request_frame = false;
};

// The single-side view of one frame.
struct SingleViewFrame {
    ScreenRect area;
    SheetView view;
    std::span<const Placed> placed;
    float sheet_h = 0;             // px
    float area_h_less_margin = 0;  // ah
    float percent = 100;           // this frame's zoom percentage
};

PointerOutcome single_view_pointer(App& app, const SingleViewFrame& frame,
                                   const PreviewResponse& r);

// The thumbnails view's page drags, hover and clicks (after the tiles were drawn), for the
// hand tool.
PointerOutcome thumbnails_pointer(App& app, std::span<const ThumbnailTile> tiles,
                                  const PreviewResponse& r);

// The release point of a page drag: the hover position, else the interaction position.
std::optional<Point> release_position(const PreviewResponse& r);

}  // namespace qb
