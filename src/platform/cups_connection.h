// Inside the platform layer only: how our calls talk to the print server. Every wait is
// bounded by a deadline, and every call runs on a thread of its own (see on_own_thread).
#pragma once

#include <cups/cups.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace qb::cups {

using Clock = std::chrono::steady_clock;

// libcups keeps the server's name, HOME and its last error per thread, read once; a thread of
// its own sees the environment as it is now. A server that goes away while we write to it
// must not end the program with SIGPIPE: the signal stays blocked (and pending) on this
// thread, which ends right after, and the write fails instead.
template <class F>
auto on_own_thread(F work) -> decltype(work()) {
    std::optional<decltype(work())> result;
    std::thread([&] {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        result.emplace(work());
    }).join();
    return std::move(*result);
}

struct Deadline {
    Clock::time_point end;
};

// Called by libcups whenever it has waited a while; 0 gives up.
inline int keep_waiting(http_t*, void* data) {
    return Clock::now() < static_cast<const Deadline*>(data)->end ? 1 : 0;
}

// A connection to the print server whose every wait ends at the deadline.
class Connection {
  public:
    explicit Connection(std::chrono::milliseconds limit) : deadline_{Clock::now() + limit} {
        const auto msec = std::clamp<long long>(limit.count(), 1, 60'000);
        http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             static_cast<int>(msec), nullptr);
        if (http_) httpSetTimeout(http_, 0.1, keep_waiting, &deadline_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (http_) httpClose(http_);
    }

    http_t* get() const { return http_; }
    explicit operator bool() const { return http_ != nullptr && !expired(); }
    bool expired() const { return Clock::now() >= deadline_.end; }
    // A new limit from now, for a connection that serves several steps.
    void extend(std::chrono::milliseconds limit) { deadline_.end = Clock::now() + limit; }

  private:
    Deadline deadline_;
    http_t* http_ = nullptr;
};

}  // namespace qb::cups
