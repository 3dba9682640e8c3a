// The frame function: once per frame it takes the workers' messages, opens dropped files,
// brings the sheet sides up to date, sets the window title, lays out the window's regions,
// answers the keyboard and drives the screenshot run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/ui/gui_host.h"

namespace qb {

void app_update(App& app, GuiFrame& frame);

// "*" when dirty, the session file's stem (else "untitled"), then " - Quirebind".
std::string window_title(bool dirty, const std::optional<std::filesystem::path>& session_path);

// Whether this frame's keys go to the shortcuts: no widget has the keyboard focus, that is
// no text field takes typed text. A held button or a drag does not count.
bool shortcuts_have_keyboard();

}  // namespace qb
