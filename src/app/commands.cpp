/*
 * Carries out editing, opening, saving, viewing and printing commands on the shared App state. An
 * edit puts the previous job list on the undo stack, changes the list, then calls bump(), which
 * raises the generation and marks the session as changed. Opening goes through open_path(), which
 * chooses by file extension: pictures, text and sessions are read at once, while a PDF is handed
 * to a worker thread that reports through the channel. Commands that look for a page in the sides
 * need these to match the job list, hence layout_rebuild() before such searches in add_note() and
 * open_path(). Results and errors are told to the user through app.status.
 */
#include "app/commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "app/print_worker.h"
#include "base/ascii.h"
#include "base/utf8.h"
#include "export/pdf_export.h"
#include "loaders/file_jobs.h"
#include "loaders/pdf_loader.h"
#include "model/note.h"
#include "model/sample.h"
#include "platform/codecs.h"
#include "platform/files.h"
#include "printing/print_command.h"
#include "session/session_io.h"

namespace qb {

namespace {

// Puts `before` (the job list as it was before a change) on the undo stack.
void push_snapshot(App& app, JobList before) {
    // The limit is applied after the push: with 100 snapshots held, the new one makes 101, and the
    // erase takes the one at the front, the oldest.
    app.undo_stack.push_back(std::move(before));
    if (app.undo_stack.size() > kMaxUndoSnapshots) {
        app.undo_stack.erase(app.undo_stack.begin(),
                             app.undo_stack.end() - static_cast<std::ptrdiff_t>(kMaxUndoSnapshots));
    }
    // The undone states followed from a list that is now being changed in another way, so redoing
    // them would throw the new change away.
    app.redo_stack.clear();
}

// The page identifiers of each job, in order.
std::vector<std::vector<std::uint64_t>> job_pages(const JobList& list) {
    // One inner list per job keeps the job boundaries visible to move_page(): pages 1, 2 and 3
    // split as {1, 2}, {3} differ from {1}, {2, 3}, though the flat order is the same.
    std::vector<std::vector<std::uint64_t>> out;
    out.reserve(list.jobs.size());
    for (const Job& job : list.jobs) {
        std::vector<std::uint64_t>& ids = out.emplace_back();
        ids.reserve(job.pages.size());
        for (const Page& page : job.pages) ids.push_back(page.id);
    }
    return out;
}

// The page of the first cell of the current side that holds one.
std::optional<std::uint64_t> first_page_of_current_side(const App& app) {
    // The current side may lie past the end when there are no sides, so the index is checked
    // before use.
    if (app.current_side >= app.sides.size()) return std::nullopt;
    for (const SideCell& cell : app.sides[app.current_side].cells) {
        if (cell.page_id) return cell.page_id;
    }
    return std::nullopt;
}

// A job at `index` has gone: the selection keeps pointing at the job it pointed at.
void job_removed(App& app, std::size_t index) {
    // Call this after the job has left the list, since the range check that follows reads the new
    // count. With job 3 selected, removing job 1 makes the selection 2; removing job 3 itself
    // leaves 3, now the job that followed, or the new last one.
    if (app.selected_job && *app.selected_job > index) --*app.selected_job;
    keep_selected_job_valid(app);
}

std::string unable_to_open(const std::filesystem::path& path, std::string_view why) {
    return fmt::format("Unable to open file \"{}\" {}.", path_to_text(path), in_brackets(why));
}

// Expects lower case, as open_extension() returns it. An extension that is offered as a picture in
// the dialog but missing here would be opened as text.
bool is_picture_extension(std::string_view ext) {
    return ext == "jpeg" || ext == "png" || ext == "jpg" || ext == "bmp" || ext == "gif";
}

// A view without a copy: the string must outlive the span and stay unchanged while it is in use.
std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The session's printer: the current one while it is installed, else the file's unless that
// is empty.
std::string session_printer(const App& app, const std::string& from_file) {
    const std::string& current = app.settings.printer;
    if (std::ranges::find(app.printers, current) != app.printers.end()) return current;
    return from_file.empty() ? current : from_file;
}

// The kinds read on the UI thread. Each reads its file before it takes its snapshot, so that
// a file that cannot be read leaves the undo and redo history alone. Returns the status of
// a success, else the error shown instead.
std::expected<std::string, std::string> open_picture(App& app, const std::filesystem::path& path) {
    auto bytes = read_regular_file(path, kMaxPictureFileBytes);
    if (!bytes) return std::unexpected(unable_to_open(path, bytes.error()));
    auto decoded = decode_picture(as_bytes(*bytes));
    if (!decoded) return std::unexpected(unable_to_open(path, decoded.error()));
    // The file's bytes are no longer needed once decoded, so their memory is given up before the
    // page image is made and the job list is copied for undo.
    bytes->clear();
    bytes->shrink_to_fit();
    PageImageRef picture =
        make_page_image(decoded->width, decoded->height, std::move(decoded->rgba));
    push_undo(app);
    picture_job(app.job_list, path, std::move(picture), app.settings.paper);
    return fmt::format("Opened {}", file_name_text(path));
}

std::expected<std::string, std::string> open_text(App& app, const std::filesystem::path& path) {
    auto bytes = read_regular_file(path, kMaxTextFileBytes);
    if (!bytes) return std::unexpected(unable_to_open(path, bytes.error()));
    const std::string text = decode_utf8_lossy(*bytes);
    bytes->clear();
    bytes->shrink_to_fit();
    // text_file_job() works on the live list, so the earlier state is copied beforehand. It
    // becomes a snapshot only on success; a failure drops the copy and keeps the redo history.
    JobList before = app.job_list;
    if (auto made = text_file_job(app.job_list, path, text, app.settings.paper); !made) {
        return std::unexpected(unable_to_open(path, made.error()));
    }
    push_snapshot(app, std::move(before));
    return fmt::format("Opened {}", file_name_text(path));
}

// `kept` becomes the number of jobs before the loaded ones: the session's jobs arriving make
// the start samples go, as a new document's do, in the same snapshot.
std::expected<std::string, std::string> open_session(App& app, const std::filesystem::path& path,
                                                     std::size_t& kept) {
    JobList before = app.job_list;
    auto loaded = load_session(app.job_list, path);
    if (!loaded) return std::unexpected(loaded.error());
    const std::size_t earlier = before.jobs.size();
    // Samples go only if the session brought jobs. With 2 samples and a session of 3 jobs the list
    // grows to 5, the first 2 are erased and `kept` becomes 0, so open_path() finds the first
    // loaded job at index 0.
    if (app.job_list.jobs.size() > earlier && only_samples(before)) {
        app.job_list.jobs.erase(app.job_list.jobs.begin(),
                                app.job_list.jobs.begin() + static_cast<std::ptrdiff_t>(earlier));
        kept = 0;
    }
    push_snapshot(app, std::move(before));
    // Must be worked out before the settings are replaced, because it looks at the printer that is
    // current until then.
    const std::string printer = session_printer(app, loaded->settings.printer);
    app.settings = loaded->settings;
    app.settings.printer = printer;
    app.session_path = path;
    return opened_session_status(file_name_text(path), loaded->pages_not_loaded);
}

void open_pdf(App& app, const std::filesystem::path& path) {
    // No snapshot here: the job arrives as a NewJob message, which takes its own.
    try {
        // The thread gets its own copies of the sender, the path and the redraw handle, so it can
        // outlive this call and needs nothing from App. The constructor throws when the system
        // can't start a thread.
        std::thread(load_document_thread, app.worker_tx, path, app.redraw).detach();
    } catch (const std::system_error& e) {
        app.status = unable_to_open(path, os_error_text(e.code().value()));
        return;
    }
    app.status = fmt::format("Reading {}\u2026", path_to_text(path));
}

}  // namespace

// Call before the change: it copies the whole job list as it stands.
void push_undo(App& app) { push_snapshot(app, app.job_list); }

void keep_selected_job_valid(App& app) {
    if (!app.selected_job) return;
    const std::size_t count = app.job_list.jobs.size();
    if (*app.selected_job >= count) {
        app.selected_job = count == 0 ? 0 : static_cast<std::uint32_t>(count - 1);
    }
}

std::optional<std::size_t> side_showing_page(std::span<const SheetSide> sides, std::uint64_t id) {
    for (std::size_t i = 0; i < sides.size(); ++i) {
        for (const SideCell& cell : sides[i].cells) {
            // An empty cell has no page identifier and so never matches. If several sides show the
            // page, the first one is returned.
            if (cell.page_id == id) return i;
        }
    }
    return std::nullopt;
}

void undo(App& app) {
    if (app.undo_stack.empty()) return;
    JobList restored = std::move(app.undo_stack.back());
    app.undo_stack.pop_back();
    // The current list goes to the redo stack as the restored one takes its place, so redo() can
    // bring it back.
    app.redo_stack.push_back(std::exchange(app.job_list, std::move(restored)));
    // A note is selected by its index within a page, and the restored list may hold other notes at
    // that index.
    app.selected_note.reset();
    keep_selected_job_valid(app);
    bump(app);
}

void redo(App& app) {
    if (app.redo_stack.empty()) return;
    JobList restored = std::move(app.redo_stack.back());
    app.redo_stack.pop_back();
    // No size check here, unlike in push_snapshot(): the entry pushed takes the place of one that
    // undo() took off.
    app.undo_stack.push_back(std::exchange(app.job_list, std::move(restored)));
    app.selected_note.reset();
    keep_selected_job_valid(app);
    bump(app);
}

std::vector<FileFilter> open_dialog_filters() {
    return {
        {"All supported",
         {"pdf", "png", "jpg", "jpeg", "bmp", "gif", "txt", "text", "md", "csv", "log", "qbs"}},
        {"PDF files", {"pdf"}},
        {"Pictures", {"png", "jpg", "jpeg", "bmp", "gif"}},
        {"Text files", {"txt", "text", "md", "csv", "log"}},
        {"Saved sessions", {"qbs"}},
    };
}

FileFilter session_filter() { return {"Saved sessions", {"qbs"}}; }

void open_dialog(App& app) {
    const std::vector<FileFilter> filters = open_dialog_filters();
    auto chosen = open_files_dialog(filters);
    if (!chosen) {
        app.status = dialog_error_status(chosen.error());
        return;
    }
    // Each file sets the status anew, so after several files the last one's message remains.
    for (const std::filesystem::path& path : *chosen) open_path(app, path);
}

std::optional<std::string> open_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    // Searching the name by hand makes ".pdf" give "pdf", where std::filesystem's extension()
    // would be empty. "a.b.PDF" also gives "pdf", and a name that ends in a dot gives an empty
    // extension, not none.
    if (dot == std::string::npos) return std::nullopt;
    return ascii_lowercase(std::string_view(name).substr(dot + 1));
}

