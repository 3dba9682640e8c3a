// The one worker pool: work spread over cores (pages, sides, bands of rows) goes through
// parallel_for, so every caller follows the same rule for how many threads to use and no
// pool starts threads inside another's threads.
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>

namespace qb {

// No more threads than this work at once, however many cores there are.
inline constexpr unsigned kMaxPoolThreads = 8;

// How many threads parallel_for uses for `count` items: one per core, at most
// kMaxPoolThreads, at most `max_threads` (0: no further limit), at most `count`, at least 1;
// 1 inside a pool thread.
unsigned pool_threads(std::size_t count, unsigned max_threads = 0);

// Calls fn(index, worker) once for every index in [0, count) and returns when all calls are
// done. Indices are handed out in increasing order to pool_threads(count, max_threads)
// workers; `worker` (below that number) names the thread that runs the call, and worker 0
// is the calling thread. A thread that cannot be started only costs time. After a call
// throws, no further index is handed out and the first exception is rethrown here.
void parallel_for_workers(std::size_t count,
                          const std::function<void(std::size_t index, unsigned worker)>& fn,
                          unsigned max_threads = 0);

// parallel_for(count, fn, max_threads): the same with fn(index) or fn(index, worker). Results
// written by index to their own slots are the same as when done in order.
template <class F>
void parallel_for(std::size_t count, F&& fn, unsigned max_threads = 0) {
    if constexpr (std::invocable<F&, std::size_t, unsigned>) {
        parallel_for_workers(count, fn, max_threads);
    } else {
        parallel_for_workers(
            count, [&fn](std::size_t index, unsigned) { fn(index); }, max_threads);
    }
}

}  // namespace qb
