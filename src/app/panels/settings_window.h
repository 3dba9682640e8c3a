// The Settings window: the appearance, preferences, the program's own printer, the printers,
// updates and the file exports. The rows' commands are here as well, so that each can be
// tried without drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/ui/gui_host.h"

namespace qb {

// The window's body; sets `settings_changed` when it changed the layout settings, so that
// the frame bumps the generation. `window` is null without a window.
void settings_window(App& app, GuiFrame* window, bool& settings_changed);

// ---- Rows that change layout settings; each returns true on a change ----

// "Units": inches or centimetres.
bool units_choice(bool& metric);
// The default size of sub-booklets, 1 to 50 sheets.
bool sub_booklet_default_row(std::uint32_t& sheets);

// ---- Commands of the rows ----

// The word appearance.txt holds for the choice: "light", "dark" or "system".
std::string_view appearance_word(ThemeChoice choice);

// appearance.txt in the per-user data folder.
std::filesystem::path appearance_file();

// Writes the word of the choice to appearance.txt (creating the folder first), replacing the
// file as a whole.
std::expected<void, std::string> write_appearance_file(ThemeChoice choice);

// The choice read from appearance.txt; a missing, unreadable or oversized file follows the
// system.
ThemeChoice read_appearance_file();

// A new appearance choice: the toolkit follows it (when there is a context) and it is
// stored for the next start; a failed write leaves it for this run only.
void choose_appearance(App& app, ThemeChoice choice, GuiContext* context);

// "Make it the default printer".
void make_own_printer_default(App& app);

// "Remove printer": the removal's worker reports through a message; when none could be
// started, the buttons are given back and the status says so.
void start_printer_removal(App& app);

// "{} printer(s) found".
std::string printers_found_text(std::size_t count);

// Sheet pictures at this resolution.
inline constexpr float kSheetPictureDpi = 150.0f;

// "Save sheets as PNG pictures…": asks for a path and saves every sheet side there (several
// as "{stem}-1.png", "{stem}-2.png", … beside it, after asking once when any of those
// exists).
void save_sheet_pictures(App& app);

// Where side `index` (from 0) of `count` goes for the chosen path.
std::filesystem::path sheet_picture_path(const std::filesystem::path& chosen, std::size_t index,
                                         std::size_t count);

}  // namespace qb
