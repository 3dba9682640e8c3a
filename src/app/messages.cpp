/*
 * Applies worker results to the application state, one message at a time. The dispatcher at the
 * end tests which alternative a message holds and passes it to its handler, or sets the status
 * itself. Payloads are moved out of the message, so whatever still needs a field has to read it
 * first.
 */
#include "app/messages.h"

#include <utility>
#include <variant>

#include <fmt/format.h>

#include "app/commands.h"
#include "app/run_command.h"
#include "loaders/file_jobs.h"
#include "model/sample.h"

namespace qb {

void accept_new_job(App& app, GuiFrame* window, NewJob job) {
    // Taken before the samples are cleared, so that one undo removes the new job and brings them
    // back.
    push_undo(app);
    if (only_samples(app.job_list)) app.job_list.jobs.clear();
    // Built while the job still has its name and pages; the next call moves both away.
    std::string status = new_job_status_text(job);
    pdf_job(app.job_list, std::move(job.name), job.path, std::move(job.pages));
    const std::size_t count = app.job_list.jobs.size();
    app.selected_job = count == 0 ? 0 : static_cast<std::uint32_t>(count - 1);
    bump(app);
    // The sides must include the new job before they are searched for its first page.
    layout_rebuild(app);
    if (count > 0 && !app.job_list.jobs.back().pages.empty()) {
        const std::uint64_t first = app.job_list.jobs.back().pages.front().id;
        if (auto side = side_showing_page(app.sides, first)) app.current_side = *side;
    }
    app.status = std::move(status);
    if (window) {
        window->set_visible(true);
        window->focus();
    }
}

namespace {

// The installation or removal of the program's printer has ended.
void printer_setup_finished(App& app, const PrinterSetupResult& result) {
    app.printer_setup_busy = false;
    refresh_printers(app);
    // A successful removal also arrives in the error branch, recognised by its text, so an error
    // here does not have to mean a failure.
    if (result.result) {
        app.status = "The Quirebind printer is installed. Print to it from any program.";
    } else if (result.result.error() == kRemovedText) {
        app.status = "The Quirebind printer was removed.";
    } else {
        app.status = result.result.error();
    }
}

// A printer's settings dialog has closed; without settings it was cancelled. New settings
// go to the printer's file; the status says whether they could be saved.
void printer_settings_arrived(App& app, PrinterSettings message) {
    if (auto text = apply_printer_settings(app, std::move(message))) app.status = std::move(*text);
}

void print_finished(App& app, GuiFrame* window, PrintFinished message) {
    if (app.prints_running > 0) --app.prints_running;
    apply_print_outcome(print_target(app), PrintOutcome{message.sent, std::move(message.status),
                                                        message.sheets, message.pages});
    // A failed print keeps the window open, as before it closed only after every sheet went out.
    if (!message.sent) app.close_when_printed = false;
    // Closing waits for the last print: with two running, the first success leaves the count at 1
    // and the window stays open.
    if (app.close_when_printed && app.prints_running == 0) {
        app.close_when_printed = false;
        close_after_print(app, window);
    }
}

}  // namespace

void handle_message(App& app, GuiFrame* window, WorkerMessage message) {
    if (auto* job = std::get_if<NewJob>(&message)) {
        accept_new_job(app, window, std::move(*job));
    } else if (auto* status = std::get_if<Status>(&message)) {
        app.status = std::move(status->text);
    } else if (auto* setup = std::get_if<PrinterSetupResult>(&message)) {
        printer_setup_finished(app, *setup);
    } else if (auto* settings = std::get_if<PrinterSettings>(&message)) {
        printer_settings_arrived(app, std::move(*settings));
    } else if (auto* update = std::get_if<UpdateAvailable>(&message)) {
        // The version is read before the next line moves the update's details into the state.
        app.status = fmt::format("Quirebind {} is available", update->info.version);
        app.update_info = std::move(update->info);
        if (window) window->set_visible(true);
    } else if (auto* printed = std::get_if<PrintFinished>(&message)) {
        print_finished(app, window, std::move(*printed));
    } else if (auto* progress = std::get_if<UpdateProgress>(&message)) {
        // Tested before the text is moved into the status. This prefix is what marks the update as
        // no longer running; other progress texts leave the flag alone.
        if (progress->text.starts_with("The update failed")) app.update_running = false;
        app.status = progress->text == "UPDATING" ? "Installing the update\u2026"
                                                  : std::move(progress->text);
    }
}

}  // namespace qb