void open_path(App& app, const std::filesystem::path& path) {
    const std::optional<std::string> ext = open_extension(path);
    if (ext == "pdf") {
        open_pdf(app, path);
        return;
    }
    // Number of jobs before the opening, and so the index of the first one added; open_session()
    // sets it to 0 when the samples go.
    std::size_t earlier = app.job_list.jobs.size();
    std::expected<std::string, std::string> opened;
    try {
        if (ext && is_picture_extension(*ext)) {
            opened = open_picture(app, path);
        } else if (ext == "qbs") {
            opened = open_session(app, path, earlier);
        } else {
            // Files with an unknown extension, or none, are read as text too.
            opened = open_text(app, path);
        }
    } catch (const std::bad_alloc&) {
        // Nothing was added: every kind appends its job only once it is whole.
        opened = std::unexpected(unable_to_open(path, os_error_text(ENOMEM)));
    }
    if (!opened) {
        app.status = std::move(opened.error());
        return;
    }
    app.status = std::move(*opened);
    const std::size_t count = app.job_list.jobs.size();
    if (count > earlier) app.selected_job = static_cast<std::uint32_t>(count - 1);
    bump(app);
    // The sides must include the new pages before the search below can find the first of them.
    layout_rebuild(app);
    if (earlier < count && !app.job_list.jobs[earlier].pages.empty()) {
        const std::uint64_t first = app.job_list.jobs[earlier].pages.front().id;
        if (auto side = side_showing_page(app.sides, first)) app.current_side = *side;
    }
}

