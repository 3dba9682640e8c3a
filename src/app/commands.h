// Document commands shared by the keyboard, the toolbar, the preview, the side panel and the
// start-up: undo and redo, opening files and sessions, saving the session, deleting, moving
// and rotating pages, and adding notes. None returns a value: the results show in the state
// and its status text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "platform/file_dialogs.h"
#include "printing/print_command.h"

namespace qb {

// Largest picture and text files that opening reads. Text becomes pages of lines, so its cap
// is lower: a larger file would hold the window for minutes.
inline constexpr std::uintmax_t kMaxPictureFileBytes = std::uintmax_t{512} << 20;
inline constexpr std::uintmax_t kMaxTextFileBytes = std::uintmax_t{64} << 20;

// A copy of the whole job list onto the undo stack (the oldest dropped beyond
// kMaxUndoSnapshots); clears the redo stack.
void push_undo(App& app);

// Back to the last snapshot, the replaced job list going onto the redo stack; and the
// mirror. Both clear the note selection and bump; nothing happens on an empty stack.
void undo(App& app);
void redo(App& app);

// The open dialog's filters: every supported kind, then each kind alone.
std::vector<FileFilter> open_dialog_filters();
// The one filter of the session save dialog.
FileFilter session_filter();

// Lets the user choose files and opens each with open_path, in the dialog's order.
void open_dialog(App& app);

// Opens a file by its extension: a picture, a PDF document (loaded on a worker thread, the
// job arriving later as a NewJob message), a saved session, or anything else as text.
void open_path(App& app, const std::filesystem::path& path);

// The extension that open_path goes by: after the last dot of the file name, in lower case;
// none without a dot.
std::optional<std::string> open_extension(const std::filesystem::path& path);

// Saves the session to its file, asking for a path first when `ask` is set or the session
// has none yet.
void save_session_command(App& app, bool ask);

// Deletes the selected note, else the selected page (and its job when that is left empty).
void delete_selection(App& app);

// Starts installing the program's own printer on a worker thread.
void start_printer_install(App& app);

struct PagePoint {
    float x = 0;  // page points, top-left origin
    float y = 0;
};

// A note of the preset `name` on `page` (else the selected page, else the first page of the
// current side) at `point` (else at the middle of the page, a third down). Selects it.
void add_note(App& app, std::string_view name, std::optional<std::uint64_t> page,
              std::optional<PagePoint> point);

// The sizes, in points, that the Notes tab's Width and Height fields allow.
inline constexpr float kNoteMinWidth = 10.0f;
inline constexpr float kNoteMaxWidth = 600.0f;
inline constexpr float kNoteMinHeight = 6.0f;
inline constexpr float kNoteMaxHeight = 600.0f;

// Brings the note's width and height within those limits, each on its own. Every change of
// a note's size goes through it, so that the fields never have to correct a value.
void keep_note_size_in_limits(Note& note);

// Moves `page` beside `target` (right of it when `after`), also into another job; a job left
// without pages goes.
void move_page(App& app, std::uint64_t page, std::uint64_t target, bool after);

// A quarter turn clockwise of the selected page, else of the first page of the current side.
void rotate_selected_page(App& app);

// Moving between the sheet sides: the next and the previous one (staying on the last and the
// first), the first and the last (0 without sides).
void show_next_side(App& app);
void show_previous_side(App& app);
void show_first_side(App& app);
void show_last_side(App& app);

// One zoom step in (× 1.25) or out (× 0.8), limited to 10 … 800 %. The base is the zoom's
// own percentage, or `fitted_percent` (what the preview shows) while it is fitted.
void zoom_step(App& app, bool in, float fitted_percent);

// Writes the layout as a PDF file at a path the user chooses.
void create_pdf(App& app);

// The print command on the application state: every side, or those holding one of the
// `selection`'s pages. True when the layout went into a PDF file that was written or its print
// was started: a print is sent on a thread of its own while the window goes on, counted in
// `prints_running` until its PrintFinished message brings the status and the counters.
bool print_all(App& app, std::optional<std::span<const std::uint64_t>> selection = std::nullopt);

// The parts of the state the print command reads and writes.
PrintTarget print_target(App& app);

// The first side with a cell holding the page.
std::optional<std::size_t> side_showing_page(std::span<const SheetSide> sides, std::uint64_t id);

// Brings `selected_job` back below the job count (to the last job, or 0 without jobs) after
// the job list changed under it.
void keep_selected_job_valid(App& app);

}  // namespace qb
