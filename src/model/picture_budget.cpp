/*
 * Keeps one process-wide count of picture bytes and checks new reservations against a budget. A
 * reservation adds its bytes when granted and subtracts them when destroyed, while
 * count_picture_bytes changes the count without any check, so use can exceed the budget. Both
 * counters are atomic, so no lock is needed.
 */
#include "model/picture_budget.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/memory.h"

namespace qb {

namespace {

// 0 means no override, so a budget of zero bytes cannot be set.
std::atomic<std::uint64_t> g_budget_override{0};
std::atomic<std::uint64_t> g_in_use{0};

}  // namespace

std::uint64_t picture_budget_bytes() {
    if (const std::uint64_t set = g_budget_override.load()) return set;
    // Worked out once, on the first call without an override; later calls reuse it.
    static const std::uint64_t machine_share = [] {
        const std::uint64_t memory = physical_memory_bytes();
        return memory > 0 ? memory / 4 : std::uint64_t{1} << 30;
    }();
    return machine_share;
}

void set_picture_budget_bytes(std::uint64_t bytes) { g_budget_override.store(bytes); }

std::uint64_t picture_bytes_in_use() { return g_in_use.load(); }

// Only a snapshot: another thread may take the space before the caller does. reserve_picture_bytes
// tests and takes in one step.
std::uint64_t picture_bytes_left() {
    const std::uint64_t budget = picture_budget_bytes();
    const std::uint64_t used = picture_bytes_in_use();
    return used < budget ? budget - used : 0;
}

void detail::count_picture_bytes(std::int64_t delta) {
    g_in_use.fetch_add(static_cast<std::uint64_t>(delta));  // wraps back for a negative delta
}

PictureReservation::PictureReservation(PictureReservation&& other) noexcept
    : bytes_(std::exchange(other.bytes_, 0)) {}

PictureReservation& PictureReservation::operator=(PictureReservation&& other) noexcept {
    // Moving onto itself would give back bytes the object still holds, and the destructor would
    // subtract them again.
    if (this != &other) {
        detail::count_picture_bytes(-static_cast<std::int64_t>(bytes_));
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

PictureReservation::~PictureReservation() {
    detail::count_picture_bytes(-static_cast<std::int64_t>(bytes_));
}

std::optional<PictureReservation> reserve_picture_bytes(std::uint64_t bytes) {
    const std::uint64_t budget = picture_budget_bytes();
    std::uint64_t used = g_in_use.load();
    do {
        // Testing `used > budget` first keeps the subtraction from wrapping. A failed exchange
        // reloads `used`, so the test runs again on the fresh count.
        if (used > budget || bytes > budget - used) return std::nullopt;
    } while (!g_in_use.compare_exchange_weak(used, used + bytes));
    return PictureReservation(bytes);
}

std::size_t items_in_flight(std::uint64_t bytes_each, std::uint64_t budget, std::size_t most) {
    // The clamp needs an upper bound of at least 1. With a budget of 100 and 30 bytes each, 3
    // items fit; at 200 bytes each the quotient 0 is raised to 1.
    most = std::max<std::size_t>(most, 1);
    if (bytes_each == 0) return most;
    return std::size_t(std::clamp<std::uint64_t>(budget / bytes_each, 1, most));
}

}  // namespace qb
