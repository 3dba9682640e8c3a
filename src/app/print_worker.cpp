#include "app/print_worker.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

namespace qb {

namespace {

// Tickets in the order prints were started; the print whose ticket is served goes next. The
// side budget is for one print at a time.
struct PrintQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t next_ticket = 0;
    std::uint64_t serving = 0;
};

PrintQueue& queue() {
    static PrintQueue q;
    return q;
}

PrintOutcome send_guarded(const PrintRun& run) {
    try {
        return send_print(run);
    } catch (const std::bad_alloc&) {
        return {false, "Printing failed (out of memory)."};
    } catch (const std::exception& e) {
        return {false, std::string("Printing failed (") + e.what() + ")."};
    }
}

}  // namespace

void start_print_worker(PrintRun run, WorkerSender sender,
                        std::shared_ptr<RedrawRequester> redraw) {
    std::uint64_t ticket = 0;
    {
        PrintQueue& q = queue();
        std::lock_guard lock(q.mutex);
        ticket = q.next_ticket++;
    }
    std::thread([run = std::move(run), sender = std::move(sender), redraw = std::move(redraw),
                 ticket]() mutable {
        PrintQueue& q = queue();
        {
            std::unique_lock lock(q.mutex);
            q.changed.wait(lock, [&] { return q.serving == ticket; });
        }
        PrintOutcome outcome = send_guarded(run);
        run = PrintRun();  // the copies go before the window hears of it
        send_and_redraw(
            sender,
            PrintFinished{outcome.sent, std::move(outcome.status), outcome.sheets, outcome.pages},
            redraw.get());
        std::lock_guard lock(q.mutex);
        ++q.serving;
        q.changed.notify_all();
    }).detach();
}

void wait_for_prints() {
    PrintQueue& q = queue();
    std::unique_lock lock(q.mutex);
    q.changed.wait(lock, [&] { return q.serving == q.next_ticket; });
}

}  // namespace qb
