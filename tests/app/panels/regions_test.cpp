// The frames of the window's regions, and where they go in a window without a screen.
#include "app/panels/regions.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/panels/widgets.h"
#include "fixtures/headless_ui.h"

namespace qb {
namespace {

TEST(Regions, FramesLightAndDark) {
    EXPECT_EQ(region_frame(Region::Toolbar, false).fill, (Rgb{250, 250, 251}));
    EXPECT_EQ(region_frame(Region::Toolbar, true).outline, (Rgb{60, 60, 60}));
    EXPECT_EQ(region_frame(Region::StatusBar, true).fill, (Rgb{28, 30, 33}));
    EXPECT_FALSE(region_frame(Region::StatusBar, false).outline.has_value());
    EXPECT_EQ(region_frame(Region::PrinterBar, false).margin_x, 10.0f);
    EXPECT_EQ(region_frame(Region::Central, false).margin_x, 0.0f);
    EXPECT_EQ(region_frame(Region::SidePanel, true).fill, (Rgb{37, 39, 43}));
}

struct Placed {
    ImVec2 pos, size;
};

Placed placed_window() { return {ImGui::GetWindowPos(), ImGui::GetWindowSize()}; }

// Where each region of one frame landed: two bars at the top, one at the bottom, the side
// panel unless `full_screen`, and the central panel.
struct Layout {
    Placed toolbar, update_bar, status_bar, side_panel, central;
};

Layout lay_out(bool full_screen) {
    Layout out;
    WindowRegions regions(false);
    const auto bar_into = [](Placed& where) {
        return [&where] {
            bar_placeholder();
            where = placed_window();
        };
    };
    regions.top_bar(Region::Toolbar, bar_into(out.toolbar));
    regions.bottom_bar(Region::StatusBar, bar_into(out.status_bar));
    regions.top_bar(Region::UpdateBar, bar_into(out.update_bar));
    if (!full_screen) regions.side_panel([&] { out.side_panel = placed_window(); });
    regions.central([&] { out.central = placed_window(); });
    return out;
}

class RegionsLayout : public testing::HeadlessUi {};

TEST_F(RegionsLayout, BarsStackAndTheCentralPanelTakesWhatIsLeft) {
    // The bars size themselves to their contents over the first frames.
    for (int i = 0; i < 3; ++i) {
        lay_out(false);
        next_frame();
    }
    const Layout l = lay_out(false);
    const ImVec2 display(kDisplayWidth, kDisplayHeight);
    EXPECT_EQ(l.toolbar.pos.y, 0.0f);
    EXPECT_EQ(l.toolbar.size.x, display.x);
    EXPECT_GT(l.toolbar.size.y, 0.0f);
    EXPECT_EQ(l.update_bar.pos.y, l.toolbar.size.y);
    EXPECT_EQ(l.status_bar.pos.y + l.status_bar.size.y, display.y);

    const float top = l.toolbar.size.y + l.update_bar.size.y;
    const float middle = display.y - top - l.status_bar.size.y;
    EXPECT_EQ(l.side_panel.pos.x, 0.0f);
    EXPECT_EQ(l.side_panel.pos.y, top);
    EXPECT_EQ(l.side_panel.size.x, kSidePanelDefaultWidth);
    EXPECT_EQ(l.side_panel.size.y, middle);
    EXPECT_EQ(l.central.pos.x, kSidePanelDefaultWidth);
    EXPECT_EQ(l.central.pos.y, top);
    EXPECT_EQ(l.central.size.x, display.x - kSidePanelDefaultWidth);
    EXPECT_EQ(l.central.size.y, middle);

    // Without the side panel the central panel reaches the left edge.
    next_frame();
    const Layout full = lay_out(true);
    EXPECT_EQ(full.central.pos.x, 0.0f);
    EXPECT_EQ(full.central.size.x, display.x);
}

TEST_F(RegionsLayout, TheZoomPercentWaitsForTheNextFrame) {
    EXPECT_EQ(stored_zoom_percent(), 100.0f);
    store_zoom_percent(62.5f);
    next_frame();
    EXPECT_EQ(stored_zoom_percent(), 62.5f);
}

}  // namespace
}  // namespace qb