void save_session_command(App& app, bool ask) {
    std::filesystem::path path;
    if (ask || !app.session_path) {
        auto chosen = save_file_dialog(session_filter(), "session.qbs");
        if (!chosen) {
            app.status = dialog_error_status(chosen.error());
            return;
        }
        if (!*chosen) return;  // cancelled
        path = std::move(**chosen);
    } else {
        path = *app.session_path;
    }
    if (auto saved = save_session(app.job_list, app.settings, path); !saved) {
        app.status = fmt::format("Could not write to file '{}' {}.", path_to_text(path),
                                 in_brackets(saved.error()));
        return;
    }
    // The status is built before the path is moved from. The path is remembered and `dirty`
    // cleared only after a successful write, so a failed save under a new name keeps the old
    // destination.
    app.status = fmt::format("Saved {}", path_to_text(path));
    app.session_path = std::move(path);
    app.dirty = false;
}

void delete_selection(App& app) {
    // A selected note goes before a selected page: with both selected, the first call deletes the
    // note and the next one the page.
    if (app.selected_note) {
        const NoteSelection note = *app.selected_note;
        app.selected_note.reset();
        push_undo(app);
        if (Page* page = page_by_id_mut(app.job_list, note.page_id);
            page && note.index < page->notes.size()) {
            page->notes.erase(page->notes.begin() + note.index);
        }
        bump(app);
        return;
    }
    if (app.selected_page) {
        const std::uint64_t id = *app.selected_page;
        app.selected_page.reset();
        const auto found = page_position(app.job_list, id);
        if (!found) return;
        const auto [i, j] = *found;
        // Taken only after the page was found, so a selection whose page has gone costs no
        // snapshot.
        push_undo(app);
        std::vector<Job>& jobs = app.job_list.jobs;
        jobs[i].pages.erase(jobs[i].pages.begin() + static_cast<std::ptrdiff_t>(j));
        if (jobs[i].pages.empty()) {
            jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(i));
            job_removed(app, i);
        }
        // The page that took its place, else the job's last page.
        if (i < jobs.size() && !jobs[i].pages.empty()) {
            const std::vector<Page>& pages = jobs[i].pages;
            // With pages 10, 11 and 12, deleting 11 selects 12, and deleting 12 selects 11. If the
            // job emptied and was erased, `i` is now the following job and `j` is 0, so that job's
            // first page is selected.
            app.selected_page = j < pages.size() ? pages[j].id : pages.back().id;
        }
        bump(app);
        app.status = "Page deleted";
        return;
    }
    app.status = "Click a page first, then delete it.";
}

