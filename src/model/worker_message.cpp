#include "model/worker_message.h"

#include <fmt/format.h>

namespace qb {

std::string new_job_status_text(const NewJob& job) {
    std::string text = fmt::format("New print job \"{}\" ({} pages)", job.name, job.pages.size());
    if (job.skipped_pages == 1) {
        text += " (1 page could not be drawn)";
    } else if (job.skipped_pages > 1) {
        text += fmt::format(" ({} pages could not be drawn)", job.skipped_pages);
    }
    if (job.lowered_dpi > 0) {
        text += fmt::format(" (drawn at {:.0f} dpi to fit in memory)", job.lowered_dpi);
    }
    return text;
}

bool WorkerSender::send(WorkerMessage message) const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    // Tested under the lock that close() also takes, so no message can enter the queue after
    // close() has emptied it.
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(message));
    return true;
}

bool WorkerSender::receiving() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->receiver_alive;
}

WorkerReceiver& WorkerReceiver::operator=(WorkerReceiver&& other) noexcept {
    if (this != &other) {
        // Ends the channel held so far, so that its senders fail instead of filling a queue nobody
        // drains.
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

WorkerReceiver::~WorkerReceiver() { close(); }

void WorkerReceiver::close() {
    if (!state_) return;
    std::deque<WorkerMessage> left;
    {
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        left.swap(state_->queue);
    }
    state_.reset();
    // `left` frees the waiting messages here, outside the lock.
}

std::vector<WorkerMessage> WorkerReceiver::drain() {
    std::deque<WorkerMessage> taken;
    if (state_) {
        std::lock_guard lock(state_->mutex);
        // Only the swap needs the lock; the messages are moved out below while workers can already
        // send again.
        taken.swap(state_->queue);
    }
    std::vector<WorkerMessage> out;
    out.reserve(taken.size());
    for (auto& m : taken) out.push_back(std::move(m));
    return out;
}

std::pair<WorkerSender, WorkerReceiver> worker_channel() {
    auto state = std::make_shared<detail::ChannelState>();
    return {WorkerSender(state), WorkerReceiver(state)};
}

void send_and_redraw(const WorkerSender& sender, WorkerMessage message, RedrawRequester* redraw) {
    if (sender.send(std::move(message)) && redraw) redraw->request_redraw();
}

}  // namespace qb
