#include "app/print_worker.h"

#include <fmt/format.h>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/files.h"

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

std::expected<void, std::string> start_print_worker(PrintRun run, WorkerSender sender,
                                                    std::shared_ptr<RedrawRequester> redraw) {
    const std::string printer = run.layout.settings.printer;
    PrintQueue& tickets = queue();
    // The ticket is taken only once its thread runs: one that never ran would hold up every
    // print after it, and the program's end.
    std::lock_guard taking(tickets.mutex);
    const std::uint64_t ticket = tickets.next_ticket;
    try {
        std::thread([run = std::move(run), sender = std::move(sender), redraw = std::move(redraw),
                     ticket]() mutable {
            PrintQueue& q = queue();
            {
                std::unique_lock lock(q.mutex);
                q.changed.wait(lock, [&] { return q.serving == ticket; });
            }
            PrintOutcome outcome = send_guarded(run);
            run = PrintRun();  // the copies go before the window hears of it
            send_and_redraw(sender,
                            PrintFinished{outcome.sent, std::move(outcome.status), outcome.sheets,
                                          outcome.pages},
                            redraw.get());
            std::lock_guard lock(q.mutex);
            ++q.serving;
            q.changed.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        return std::unexpected(fmt::format("Printing to \"{}\" failed {}.", printer,
                                           in_brackets(os_error_text(e.code().value()))));
    }
    ++tickets.next_ticket;
    return {};
}

void wait_for_prints() {
    PrintQueue& q = queue();
    std::unique_lock lock(q.mutex);
    q.changed.wait(lock, [&] { return q.serving == q.next_ticket; });
}

}  // namespace qb
