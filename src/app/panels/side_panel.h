// The side panel on the left edge: the tab bar and the body of the selected tab. Not shown
// in full screen.
#pragma once

#include <string_view>

#include "app/app.h"
#include "model/note.h"

namespace qb {

// The tab button's text.
std::string_view side_tab_label(SideTab tab);

// Text and fill of a tab button.
struct TabButtonLook {
    Rgb text;
    Rgb fill;
    bool operator==(const TabButtonLook&) const = default;
};
TabButtonLook tab_button_look(bool selected, bool dark);

// The side panel's body: the tab bar and, in a scroll area below it, the selected tab.
void side_panel_contents(App& app, bool dark);

// The row of tab buttons, wrapping when the panel is narrow; a click selects at once.
void tab_bar(SideTab& selected_tab, bool dark);

// The body of the selected tab (`selected_tab`). A change of the layout settings while the
// Layout tab is drawn bumps once; deferred actions of a tab are applied after its last row.
void side_panel_ui(App& app, bool dark);

}  // namespace qb
