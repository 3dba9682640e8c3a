// Messages from worker threads to the UI thread, the channel that carries them and the hook
// that asks the GUI host for a frame so the channel gets drained while the window is idle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/document.h"

namespace qb {

// A newer version offered by the update location.
struct UpdateInfo {
    std::string version;
    std::string installer;  // a URL or an absolute file path, already resolved
    std::string notes;      // empty when the update information has none
};

struct NewJob {
    std::string name;
    std::filesystem::path path;
    std::vector<PdfPageImage> pages;
    // Pages of the document that could not be drawn and are missing from `pages`.
    std::size_t skipped_pages = 0;
    // The resolution the pages were drawn at when lowered to fit in memory, else 0.
    float lowered_dpi = 0;
};

struct Status {
    std::string text;
};

// The removal's success travels as this error text.
inline constexpr std::string_view kRemovedText = "removed";

// Success, or the error text; the removal thread reports its success as kRemovedText.
struct PrinterSetupResult {
    std::expected<void, std::string> result;
};

struct PrinterSettings {
    std::string printer;
    // None when the dialog was cancelled or the printer did not answer.
    std::optional<std::vector<std::uint8_t>> device_settings;
};

struct UpdateAvailable {
    UpdateInfo info;
};

// "UPDATING" once the installer has started; "The update failed…" ends the update.
struct UpdateProgress {
    std::string text;
};

// A print sent from a thread of its own: its status text, and what the counters grow by once
// it was sent.
struct PrintFinished {
    bool sent = false;
    std::string status;
    std::uint64_t sheets = 0;
    std::uint64_t pages = 0;
};

// The alternatives keep this order.
using WorkerMessage = std::variant<NewJob, Status, PrinterSetupResult, PrinterSettings,
                                   UpdateAvailable, UpdateProgress, PrintFinished>;

// The status line for an arrived job; pages that could not be drawn are not kept quiet.
std::string new_job_status_text(const NewJob& job);

// Asks the GUI host for a frame. Called from any thread; the GUI side implements it.
class RedrawRequester {
  public:
    virtual ~RedrawRequester() = default;
    virtual void request_redraw() = 0;
};

namespace detail {
struct ChannelState {
    std::mutex mutex;
    std::deque<WorkerMessage> queue;
    bool receiver_alive = true;
};
}  // namespace detail

class WorkerSender;
class WorkerReceiver;
std::pair<WorkerSender, WorkerReceiver> worker_channel();

// A sending end; copy one into every worker. Sending never blocks.
class WorkerSender {
  public:
    // False, with the message dropped, when the receiving end is gone.
    bool send(WorkerMessage message) const;
    // Whether the receiving end is still there.
    bool receiving() const;

  private:
    friend std::pair<WorkerSender, WorkerReceiver> worker_channel();
    explicit WorkerSender(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::ChannelState> state_;
};

// The one receiving end, held by the application state. Dropping it makes later sends
// fail quietly and frees the messages still waiting.
class WorkerReceiver {
  public:
    WorkerReceiver(WorkerReceiver&&) noexcept = default;
    WorkerReceiver& operator=(WorkerReceiver&& other) noexcept;
    WorkerReceiver(const WorkerReceiver&) = delete;
    WorkerReceiver& operator=(const WorkerReceiver&) = delete;
    ~WorkerReceiver();

    // Every message waiting now, oldest first; never waits for more.
    std::vector<WorkerMessage> drain();

  private:
    friend std::pair<WorkerSender, WorkerReceiver> worker_channel();
    explicit WorkerReceiver(std::shared_ptr<detail::ChannelState> state)
        : state_(std::move(state)) {}
    void close();
    std::shared_ptr<detail::ChannelState> state_;
};

// What every worker does after each result: send it, then ask for a frame. A failed send
// (the window is closing) is dropped without a word and asks for no frame.
void send_and_redraw(const WorkerSender& sender, WorkerMessage message, RedrawRequester* redraw);

}  // namespace qb
