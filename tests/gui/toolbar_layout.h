// Where the toolbar's buttons and separators land in the main window: its row starts at the
// bar's inner margin (6, 4) and its items stand 2 px apart.
#pragma once

#include <imgui.h>

#include <vector>

#include "app/panels/toolbar.h"
#include "app/panels/widgets.h"

namespace qb::testing {

struct ToolbarRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ImVec2 centre() const { return ImVec2((x0 + x1) / 2, (y0 + y1) / 2); }
};

struct ToolbarPlaces {
    std::vector<ToolbarRect> buttons;     // in toolbar_buttons() order
    std::vector<ToolbarRect> separators;  // left to right
};

inline ToolbarPlaces toolbar_places() {
    ToolbarPlaces out;
    float x = 6.0f;
    const float top = 4.0f;
    for (const ToolbarButtonDef& d : toolbar_buttons()) {
        const ImVec2 size = toolbar_button_size(d.label);
        out.buttons.push_back({x, top, x + size.x, top + size.y});
        x += size.x + 2.0f;
        if (d.separator_after) {
            const float y = top + (size.y - kToolbarSeparatorHeight) / 2;
            out.separators.push_back(
                {x, y, x + kToolbarSeparatorWidth, y + kToolbarSeparatorHeight});
            x += kToolbarSeparatorWidth + 2.0f;
        }
    }
    return out;
}

inline ToolbarRect toolbar_button_rect(ToolbarItem item) {
    const ToolbarPlaces places = toolbar_places();
    for (std::size_t i = 0; i < places.buttons.size(); ++i) {
        if (toolbar_buttons()[i].item == item) return places.buttons[i];
    }
    return {};
}

}  // namespace qb::testing
