// The preview's pointer on a small state: selection, notes, page drags with their drop side
// and the edge flip, panning.
#include "app/preview/preview_pointer.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

// Each test starts from a fresh app and feeds hand-built responses straight to the pointer
// functions, so no toolkit context is needed. The pages drawn in `placed` are fixed here and do
// not come from the layout: pages 1 and 3 share the drawn side although the layout puts one page
// on each side.
class PreviewPointer : public ::testing::Test {
  protected:
    void SetUp() override {
        app.settings.layout = LayoutMode::OneUp;
        Job a{"first", {}};
        Job b{"second", {}};
        for (int i = 0; i < 3; ++i) {
            Page p;
            // The tests and `placed` name pages by the literal ids 1, 2 and 3, so these must be
            // the first ids the job list issues.
            p.id = app.job_list.issue_page_id();
            p.w = 306;
            p.h = 792;
            (i < 2 ? a : b).pages.push_back(p);
        }
        // The braces copy the jobs, so their pages must be filled in before this, and the layout
        // can only be rebuilt after it.
        app.job_list.jobs = {a, b};
        app.generation = 2;
        layout_rebuild(app);  // three sides
        // Two pages side by side, as drawn on the current side: the screen shows side point q
        // at (100, 50) + q / 2.
        placed = {
            Placed{{0, 0, 306, 792}, {10, 10, 286, 772}, 1, Transform::translation(0, 0)},
            Placed{{306, 0, 306, 792}, {316, 10, 286, 772}, 3, Transform::translation(306, 0)}};
    }

    // Reads nothing from `app` but returns the same geometry on every call. A test that turns the
    // side, pans or zooms sees the change in `app`, while the next event still meets the same
    // pages at scale 0.5 and the same zoom of 50 percent.
    SingleViewFrame frame() const {
        return {{0, 0, 1000, 600}, SheetView{{100, 50}, 0.5f}, placed, 396, 552, 50};
    }

    // Screen point of a page point on page 1 or 3.
    static Point on_page(std::uint64_t id, float x, float y) {
        // Page 3's cell begins at side x 306, so its point (100, 100) is side point (406, 100) and
        // screen point (303, 100).
        return {100 + ((id == 3 ? 306 : 0) + x) * 0.5f, 50 + y * 0.5f};
    }

    PointerOutcome click(Point p) {
        PreviewResponse r;
        r.clicked = true;
        r.interact_pos = p;
        r.hover_pos = p;
        return single_view_pointer(app, frame(), r);
    }
    PointerOutcome double_click(Point p) {
        PreviewResponse r;
        r.double_clicked = true;
        r.interact_pos = p;
        r.hover_pos = p;
        return single_view_pointer(app, frame(), r);
    }
    // One frame of a drag. The first frame is both started and dragged, the last is stopped and no
    // longer dragged. `time` matters only to tests that hold a page at the edge.
    PointerOutcome drag(Point p, bool start, bool stop = false, double time = 0) {
        PreviewResponse r;
        r.drag_started = start;
        r.dragged = !stop;
        r.drag_stopped = stop;
        r.interact_pos = p;
        r.hover_pos = p;
        r.time = time;
        return single_view_pointer(app, frame(), r);
    }

    // The note is pushed directly, past the undo stack, so a later count of snapshots holds just
    // what the pointer handling added. x and y are the note's centre in page points.
    void add_note_on_page_3(float x, float y) {
        Note n = note_from_preset("Confidential");
        n.x = x;
        n.y = y;
        page_by_id_mut(app.job_list, 3)->notes.push_back(n);
    }

    App app;
    std::vector<Placed> placed;
};

TEST_F(PreviewPointer, ClickSelectsAPageAndItsJobAndEmptySpaceClears) {
    // Page 1 has no notes; this stale selection is there to show that a click on a bare page drops
    // it.
    app.selected_note = NoteSelection{1, 0};
    click(on_page(3, 100, 100));
    EXPECT_EQ(app.selected_page, 3u);
    EXPECT_EQ(app.selected_job, 1u);
    EXPECT_FALSE(app.selected_note);

    click({20, 20});  // beside the sheet
    EXPECT_FALSE(app.selected_page);
    EXPECT_FALSE(app.selected_note);
    // Clearing the page keeps its job selected.
    EXPECT_EQ(app.selected_job, 1u);
}

TEST_F(PreviewPointer, ClickOnANoteSelectsItAndShowsTheNotesTab) {
    add_note_on_page_3(150, 300);
    click(on_page(3, 150, 300));
    EXPECT_EQ(app.selected_note, (NoteSelection{3, 0}));
    EXPECT_EQ(app.selected_page, 3u);
    EXPECT_EQ(app.selected_tab, SideTab::Notes);
}

