// The window's regions: the bars along the top and bottom, the side panel on the left, the
// central panel with the preview, and the floating windows. Each region's frame (fill,
// outline, inner margins) and its place, laid out in the order the frame adds them; the
// panels draw their contents inside.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "app/ui/theme.h"

namespace qb {

// The window's regions, in the order the frame adds them.
enum class Region { Toolbar, StatusBar, UpdateBar, PrinterBar, SidePanel, Central };

struct RegionFrame {
    Rgb fill;
    std::optional<Rgb> outline;  // 1 px
    float margin_x = 0;          // inner margin, left and right
    float margin_y = 0;          // inner margin, top and bottom
};

RegionFrame region_frame(Region region, bool dark);

inline constexpr float kSidePanelDefaultWidth = 300.0f;
inline constexpr float kSidePanelMinWidth = 260.0f;
inline constexpr float kSidePanelMaxWidth = 440.0f;

using RegionContents = std::function<void()>;

// Places the regions of one frame in the current toolkit context: a region added earlier
// takes its space first, and the central panel gets what is left.
class WindowRegions {
  public:
    explicit WindowRegions(bool dark);

    // A bar across the window whose height follows its contents, below the bars before it.
    void top_bar(Region region, const RegionContents& contents);
    // The same at the bottom edge, above the bottom bars before it.
    void bottom_bar(Region region, const RegionContents& contents);
    // The side panel, between the bars; the toolkit keeps its dragged width.
    void side_panel(const RegionContents& contents);
    // The central panel: the rest of the window.
    void central(const RegionContents& contents);

  private:
    bool dark_;
    float top_ = 0.0f;
    float bottom_ = 0.0f;
    float left_ = 0.0f;
};

// A floating window of the toolkit with a close button that clears `open`.
void floating_window(const char* title, bool* open, const RegionContents& contents);

// The zoom percentage the preview reported, kept for the next frame's toolbar in the
// toolkit's memory; 100 while none was stored.
float stored_zoom_percent();
void store_zoom_percent(float percent);

}  // namespace qb
