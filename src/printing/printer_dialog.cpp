/*
 * Turns a printer's capabilities and its stored option text into a dialog request, and carries
 * that request from a worker thread to the window and the answer back. The worker blocks in show()
 * until answer() stores a result under the request's serial or close() ends the wait. The queue,
 * the answers and the closed flag are shared under one mutex. The worker reports a result on every
 * path, so the receiver also learns of a cancelled or failed dialog.
 */
#include "printing/printer_dialog.h"

#include <algorithm>
#include <utility>

namespace qb {

PrinterDialogRequest printer_dialog_request(std::string printer, PrinterCapabilities capabilities,
                                            std::string_view stored_settings) {
    const PrinterOptionList stored = parse_printer_options(stored_settings);
    PrinterDialogRequest request;
    request.printer = std::move(printer);
    request.options = std::move(capabilities.options);
    for (const PrinterOption& option : request.options) {
        const auto index_of = [&](std::string_view value) -> std::optional<std::size_t> {
            for (std::size_t i = 0; i < option.choices.size(); ++i) {
                if (option.choices[i].value == value) return i;
            }
            return std::nullopt;
        };
        // If a name is stored twice, the last one decides. With choices A4 and Letter, a stored
        // "Letter" gives 1, while a stored "A3" gives none and falls through to the default.
        std::optional<std::size_t> chosen;
        for (const auto& [name, value] : stored) {
            if (name == option.name) chosen = index_of(value);
        }
        if (!chosen) chosen = index_of(option.default_value);
        // One index is pushed per option, even when the default is not among the choices, so
        // `chosen` stays parallel to `options`.
        request.chosen.push_back(chosen.value_or(0));
    }
    return request;
}

std::string chosen_option_text(const PrinterDialogRequest& request) {
    PrinterOptionList options;
    for (std::size_t i = 0; i < request.options.size(); ++i) {
        const PrinterOption& option = request.options[i];
        const std::size_t at = i < request.chosen.size() ? request.chosen[i] : 0;
        // An option without choices has index 0, which fails this test, so it is left out of the
        // text.
        if (at < option.choices.size()) options.emplace_back(option.name, option.choices[at].value);
    }
    return format_printer_options(options);
}

std::optional<std::string> PrinterDialogOwner::show(PrinterDialogRequest request,
                                                    RedrawRequester* redraw) {
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return std::nullopt;
        serial = next_serial_++;
        // The serial must be set before the request is moved into the queue; the local copy is
        // what this thread waits on.
        request.serial = serial;
        waiting_.push_back(std::move(request));
    }
    // Called with the mutex released, so a frame that starts at once can enter take_request().
    if (redraw) redraw->request_redraw();
    std::unique_lock lock(mutex_);
    // The predicate looks for this serial only: an answer to another worker wakes this one too,
    // and it goes back to waiting. An answer that came before the wait began is found at once.
    answered_.wait(lock, [&] { return closed_ || answers_.contains(serial); });
    auto found = answers_.find(serial);
    if (found == answers_.end()) return std::nullopt;
    std::optional<std::string> answer = std::move(found->second);
    answers_.erase(found);
    return answer;
}

std::optional<PrinterDialogRequest> PrinterDialogOwner::take_request() {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) return std::nullopt;
    PrinterDialogRequest request = std::move(waiting_.front());
    waiting_.pop_front();
    return request;
}

void PrinterDialogOwner::answer(std::uint64_t serial, std::optional<std::string> option_text) {
    {
        std::lock_guard lock(mutex_);
        answers_[serial] = std::move(option_text);
    }
    // Several workers may wait on the same condition, so all are woken and each checks for its own
    // serial.
    answered_.notify_all();
}

void PrinterDialogOwner::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        waiting_.clear();
        answers_.clear();
    }
    answered_.notify_all();
}

PrinterDialogHandle& PrinterDialogHandle::operator=(PrinterDialogHandle&& other) noexcept {
    if (this != &other) {
        // The old owner is closed before it is let go, since a worker may still hold a share of it
        // and be waiting. The self-move test keeps a handle from closing its own owner.
        if (owner_) owner_->close();
        owner_ = std::move(other.owner_);
    }
    return *this;
}

PrinterDialogHandle::~PrinterDialogHandle() {
    // A moved-from handle has no owner and closes nothing.
    if (owner_) owner_->close();
}

void printer_properties_thread(WorkerSender worker_tx, std::string printer,
                               std::optional<std::vector<std::uint8_t>> stored,
                               std::shared_ptr<RedrawRequester> ui_context,
                               std::shared_ptr<PrinterDialogOwner> owner) {
    std::optional<std::vector<std::uint8_t>> result;
    if (auto capabilities = printer_capabilities(printer); capabilities && owner) {
        std::string kept;
        if (stored && !stored->empty()) {
            const std::string text(stored->begin(), stored->end());
            // Settings the printer no longer takes are dropped; the file stays as it is.
            kept = supported_options(printer, text).value_or("");
        }
        auto request = printer_dialog_request(printer, std::move(*capabilities), kept);
        if (auto answer = owner->show(std::move(request), ui_context.get())) {
            // An empty option text still gives a present, empty vector, which differs from the
            // none of a cancelled dialog.
            result.emplace(answer->begin(), answer->end());
        }
    }
    send_and_redraw(worker_tx, PrinterSettings{std::move(printer), std::move(result)},
                    ui_context.get());
}

}  // namespace qb
