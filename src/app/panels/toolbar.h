// The toolbar: the row of icon buttons along the top of the window. It keeps no state of its
// own; each button reads its enabled and selected states from the application state just
// before it is drawn, and acts at once when clicked.
#pragma once

#include <cstdint>
#include <span>

#include "app/app.h"
#include "app/ui/gui_host.h"

namespace qb {

enum class ToolbarItem : std::uint8_t {
    Print,
    PrintAndClose,
    Bypass,
    Save,
    Pdf,
    Open,
    Settings,
    Previous,
    Next,
    Delete,
    Rotate,
    NewPage,
    Undo,
    Redo,
    ZoomIn,
    ZoomOut,
    Thumbnails,
    Hand,
    TextNote,
    FullScreen,
};

struct ToolbarButtonDef {
    ToolbarItem item;
    const char* icon;
    const char* label;
    const char* tooltip;  // null: none
    bool separator_after = false;
};

// The buttons in the order they are drawn.
std::span<const ToolbarButtonDef> toolbar_buttons();

struct ToolbarButtonState {
    bool enabled = true;
    bool selected = false;
};

ToolbarButtonState toolbar_button_state(const App& app, ToolbarItem item);

// What a click on the button does. `window` takes the window requests (close, full screen),
// null without a window; `previous_zoom` is the percentage the preview showed in the previous
// frame, the base of zooming while the zoom is fitted.
void toolbar_action(App& app, ToolbarItem item, GuiFrame* window, float previous_zoom);

// New page: a blank page of the paper's portrait size right after the selected page, else at
// the end of the last job (a new job "untitled" when there is none), which becomes the
// selection.
void insert_blank_page(App& app);

// The buttons and separators in the current row.
void toolbar_ui(App& app, GuiFrame* window, float previous_zoom);

// The toolbar's body, given the zoom percentage the preview showed in the previous frame;
// `window` takes the window requests (close, full screen), null without a window.
void toolbar_panel_contents(App& app, GuiFrame* window, float previous_zoom);

}  // namespace qb
