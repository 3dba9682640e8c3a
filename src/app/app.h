// The application state: the one record that the frame function, the commands, the panels
// and the worker-message handling share. How it is built at start-up: app/startup.h.
//
// It lives on the UI thread for the life of the window. Worker threads never touch it: they
// hold a copy of `worker_tx` and of `redraw` and report through the channel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/drag_state.h"
#include "app/printer_install.h"
#include "app/printer_settings_dialog.h"
#include "app/self_test.h"
#include "app/side_tab.h"
#include "app/texture_cache.h"
#include "app/ui/gui_host.h"
#include "app/update_workers.h"
#include "app/zoom_mode.h"
#include "layout/imposition.h"
#include "model/document.h"
#include "model/letterhead.h"
#include "model/worker_message.h"
#include "printing/printer_dialog.h"
#include "printing/printer_list.h"
#include "render/font.h"
#include "update/update_check.h"

namespace qb {

enum class ThemeChoice : std::uint8_t { Light = 0, Dark = 1, FromSystem = 2 };

// The word of appearance.txt, trimmed of white space: exactly "dark" or "light", else the
// system's choice.
ThemeChoice theme_choice_from_text(std::string_view text);
ThemePreference theme_preference_of(ThemeChoice choice);

// What the command line hands over.
struct StartOptions {
    std::vector<std::filesystem::path> files;  // in command-line order
    std::vector<std::string> presets;
    std::optional<std::filesystem::path> screenshot_path;
    bool print_job_mode = false;
};

struct NoteSelection {
    std::uint64_t page_id = 0;
    std::uint32_t index = 0;
    bool operator==(const NoteSelection&) const = default;
};

struct NoteEdit {
    NoteSelection note;
    std::uint32_t widget = 0;      // the toolkit's identity of the active widget
    std::uint64_t generation = 0;  // after the edit's last change
};

struct PanOffset {
    float x = 0;
    float y = 0;
};

struct EdgeFlip {
    std::int32_t direction = 0;  // -1 towards the previous side, +1 towards the next
    double start = 0;            // toolkit time, seconds
};

inline constexpr std::size_t kMaxUndoSnapshots = 100;

// The imposition's part (job list, settings, page tags, sides, generation, layout stamp,
// current side) comes from LayoutState, so layout_rebuild() works on the state directly; the
// printer list and stored device settings come from PrinterState likewise.
struct App : LayoutState, PrinterState {
    App();

    // Document and layout.
    std::vector<LetterheadDef> letterheads;
    std::vector<JobList> undo_stack;  // oldest first, at most kMaxUndoSnapshots
    std::vector<JobList> redo_stack;
    bool dirty = false;
    std::optional<std::filesystem::path> session_path;

    // Selection and view.
    std::optional<std::uint64_t> selected_page;
    std::optional<NoteSelection> selected_note;
    // Below the job count, or 0 when there are no jobs: every command that removes or
    // replaces jobs brings it back into range.
    std::optional<std::uint32_t> selected_job = 0;
    ZoomMode zoom;
    PanOffset pan;
    std::optional<DragState> drag;
    std::optional<EdgeFlip> edge_flip;
    bool show_thumbnails = false;
    bool hand_tool = false;
    std::optional<std::string> pending_note;
    SideTab selected_tab = SideTab::Layout;
    std::uint32_t selected_tag = 0;
    std::uint32_t selected_letterhead = 0;
    // The identity (Job::identity) of the job whose name is being edited: the job may move,
    // go and come back through undo while the editor is open.
    std::uint64_t renaming_job = 0;
    std::optional<std::string> rename_text;
    // The note edit that a widget held active in the last frame, so that one drag or one
    // typing of a note's field takes one undo snapshot.
    std::optional<NoteEdit> note_edit;
    bool show_settings = false;
    bool show_about = false;
    bool full_screen = false;
    bool esc_closes = false;
    ThemeChoice theme = ThemeChoice::FromSystem;
    std::string status = "Ready";
    std::string last_title;
    TextureCache textures;

    // Printers and printing (the list and device settings: PrinterState).
    bool printer_setup_busy = false;
    // The window's side of the printer settings dialog, and the dialog on screen.
    PrinterDialogHandle printer_dialog_owner;
    PrinterSettingsDialog printer_dialog;
    std::uint64_t sheets_printed = 0;
    std::uint64_t pages_printed = 0;
    bool print_job_mode = false;
    bool closing_after_print = false;
    // Prints started and not yet finished (their PrintFinished has not arrived), and whether
    // the window closes once they have all gone out.
    std::uint32_t prints_running = 0;
    bool close_when_printed = false;
    // Starts the printer installation's worker (tests put a stand-in here).
    PrinterInstallStarter printer_install_starter = start_install_printer_worker;
    PrinterInstallStarter printer_remove_starter = start_remove_printer_worker;

    // Updates.
    std::string update_location;
    std::optional<UpdateInfo> update_info;
    bool update_running = false;
    // Starts the update download's worker (tests put a stand-in here).
    UpdateDownloadStarter update_download_starter = start_update_download_worker;
    // Starts the update check's worker (tests put a stand-in here).
    UpdateCheckStarter update_check_starter = start_update_check;

    // Threads and GUI.
    WorkerSender worker_tx;
    WorkerReceiver worker_rx;
    // The window's context, for the UI thread; absent when the state is built without a
    // window (tests).
    std::optional<GuiContext> ui_context;
    // What worker threads get to ask for a frame; null without a window.
    std::shared_ptr<RedrawRequester> redraw;
    RenderFonts fonts;

    // Self-test runs.
    SelfTestRun self_test;

  private:
    explicit App(std::pair<WorkerSender, WorkerReceiver> channel);
};

// generation += 1 and dirty = true.
void bump(App& app);

}  // namespace qb
