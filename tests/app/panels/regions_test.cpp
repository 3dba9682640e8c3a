// The frames of the window's regions.
#include "app/panels/regions.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qb