TEST_F(PreviewPointer, APendingNoteWaitsForAClickOnAPage) {
    app.pending_note = "Sticky Note";
    click({20, 20});
    // A click beside the pages must not use up the pending note.
    EXPECT_EQ(app.pending_note, "Sticky Note");
    EXPECT_TRUE(page_by_id(app.job_list, 1)->notes.empty());

    click(on_page(1, 120, 240));
    EXPECT_FALSE(app.pending_note);
    const auto& notes = page_by_id(app.job_list, 1)->notes;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_FLOAT_EQ(notes[0].x, 120);
    EXPECT_FLOAT_EQ(notes[0].y, 240);
    EXPECT_EQ(app.selected_tab, SideTab::Notes);
    // Placing the note is a single undo step.
    EXPECT_EQ(app.undo_stack.size(), 1u);
}

TEST_F(PreviewPointer, DoubleClickAddsATextNoteOnlyOnABarePartOfAPage) {
    add_note_on_page_3(150, 300);
    double_click(on_page(3, 150, 300));
    EXPECT_EQ(page_by_id(app.job_list, 3)->notes.size(), 1u);

    double_click(on_page(3, 100, 600));
    const auto& notes = page_by_id(app.job_list, 3)->notes;
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_FLOAT_EQ(notes[1].x, 100);
    EXPECT_FLOAT_EQ(notes[1].y, 600);
    EXPECT_EQ(notes[1].text, note_from_preset("Text Note").text);
    EXPECT_EQ(app.selected_tab, SideTab::Notes);

    double_click({20, 20});
    EXPECT_EQ(page_by_id(app.job_list, 3)->notes.size(), 2u);
}

TEST_F(PreviewPointer, APageDragOfSixPixelsOrLessMovesNothing) {
    const Point start = on_page(1, 150, 400);
    drag(start, true);
    // The drag exists from the press on; the threshold decides only whether it shows a bar and
    // moves the page.
    ASSERT_TRUE(app.drag && std::holds_alternative<PageDrag>(*app.drag));
    EXPECT_EQ(app.selected_page, 1u);
    // Exactly 6 px still counts as no drag, since the threshold must be exceeded.
    const Point near{start.x + 6, start.y};
    EXPECT_FALSE(drag(near, false).drop_bar);
    const PointerOutcome out = drag(near, false, true);
    EXPECT_FALSE(out.move);
    EXPECT_FALSE(app.drag);
}

TEST_F(PreviewPointer, APageDropsLeftOrRightOfTheNearestPageByItsCentre) {
    // Page 3 lies on the screen from x 258 to 401, centre 329.5.
    struct Case {
        float x;
        bool after;
        float bar_x;
    };
    // The bar stands 3 px outside the page's edge: 258 - 3 = 255 before it, 401 + 3 = 404 after
    // it. The release clears the drag, so each case starts its own.
    for (const Case c : {Case{320, false, 255}, Case{340, true, 404}}) {
        drag(on_page(1, 150, 400), true);
        const PointerOutcome moving = drag({c.x, 250}, false);
        ASSERT_TRUE(moving.drop_bar);
        EXPECT_FLOAT_EQ(moving.drop_bar->x, c.bar_x);
        EXPECT_EQ(moving.cursor, PointerCursor::Grabbing);
        const PointerOutcome out = drag({c.x, 250}, false, true);
        EXPECT_EQ(out.move, (PageMove{1, 3, c.after})) << c.x;
        EXPECT_FALSE(app.drag);
        EXPECT_FALSE(app.edge_flip);
    }
}

TEST_F(PreviewPointer, HoldingAPageAtTheEdgeTurnsTheSide) {
    app.current_side = 2;
    drag(on_page(1, 150, 400), true, false, 1.0);
    // The right zone of the last side shows no band and clears the timer.
    app.edge_flip = EdgeFlip{1, 0.5};
    EXPECT_FALSE(drag({980, 300}, false, false, 1.0).edge_band);
    EXPECT_FALSE(app.edge_flip);

    // The left zone starts the timer at 2.0. At 2.5 only 0.5 s have passed, so a further frame is
    // requested to let the wait run out under a still pointer. At 2.71 the 0.7 s are exceeded, the
    // side turns and the timer restarts, so the next turn comes at 3.42.
    EXPECT_TRUE(drag({20, 300}, false, false, 2.0).edge_band);
    EXPECT_TRUE(drag({20, 300}, false, false, 2.5).request_frame);
    EXPECT_EQ(app.current_side, 2u);
    drag({20, 300}, false, false, 2.71);
    EXPECT_EQ(app.current_side, 1u);
    drag({20, 300}, false, false, 3.42);
    EXPECT_EQ(app.current_side, 0u);
    // Side 0 has no left zone, so holding on neither shows a band nor turns further.
    EXPECT_FALSE(drag({20, 300}, false, false, 5.0).edge_band);
    EXPECT_EQ(app.current_side, 0u);
    drag({20, 300}, false, true, 5.1);
    EXPECT_FALSE(app.edge_flip);
}

