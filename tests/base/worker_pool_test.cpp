/*
 * Checks parallel_for, which spreads the indexes 0 to count - 1 over several threads and returns
 * when the work is over, and pool_threads, which says how many threads that takes. The calling
 * thread takes part as worker 0. A pool started inside another stays on its own thread, and an
 * exception from a call ends the work early and is thrown again to the caller.
 */
#include "base/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qb {
namespace {

TEST(WorkerPool, ThreadCountFollowsOneRule) {
    // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of 1.
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxPoolThreads);
    EXPECT_EQ(pool_threads(0), 1u);
    EXPECT_EQ(pool_threads(1), 1u);
    EXPECT_EQ(pool_threads(1000), cores);
    // The smallest of work items, cores and the optional cap decides; the cap can lower the number
    // but not raise it.
    EXPECT_EQ(pool_threads(1000, 2), std::min(cores, 2u));
    EXPECT_EQ(pool_threads(1000, 100), cores);  // never beyond the cap
    EXPECT_EQ(pool_threads(2, 100), std::min(cores, 2u));
}

TEST(WorkerPool, EveryIndexOnceWithResultsAsInOrder) {
    for (std::size_t count : {0u, 1u, 7u, 1000u}) {
        std::vector<std::uint64_t> in_order(count), pooled(count);
        auto value = [](std::size_t i) { return std::uint64_t{i} * 2654435761u ^ (i << 7); };
        for (std::size_t i = 0; i < count; ++i) in_order[i] = value(i);
        // Atomic counters, because an index handed out twice could be counted from two threads at
        // once. The results need no lock, as each index writes its own slot.
        std::vector<std::atomic<int>> calls(count);
        parallel_for(count, [&](std::size_t i) {
            ++calls[i];
            pooled[i] = value(i);
        });
        EXPECT_EQ(pooled, in_order) << count;
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i].load(), 1) << i;
    }
}

TEST(WorkerPool, WorkersAreNumberedBelowTheThreadCount) {
    const std::size_t count = 500;
    const unsigned threads = pool_threads(count, 3);
    std::mutex m;
    std::set<unsigned> workers;
    std::set<std::thread::id> ids;
    std::thread::id worker0;
    parallel_for(
        count,
        [&](std::size_t, unsigned worker) {
            // Calls run at the same time and share both sets and worker0.
            std::lock_guard lock(m);
            workers.insert(worker);
            ids.insert(std::this_thread::get_id());
            if (worker == 0) worker0 = std::this_thread::get_id();
        },
        3);
    // The set is sorted, so its last element is the highest number seen; numbering starts at 0 and
    // must stay below the thread count.
    EXPECT_LT(*workers.rbegin(), threads);
    EXPECT_LE(ids.size(), threads);
    // The other threads may take all the indexes before the caller gets one, so worker 0 need not
    // appear.
    if (workers.contains(0)) {
        EXPECT_EQ(worker0, std::this_thread::get_id());
    }
}

TEST(WorkerPool, APoolInsideAPoolRunsInTheCallingThread) {
    std::atomic<int> nested_elsewhere{0};
    std::atomic<int> total{0};
    parallel_for(8, [&](std::size_t) {
        // Inside a pool the answer is 1 for any amount of work, which keeps nested pools from
        // multiplying the threads.
        EXPECT_EQ(pool_threads(1000), 1u);
        const auto outer = std::this_thread::get_id();
        parallel_for(50, [&](std::size_t, unsigned worker) {
            if (std::this_thread::get_id() != outer || worker != 0) ++nested_elsewhere;
            ++total;
        });
    });
    EXPECT_EQ(nested_elsewhere.load(), 0);
    EXPECT_EQ(total.load(), 8 * 50);
    // Once the pool is done, this thread may spread work again.
    EXPECT_EQ(pool_threads(1000),
              std::clamp(std::thread::hardware_concurrency(), 1u, kMaxPoolThreads));
}

TEST(WorkerPool, AThrowingCallStopsTheRestAndReachesTheCaller) {
    // The other calls wait for the throw and then take their time, so the pool cannot finish
    // them all before it sees the failure, however the threads are scheduled.
    std::atomic<int> ran{0};
    std::atomic<bool> thrown{false};
    EXPECT_THROW(parallel_for(100000,
                              [&](std::size_t i) {
                                  ++ran;
                                  if (i == 3) {
                                      thrown = true;
                                      throw std::runtime_error("bad side");
                                  }
                                  // These must not wait for the throw: a single thread working in
                                  // order reaches them before index 3 and would wait forever.
                                  if (i < 3) return;
                                  while (!thrown) std::this_thread::yield();
                                  std::this_thread::sleep_for(std::chrono::microseconds(50));
                              }),
                 std::runtime_error);
    // Had the failure not stopped the pool, all 100000 calls would have run.
    EXPECT_LT(ran.load(), 100000);
}

}  // namespace
}  // namespace qb
