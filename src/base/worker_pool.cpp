/*
 * Runs one function over a range of indices on several threads. Workers draw the next index from a
 * shared atomic counter, so a slow item holds up only its own thread. The thread-local flag, which
 * PoolScope sets and restores, makes a nested call run in the thread that makes it.
 */
#include "base/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace qb {

namespace {

// Set while a thread works for a pool (the calling thread included): a pool asked for from
// there runs in that thread.
thread_local bool t_in_pool = false;

class PoolScope {
  public:
    PoolScope() : outer_(t_in_pool) { t_in_pool = true; }
    ~PoolScope() { t_in_pool = outer_; }
    PoolScope(const PoolScope&) = delete;
    PoolScope& operator=(const PoolScope&) = delete;

  private:
    bool outer_;
};

}  // namespace

unsigned pool_threads(std::size_t count, unsigned max_threads) {
    if (t_in_pool || count <= 1) return 1;
    // hardware_concurrency() may return 0 when the number is unknown; the clamp turns that into 1.
    // With 16 cores, 5 items and no further limit the result is 5.
    unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxPoolThreads);
    if (max_threads > 0) n = std::min(n, max_threads);
    return static_cast<unsigned>(std::min<std::size_t>(n, count));
}

void parallel_for_workers(std::size_t count,
                          const std::function<void(std::size_t index, unsigned worker)>& fn,
                          unsigned max_threads) {
    if (count == 0) return;
    const unsigned threads = pool_threads(count, max_threads);
    // Must come after pool_threads(), which would otherwise see the flag and answer 1.
    PoolScope scope;
    if (threads == 1) {
        for (std::size_t i = 0; i < count; ++i) fn(i, 0);
        return;
    }

    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex error_mutex;
    std::exception_ptr error;
    auto work = [&](unsigned worker) {
        for (;;) {
            if (stop.load()) return;
            const std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            try {
                fn(i, worker);
            } catch (...) {
                std::lock_guard lock(error_mutex);
                if (!error) error = std::current_exception();
                // Other workers see this before taking their next index; calls already running are
                // left to finish.
                stop = true;
            }
        }
    };

    std::vector<std::thread> pool;
    try {
        pool.reserve(threads - 1);
        for (unsigned w = 1; w < threads; ++w) {
            pool.emplace_back([&work, w] {
                PoolScope inner;
                work(w);
            });
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked: the ones started and this one share the work.
    } catch (const std::bad_alloc&) {
    }
    work(0);
    // Every thread must be joined before leaving: work and the state it captures live in this
    // stack frame.
    for (std::thread& t : pool) t.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace qb