void start_printer_install(App& app) {
    app.printer_setup_busy = true;
    app.status =
        "Installing the Quirebind printer (the system asks for the administrator's password)\u2026";
    // An empty starter is treated like a failed start, so both end in the branch that clears the
    // busy flag.
    std::expected<void, std::string> started =
        app.printer_install_starter
            ? app.printer_install_starter(app.worker_tx, app.redraw)
            : std::unexpected(std::string("Installing the Quirebind printer is not available."));
    if (!started) {
        // No worker, so no result will come to clear the flag.
        app.printer_setup_busy = false;
        app.status = std::move(started.error());
    }
}

void add_note(App& app, std::string_view name, std::optional<std::uint64_t> page,
              std::optional<PagePoint> point) {
    // The fallback to the current side's first page reads the sides, which must match the job
    // list.
    layout_rebuild(app);
    std::optional<std::uint64_t> target = page ? page : app.selected_page;
    if (!target) target = first_page_of_current_side(app);
    if (!target) {
        app.status = "There is no page to add the note to.";
        return;
    }
    push_undo(app);
    if (Page* p = page_by_id_mut(app.job_list, *target)) {
        Note note = note_from_preset(name);
        // Without a given point the note goes to half the width and a third of the height: 300,
        // 300 on a page of 600 by 900.
        const PagePoint at = point ? *point : PagePoint{p->w * 0.5f, p->h / 3.0f};
        note.x = at.x;
        note.y = at.y;
        p->notes.push_back(std::move(note));
        app.selected_note = NoteSelection{*target, static_cast<std::uint32_t>(p->notes.size() - 1)};
    }
    bump(app);
}

void keep_note_size_in_limits(Note& note) {
    note.w = std::clamp(note.w, kNoteMinWidth, kNoteMaxWidth);
    note.h = std::clamp(note.h, kNoteMinHeight, kNoteMaxHeight);
}