TEST_F(PreviewPointer, ANoteDragMovesTheNoteWithOneSnapshot) {
    add_note_on_page_3(150, 300);
    // Read after the note is added, so a rise can only come from the drag.
    const std::uint64_t generation = app.generation;
    drag(on_page(3, 150, 300), true);
    EXPECT_EQ(app.selected_note, (NoteSelection{3, 0}));
    // The snapshot is taken at the press; the moves that follow add none.
    EXPECT_EQ(app.undo_stack.size(), 1u);
    drag(on_page(3, 170, 290), false);
    drag(on_page(3, 190, 280), false);
    const Note& n = page_by_id(app.job_list, 3)->notes[0];
    EXPECT_FLOAT_EQ(n.x, 190);
    EXPECT_FLOAT_EQ(n.y, 280);
    EXPECT_EQ(app.undo_stack.size(), 1u);
    EXPECT_GT(app.generation, generation);
    EXPECT_TRUE(app.dirty);
    drag(on_page(3, 190, 280), false, true);
    EXPECT_FALSE(app.drag);
}

TEST_F(PreviewPointer, PanningOutsideThePagesOrWithTheHandTool) {
    drag({20, 20}, true);
    // Pan follows the pointer in screen pixels: from (20, 20) to (30, 15) is (10, -5).
    drag({30, 15}, false);
    EXPECT_FLOAT_EQ(app.pan.x, 10);
    EXPECT_FLOAT_EQ(app.pan.y, -5);
    drag({30, 15}, false, true);

    // With the hand tool a press on a page pans and leaves the selection alone.
    app.hand_tool = true;
    drag(on_page(1, 150, 400), true);
    EXPECT_TRUE(app.drag && std::holds_alternative<Pan>(*app.drag));
    EXPECT_FALSE(app.selected_page);
}

TEST_F(PreviewPointer, WheelAndZoomWhileHovered) {
    PreviewResponse r;
    r.hovered = true;
    r.scroll_dy = -50;  // the sheet fits (396 <= 552): next side
    single_view_pointer(app, frame(), r);
    EXPECT_EQ(app.current_side, 1u);
    // Reset, or the zoom frames would turn the side again.
    r.scroll_dy = 0;
    r.zoom_factor = 2;
    single_view_pointer(app, frame(), r);
    EXPECT_EQ(app.zoom, ZoomMode::at_percent(100));
    // The frame still says 50 percent, so this asks for 5000 and stops at the maximum of 800.
    r.zoom_factor = 100;
    single_view_pointer(app, frame(), r);
    EXPECT_EQ(app.zoom, ZoomMode::at_percent(800));
}

TEST_F(PreviewPointer, ThumbnailsDragAPageBesideAnother) {
    const std::vector<ThumbnailTile> tiles = {
        ThumbnailTile{{0, 0, 100, 130}, 0, 0.5f, {placed[0]}},
        ThumbnailTile{{200, 0, 300, 130}, 1, 0.5f, {placed[1]}},
    };
    PreviewResponse r;
    r.drag_started = r.dragged = true;
    r.interact_pos = r.hover_pos = Point{50, 60};
    thumbnails_pointer(app, tiles, r);
    ASSERT_TRUE(app.drag && std::holds_alternative<PageDrag>(*app.drag));
    EXPECT_EQ(app.selected_page, 1u);

    r.drag_started = false;
    // The pointer is over neither page: page 1 ends at 148, 122 px away, and page 3 begins 88 px
    // away, so page 3 is the target. 270 lies left of its centre at 429.5, which puts the bar at
    // 358 - 3 = 355.
    r.interact_pos = r.hover_pos = Point{270, 60};  // page 3 on screen: 358 … 501
    PointerOutcome out = thumbnails_pointer(app, tiles, r);
    ASSERT_TRUE(out.drop_bar);
    EXPECT_FLOAT_EQ(out.drop_bar->width, 4);
    EXPECT_FLOAT_EQ(out.drop_bar->x, 355);
    EXPECT_EQ(out.page_marker, (Point{270, 60}));

    r.dragged = false;
    r.drag_stopped = true;
    out = thumbnails_pointer(app, tiles, r);
    EXPECT_EQ(out.move, (PageMove{1, 3, false}));
    EXPECT_FALSE(app.drag);

    // Hovering a page outlines it.
    r = {};
    r.hover_pos = Point{50, 60};
    out = thumbnails_pointer(app, tiles, r);
    ASSERT_TRUE(out.hover_outline);
    // Page 1 is drawn from side x 10, which is 5 px at scale 0.5 in a tile that starts at 0.
    EXPECT_FLOAT_EQ(out.hover_outline->left, 5);
    EXPECT_EQ(out.cursor, PointerCursor::Grab);
}

}  // namespace
}  // namespace qb
