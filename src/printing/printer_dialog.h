// The printer settings dialog: a worker thread asks the printer what it supports, hands the
// dialog to the program's window, waits for the user's answer and reports it as a
// PrinterSettings message.
//
// The window side (PrinterDialogOwner) is the only thing the worker and the window share
// besides the worker channel: the worker puts its request there and waits; the frame function
// takes it, draws the dialog and answers. Closing the owner (the window goes away) lets every
// waiting worker go with "cancelled".
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/worker_message.h"
#include "platform/printers.h"

namespace qb {

// One dialog: the printer's options and the value each combo shows.
struct PrinterDialogRequest {
    std::uint64_t serial = 0;  // given by the owner
    std::string printer;
    std::vector<PrinterOption> options;
    std::vector<std::size_t> chosen;  // per option, an index into its choices
};

// The dialog for a printer: every combo starts at the stored value when the stored settings
// (already stripped of what the printer no longer supports) name one of its choices, else at
// the printer's default.
PrinterDialogRequest printer_dialog_request(std::string printer, PrinterCapabilities capabilities,
                                            std::string_view stored_settings);

// The option text of the values the combos show.
std::string chosen_option_text(const PrinterDialogRequest& request);

class PrinterDialogOwner {
  public:
    // Worker side: hands the request to the window, asks for a frame and waits. The option
    // text when the user chose OK; none for Cancel or when the window has gone.
    std::optional<std::string> show(PrinterDialogRequest request, RedrawRequester* redraw);

    // Window side: the oldest request not yet taken.
    std::optional<PrinterDialogRequest> take_request();
    // Window side: the user's answer to a taken request.
    void answer(std::uint64_t serial, std::optional<std::string> option_text);
    // The window goes away: waiting and later requests are answered with none.
    void close();

  private:
    std::mutex mutex_;
    std::condition_variable answered_;
    std::deque<PrinterDialogRequest> waiting_;
    std::map<std::uint64_t, std::optional<std::string>> answers_;
    std::uint64_t next_serial_ = 1;
    bool closed_ = false;
};

// Holds the owner for the window's state and closes it when that state is dropped.
class PrinterDialogHandle {
  public:
    PrinterDialogHandle() : owner_(std::make_shared<PrinterDialogOwner>()) {}
    PrinterDialogHandle(PrinterDialogHandle&&) noexcept = default;
    PrinterDialogHandle& operator=(PrinterDialogHandle&& other) noexcept;
    PrinterDialogHandle(const PrinterDialogHandle&) = delete;
    PrinterDialogHandle& operator=(const PrinterDialogHandle&) = delete;
    ~PrinterDialogHandle();

    const std::shared_ptr<PrinterDialogOwner>& owner() const { return owner_; }

  private:
    std::shared_ptr<PrinterDialogOwner> owner_;
};

// The body of the dialog's worker thread. `stored` is what device_settings_for gave on the UI
// thread just before; `owner` is the window that shows the dialog (none: there is no window,
// and the answer is none). Sends PrinterSettings with the new option text (OK) or none
// (Cancel, no window, a printer that cannot be asked or does not answer in time), then asks
// for a frame.
void printer_properties_thread(WorkerSender worker_tx, std::string printer,
                               std::optional<std::vector<std::uint8_t>> stored,
                               std::shared_ptr<RedrawRequester> ui_context,
                               std::shared_ptr<PrinterDialogOwner> owner);

}  // namespace qb
