// The preview's geometry: fitted scales, pan limits, texture sizes, the thumbnail grid and
// the hit tests over placed pages.
#include "app/preview/preview_geometry.h"
#include "app/preview/hit_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qb {
namespace {

constexpr float kLetterW = 612.0f;
constexpr float kLetterH = 792.0f;

TEST(PreviewScale, ByZoomMode) {
    struct Case {
        ZoomMode zoom;
        float area_w, area_h;
        float scale, percent;
    };
    const Case cases[] = {
        // min(452 / 612, 338 / 792)
        {ZoomMode::fit_page(), 500, 400, 0.42676768f, 32.007576f},
        {ZoomMode::fit_width(), 500, 400, 452.0f / 612.0f, 452.0f / 612.0f / 1.3333334f * 100.0f},
        {ZoomMode::at_percent(100), 500, 400, 1.3333334f, 100.0f},
        {ZoomMode::at_percent(800), 500, 400, 10.666667f, 800.0f},
        // A tiny area gives the floor.
        {ZoomMode::fit_page(), 20, 20, 0.05f, 3.75f},
        {ZoomMode::fit_width(), 10, 900, 0.05f, 3.75f},
    };
    for (const Case& c : cases) {
        const float s = view_scale(c.zoom, c.area_w - kSheetMargin, c.area_h - kSheetMargin,
                                   kLetterW, kLetterH);
        EXPECT_FLOAT_EQ(s, c.scale) << c.area_w << " x " << c.area_h;
        EXPECT_FLOAT_EQ(zoom_percent(s), c.percent);
    }
    // A NaN height ratio takes the width's.
    EXPECT_FLOAT_EQ(view_scale(ZoomMode::fit_page(), 452, 352, 612, std::nanf("")),
                    452.0f / 612.0f);
}

TEST(PreviewScale, PercentHundredShowsLetterAtNinetySixDpi) {
    const float s = view_scale(ZoomMode::at_percent(100), 1000, 1000, kLetterW, kLetterH);
    EXPECT_FLOAT_EQ(kLetterW * s, 816.0f);
    EXPECT_FLOAT_EQ(kLetterH * s, 1056.0f);
    EXPECT_EQ(single_texture_width(kLetterW * s, 1.0f), 816u);
    EXPECT_EQ(single_texture_width(kLetterW * s, 2.0f), 1632u);
}

TEST(PreviewPan, LimitedToTheOverhangPlusSlack) {
    struct Case {
        PanOffset pan;
        float sheet_w, sheet_h;
        float x, y;
    };
    // Area 500 x 400.
    const Case cases[] = {
        // The fitted sheet (261 x 338) fits: centred.
        {{30, -20}, 261.18182f, 338.0f, 0, 0},
        // 100 %: 816 x 1056 px, limits (816 - 500) / 2 + 24 = 182 and (1056 - 400) / 2 + 24 = 352.
        {{500, -500}, 816, 1056, 182, -352},
        {{-100, 100}, 816, 1056, -100, 100},
        // Wider than the area less the margin but not than the area: only the slack is left.
        {{40, 0}, 470, 300, 9, 0},
    };
    for (const Case& c : cases) {
        const PanOffset p = limit_pan(c.pan, 500, 400, c.sheet_w, c.sheet_h);
        EXPECT_FLOAT_EQ(p.x, c.x) << c.sheet_w;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.sheet_h;
    }
}

TEST(PreviewTexture, WidthFloorAndCap) {
    EXPECT_EQ(single_texture_width(3.0f, 1.0f), kMinTextureWidth);
    EXPECT_EQ(single_texture_width(std::nanf(""), 1.0f), kMinTextureWidth);
    EXPECT_EQ(single_texture_width(kLetterW * 10.666667f, 2.0f), kMaxTextureSize);
    EXPECT_EQ(single_texture_width(1e30f, 1.0f), kMaxTextureSize);
    EXPECT_EQ(single_texture_width(100.5f, 1.0f), 101u);  // halves away from zero
    // Thumbnails truncate and have no limits.
    EXPECT_EQ(thumbnail_texture_width(123.9f, 1.0f), 123u);
    EXPECT_EQ(thumbnail_texture_width(0.5f, 1.0f), 0u);
}

TEST(PreviewTexture, BothSidesStayWithinTheLimit) {
    struct Case {
        std::uint32_t width;
        float side_w, side_h;
        std::uint32_t limit;
    };
    const Case cases[] = {
        {6000, kLetterW, kLetterH, 6000},  // 6000 x 7765 without the limit
        {6000, kLetterH, kLetterW, 6000},  // landscape: fits as asked
        {2000, 612, 5000, 6000},           // a tall page in bypass
        {6000, kLetterW, kLetterH, 4096},  // a driver with a smaller maximum
        {816, kLetterW, kLetterH, 6000},   // ordinary: unchanged
    };
    for (const Case& c : cases) {
        const float s = texture_scale(c.width, c.side_w, c.side_h, c.limit);
        const std::uint32_t w = round_to_u32(s * c.side_w);
        const std::uint32_t h = round_to_u32(s * c.side_h);
        EXPECT_LE(w, c.limit) << c.width << " " << c.side_h;
        EXPECT_LE(h, c.limit) << c.width << " " << c.side_h;
        EXPECT_LE(w, c.width);
        // Only lowered as far as needed.
        EXPECT_TRUE(w == c.width || h == c.limit || w == c.limit) << w << " x " << h;
    }
    EXPECT_FLOAT_EQ(texture_scale(816, kLetterW, kLetterH, 6000), 816.0f / kLetterW);
}

TEST(PreviewThumbnails, GridOfTenSidesInSixHundredPixels) {
    const ThumbnailGrid g = thumbnail_grid(600, 500, 10, false);
    EXPECT_EQ(g.columns, 3u);  // floor(574 / 186)
    EXPECT_EQ(g.rows, 4u);
    EXPECT_FLOAT_EQ(g.content_height, 826.0f);  // 4 x 200 + 26
    EXPECT_FLOAT_EQ(g.max_scroll, 326.0f);
    const ThumbnailGrid hand = thumbnail_grid(600, 500, 10, true);
    EXPECT_FLOAT_EQ(hand.top, 26.0f);
    EXPECT_FLOAT_EQ(hand.max_scroll, 352.0f);
    // Narrower than one column still shows one.
    EXPECT_EQ(thumbnail_grid(100, 500, 3, false).columns, 1u);
    EXPECT_EQ(thumbnail_grid(100, 500, 3, false).rows, 3u);
    EXPECT_FLOAT_EQ(thumbnail_grid(600, 5000, 10, false).max_scroll, 0.0f);

    // Side 4: column 1, row 1; a Letter side is 160 high and 123.6 wide.
    const ThumbnailPlace p = thumbnail_place(g, 10, 20, -50, 4, kLetterW, kLetterH);
    EXPECT_FLOAT_EQ(p.scale, 160.0f / kLetterH);
    EXPECT_FLOAT_EQ(p.box_top, 20 - 50 + 26 + 200);
    EXPECT_FLOAT_EQ(p.picture.center_x(), 10 + 26 + 186 + 80);
    EXPECT_FLOAT_EQ(p.picture.top, p.box_top);
    EXPECT_FLOAT_EQ(p.picture.bottom - p.picture.top, 160.0f);
    EXPECT_NEAR(p.picture.right - p.picture.left, 123.636f, 1e-3);
}

TEST(PreviewDrop, ThresholdAndSide) {
    EXPECT_FALSE(beyond_drag_threshold({10, 10}, {16, 10}));
    EXPECT_FALSE(beyond_drag_threshold({10, 10}, {14, 14}));  // 5.66
    EXPECT_TRUE(beyond_drag_threshold({10, 10}, {16.01f, 10}));
    const ScreenRect target{100, 0, 200, 50};
    EXPECT_FALSE(drop_after(150, target));
    EXPECT_TRUE(drop_after(150.5f, target));
    EXPECT_FLOAT_EQ(drop_bar_x(120, target, 3), 97);
    EXPECT_FLOAT_EQ(drop_bar_x(180, target, 3), 203);
}

TEST(PreviewEdgeFlip, ZonesAndTimer) {
    // Area 0 … 1000, three sides.
    EXPECT_FALSE(edge_zone(960, 0, 1000, 2, 3));  // the last side has no right zone
    EXPECT_FALSE(edge_zone(10, 0, 1000, 0, 3));   // nor the first a left one
    EXPECT_FALSE(edge_zone(500, 0, 1000, 1, 3));
    ASSERT_TRUE(edge_zone(49, 0, 1000, 1, 3));
    EXPECT_EQ(edge_zone(49, 0, 1000, 1, 3)->direction, -1);
    EXPECT_EQ(edge_zone(951, 0, 1000, 1, 3)->direction, 1);
    EXPECT_FLOAT_EQ(edge_zone(951, 0, 1000, 1, 3)->band_left, 950);

    // Held in the left zone from side 2: side 1 after more than 0.7 s, side 0 after another.
    std::optional<EdgeFlip> flip;
    std::size_t side = 2;
    const auto hold = [&](double t) {
        return step_edge_flip(flip, side, edge_zone(20, 0, 1000, side, 3), t);
    };
    EXPECT_FALSE(hold(10.0));
    EXPECT_FALSE(hold(10.7));
    EXPECT_EQ(side, 2u);
    EXPECT_TRUE(hold(10.71));
    EXPECT_EQ(side, 1u);
    EXPECT_FALSE(hold(11.4));
    EXPECT_TRUE(hold(11.42));
    EXPECT_EQ(side, 0u);
    EXPECT_FALSE(hold(13.0));  // no left zone on side 0: the timer is gone
    EXPECT_FALSE(flip);
    EXPECT_EQ(side, 0u);

    // The other direction restarts the timer.
    side = 1;
    flip = EdgeFlip{-1, 0.0};
    EXPECT_FALSE(step_edge_flip(flip, side, edge_zone(990, 0, 1000, side, 3), 5.0));
    EXPECT_EQ(flip->direction, 1);
    EXPECT_DOUBLE_EQ(flip->start, 5.0);
}

TEST(PreviewWheel, PagesThroughFittingSidesAndScrollsTallOnes) {
    EXPECT_EQ(wheel_action(-50, 300, 352, 0, 3), WheelAction::NextSide);
    EXPECT_EQ(wheel_action(-50, 300, 352, 2, 3), WheelAction::None);
    EXPECT_EQ(wheel_action(50, 300, 352, 2, 3), WheelAction::PreviousSide);
    EXPECT_EQ(wheel_action(50, 300, 352, 0, 3), WheelAction::None);
    EXPECT_EQ(wheel_action(50, 1056, 352, 0, 3), WheelAction::Scroll);
    EXPECT_EQ(wheel_action(0, 1056, 352, 0, 3), WheelAction::None);
}

// Hit tests.

Placed placed(std::uint64_t id, SideRect cell, SideRect page,
              Transform to_sheet = Transform::identity()) {
    return Placed{cell, page, id, to_sheet};
}

TEST(HitTest, CellsIncludeTheirEdgesAndTheFirstWins) {
    const std::vector<Placed> list = {placed(1, {0, 0, 100, 100}, {10, 10, 80, 80}),
                                      placed(2, {100, 0, 100, 100}, {110, 10, 80, 80})};
    const SheetView view{{50, 20}, 2.0f};  // side point q at 50 + 2q, 20 + 2q
    struct Case {
        Point screen;
        std::optional<std::uint64_t> page;
    };
    const Case cases[] = {
        {{250, 120}, 1},  // on the shared edge x = 100
        {{251, 120}, 2},
        {{50, 20}, 1},    // the top-left corner
        {{450, 220}, 2},  // the bottom-right corner
        {{451, 120}, std::nullopt},
        {{49, 120}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto hit = cell_at_point(view, list, c.screen);
        EXPECT_EQ(hit ? std::optional(hit->page_id) : std::nullopt, c.page) << c.screen.x;
    }
    EXPECT_FALSE(cell_at_point(view, std::vector<Placed>{}, {60, 30}));
}

TEST(HitTest, NearestPageByItsDrawnRectangle) {
    // Two pages with a gutter of 20 points between their drawn rectangles (x 90 … 110); the
    // cells meet at 100.
    const std::vector<Placed> list = {placed(1, {0, 0, 100, 100}, {0, 0, 90, 100}),
                                      placed(2, {100, 0, 100, 100}, {110, 0, 90, 100})};
    const SheetView view{{0, 0}, 1.0f};
    struct Case {
        Point p;
        std::uint64_t page;
    };
    const Case cases[] = {
        {{100, 50}, 1},                   // the tie: the earlier page
        {{99, 50}, 1},   {{101, 50}, 2},  // in page 1's cell but nearer to page 2
        {{150, 300}, 2}, {{-40, -40}, 1},
    };
    for (const Case& c : cases) {
        const auto near = nearest_cell(list, view, c.p);
        ASSERT_TRUE(near);
        EXPECT_EQ(near->page_id, c.page) << c.p.x << ", " << c.p.y;
    }
    EXPECT_FALSE(nearest_cell(std::vector<Placed>{}, view, {1, 1}));

    EXPECT_FLOAT_EQ(distance_to_rect({0, 0, 10, 10}, {13, 14}), 5.0f);
    EXPECT_FLOAT_EQ(distance_to_rect({0, 0, 10, 10}, {5, 5}), 0.0f);
    EXPECT_TRUE(std::isinf(distance_to_rect({10, 0, 0, 10}, {5, 5})));
}

TEST(HitTest, ScreenToPageUndoesTheTransform) {
    // A page of 200 x 100 turned a quarter clockwise (r = 1: (h - y, x)), halved, at (10, 20).
    const Transform t =
        Transform{0, -1, 1, 0, 100, 0}.then_scale(0.5f, 0.5f).then_translate(10, 20);
    const Placed pp = placed(7, {0, 0, 100, 200}, {10, 20, 50, 100}, t);
    const SheetView view{{100, 100}, 2.0f};
    // Page point (0, 0) lands at side (60, 20), screen (220, 140).
    const Point p = screen_to_page(view, pp, {220, 140});
    EXPECT_NEAR(p.x, 0.0f, 1e-4);
    EXPECT_NEAR(p.y, 0.0f, 1e-4);
    const Point q = screen_to_page(view, pp, {100 + 2 * 35.0f, 100 + 2 * 45.0f});
    EXPECT_NEAR(q.x, 50.0f, 1e-4);  // side (35, 45) is page (50, 50)
    EXPECT_NEAR(q.y, 50.0f, 1e-4);
    // A transform that cannot be inverted counts as none.
    const Placed flat = placed(7, {}, {}, Transform{0, 0, 0, 0, 0, 0});
    const Point r = screen_to_page(view, flat, {120, 130});
    EXPECT_FLOAT_EQ(r.x, 10.0f);
    EXPECT_FLOAT_EQ(r.y, 15.0f);
}

std::vector<Job> jobs_with_notes(std::vector<Note> notes) {
    Page page;
    page.id = 3;
    page.w = 612;
    page.h = 792;
    page.notes = std::move(notes);
    Page other;
    other.id = 4;
    return {Job{"a", {other}}, Job{"b", {page}}};
}

Note note_at(float x, float y, float w, float h, float angle) {
    Note n;
    n.x = x;
    n.y = y;
    n.w = w;
    n.h = h;
    n.angle = angle;
    return n;
}

TEST(HitTest, RotatedNoteWithThreePointsOfTolerance) {
    const auto jobs = jobs_with_notes({note_at(300, 300, 100, 20, 90)});
    const Placed pp = placed(3, {0, 0, 612, 792}, {0, 0, 612, 792});
    const SheetView view{{0, 0}, 1.0f};
    struct Case {
        Point p;
        bool hit;
    };
    const Case cases[] = {
        {{312, 300}, true}, {{314, 300}, false},  // right of the centre: half height 10 + 3
        {{300, 250}, true}, {{300, 246}, false},  // above: half width 50 + 3
        {{288, 300}, true}, {{300, 353}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(note_at_point(view, jobs, pp, c.p).has_value(), c.hit) << c.p.x << ", " << c.p.y;
    }
    // The page found by id over all jobs; an unknown id finds nothing.
    EXPECT_FALSE(note_at_point(view, jobs, placed(99, {}, {}), {300, 300}));
    // Through the view's scale and origin.
    EXPECT_TRUE(note_at_point(SheetView{{100, 0}, 0.5f}, jobs, pp, {100 + 156, 150}));
}

TEST(HitTest, TheNoteOnTopIsFound) {
    const auto jobs = jobs_with_notes({note_at(100, 100, 80, 40, 0), note_at(120, 100, 80, 40, 0)});
    const Placed pp = placed(3, {0, 0, 612, 792}, {0, 0, 612, 792});
    const SheetView view{{0, 0}, 1.0f};
    EXPECT_EQ(note_at_point(view, jobs, pp, {110, 100}), 1u);
    EXPECT_EQ(note_at_point(view, jobs, pp, {70, 100}), 0u);
    EXPECT_FALSE(note_at_point(view, jobs, pp, {100, 130}));
}

TEST(HitTest, NearestPageOverThumbnails) {
    ThumbnailTile a{{0, 0, 100, 130},
                    0,
                    0.5f,
                    {placed(1, {0, 0, 100, 260}, {0, 0, 100, 260}),
                     placed(2, {100, 0, 100, 260}, {100, 0, 100, 260})}};
    ThumbnailTile b{{200, 0, 300, 130}, 1, 0.5f, {placed(3, {0, 0, 200, 260}, {20, 20, 160, 220})}};
    const std::vector<ThumbnailTile> tiles = {a, b};
    const auto hit = nearest_cell_in_thumbnails(tiles, {190, 60});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->page_id, 3u);  // 20 px from page 3 at x 210, 90 from page 2's edge at 100
    EXPECT_FLOAT_EQ(hit->rect.left, 210);
    EXPECT_FLOAT_EQ(hit->rect.bottom, 120);
    // Equal distances: the first page met.
    EXPECT_EQ(nearest_cell_in_thumbnails(tiles, {50, 200})->page_id, 1u);
    EXPECT_EQ(nearest_cell_in_thumbnails(tiles, {50, 60})->page_id, 1u);
    EXPECT_FALSE(nearest_cell_in_thumbnails(std::vector<ThumbnailTile>{}, {1, 1}));
    // The page under a point, in the tile that holds it.
    EXPECT_EQ(cell_in_thumbnails(tiles, {75, 60})->page_id, 2u);
    EXPECT_FALSE(cell_in_thumbnails(tiles, {150, 60}));
}

}  // namespace
}  // namespace qb