void move_page(App& app, std::uint64_t page, std::uint64_t target, bool after) {
    const auto from = page != target ? page_position(app.job_list, page) : std::nullopt;
    // The target is looked for before anything is taken out, so that a target that has gone
    // leaves everything as it was.
    if (from && page_position(app.job_list, target)) {
        const auto [l, m] = *from;
        // Moved in a copy first: a move that changes nothing must not cost a snapshot, and a
        // dropped snapshot could not give back the oldest one that pushing it pushed out.
        JobList moved = app.job_list;
        std::vector<Job>& jobs = moved.jobs;
        Page moving = std::move(jobs[l].pages[m]);
        jobs[l].pages.erase(jobs[l].pages.begin() + static_cast<std::ptrdiff_t>(m));
        // Counted after the removal.
        const auto [t, k] = *page_position(moved, target);
        std::vector<Page>& into = jobs[t].pages;
        // In a job A, B, C, moving A after C first leaves B, C, with C at 1; the insertion at 2
        // gives B, C, A. The emptied job is erased only afterwards, as erasing it earlier could
        // shift the index `t`.
        into.insert(into.begin() + static_cast<std::ptrdiff_t>(after ? k + 1 : k),
                    std::move(moving));
        // The target's job still holds the target, so it is never the one that empties.
        const bool emptied = jobs[l].pages.empty();
        if (emptied) jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(l));

        // A page that lands beside the same neighbours but in another job has moved all the
        // same: the jobs' pages are compared, not only the order of all pages.
        const bool changed = job_pages(moved) != job_pages(app.job_list);
        if (changed) {
            push_snapshot(app, std::exchange(app.job_list, std::move(moved)));
            if (emptied) job_removed(app, l);
        } else {
            app.redo_stack.clear();  // as every snapshot would have done
        }
        app.selected_page = page;
        bump(app);
        if (changed) {
            app.status = "Page moved";
            return;
        }
    } else if (from) {
        // The page exists but the target has gone: nothing changes, not even the status. A page
        // dropped on itself, or one that has gone, gets the message below instead.
        return;
    }
    app.status = "The page is already there: drop it to the left or right of another page";
}

void rotate_selected_page(App& app) {
    const std::optional<std::uint64_t> target =
        app.selected_page ? app.selected_page : first_page_of_current_side(app);
    if (!target) return;
    push_undo(app);
    if (Page* p = page_by_id_mut(app.job_list, *target)) {
        // Counts 0, 1, 2, 3 and then 0 again.
        p->rotation = static_cast<std::uint8_t>((p->rotation + 1) % 4);
    }
    bump(app);
}

void show_next_side(App& app) {
    const std::size_t count = app.sides.size();
    // With 3 sides, going on from index 2 gives min(3, 2) = 2. The test for 0 is needed because
    // `count - 1` would wrap round to a huge unsigned number.
    app.current_side = count == 0 ? 0 : std::min(app.current_side + 1, count - 1);
}

void show_previous_side(App& app) {
    if (app.current_side > 0) --app.current_side;
}

void show_first_side(App& app) { app.current_side = 0; }

void show_last_side(App& app) {
    const std::size_t count = app.sides.size();
    app.current_side = count == 0 ? 0 : count - 1;
}

void zoom_step(App& app, bool in, float fitted_percent) {
    const float base = app.zoom.kind == ZoomMode::Kind::Percent ? app.zoom.percent : fitted_percent;
    // The two factors undo each other: 100 percent goes to 125 and back to 100. Outside the
    // percent mode the step starts from the fitted size that the caller passes, so the view
    // doesn't jump.
    app.zoom = ZoomMode::at_percent(in ? base * 1.25f : base * 0.8f);
}

void create_pdf(App& app) { create_pdf(app, app.letterheads, app.fonts, app.status); }

bool print_all(App& app, std::optional<std::span<const std::uint64_t>> selection) {
    auto prepared = prepare_print(print_target(app), selection);
    // A bool means that the matter is settled without a worker, and it is this function's answer;
    // otherwise the variant holds the run to start.
    if (const bool* done = std::get_if<bool>(&prepared)) return *done;
    auto started =
        start_print_worker(std::move(std::get<PrintRun>(prepared)), app.worker_tx, app.redraw);
    if (!started) {
        app.status = std::move(started.error());
        return false;
    }
    // Counted only once the worker has started, since a failed start sends no PrintFinished to
    // count it down. The state belongs to the UI thread, so that message can't be handled before
    // this line.
    ++app.prints_running;
    return true;
}

PrintTarget print_target(App& app) {
    // App is both a LayoutState and a PrinterState, which is why it is passed twice.
    return PrintTarget{
        app, app, app.letterheads, app.fonts, app.status, app.sheets_printed, app.pages_printed};
}

}  // namespace qb
