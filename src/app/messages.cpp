#include "app/messages.h"

#include <utility>
#include <variant>

#include "app/commands.h"
#include "loaders/file_jobs.h"

namespace qb {

bool only_samples(const JobList& list) {
    if (list.jobs.empty()) return false;
    for (const Job& job : list.jobs) {
        for (const Page& page : job.pages) {
            if (!std::holds_alternative<PageContent::Sample>(page.content.value)) return false;
        }
    }
    return true;
}

void accept_new_job(App& app, GuiFrame* window, NewJob job) {
    push_undo(app);
    if (only_samples(app.job_list)) app.job_list.jobs.clear();
    std::string status = new_job_status_text(job);
    pdf_job(app.job_list, std::move(job.name), job.path, std::move(job.pages));
    const std::size_t count = app.job_list.jobs.size();
    app.selected_job = count == 0 ? 0 : static_cast<std::uint32_t>(count - 1);
    bump(app);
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

void handle_message(App& app, GuiFrame* window, WorkerMessage message) {
    if (auto* job = std::get_if<NewJob>(&message)) {
        accept_new_job(app, window, std::move(*job));
    } else if (auto* status = std::get_if<Status>(&message)) {
        app.status = std::move(status->text);
    } else if (auto* settings = std::get_if<PrinterSettings>(&message)) {
        if (auto text = apply_printer_settings(app, std::move(*settings))) app.status = *text;
    }
    // The other kinds come from workers that this program does not start yet.
}

}  // namespace qb
