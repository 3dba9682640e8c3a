// One memory budget for the pictures of all open documents (every PageImage alive, undo
// snapshots included), a share of the machine's memory. Loaders reserve what a document's
// pictures will take before drawing them, and lower the resolution or refuse when the
// reservation does not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qb {

// The whole budget: a quarter of the machine's memory (1 GiB when the system does not say).
std::uint64_t picture_budget_bytes();
// Replaces the budget (tests); 0 goes back to the machine's share.
void set_picture_budget_bytes(std::uint64_t bytes);

// Bytes of every picture alive plus every reservation held.
std::uint64_t picture_bytes_in_use();
// What the budget has left.
std::uint64_t picture_bytes_left();

// Bytes set aside for pictures being made; given back when it ends.
class PictureReservation {
  public:
    PictureReservation() = default;
    PictureReservation(PictureReservation&& other) noexcept;
    PictureReservation& operator=(PictureReservation&& other) noexcept;
    PictureReservation(const PictureReservation&) = delete;
    PictureReservation& operator=(const PictureReservation&) = delete;
    ~PictureReservation();

    std::uint64_t bytes() const { return bytes_; }

  private:
    friend std::optional<PictureReservation> reserve_picture_bytes(std::uint64_t bytes);
    explicit PictureReservation(std::uint64_t bytes) : bytes_(bytes) {}
    std::uint64_t bytes_ = 0;
};

// A reservation of `bytes`, or none when they do not fit in what is left.
std::optional<PictureReservation> reserve_picture_bytes(std::uint64_t bytes);

// How many pieces of work of `bytes_each` may be in flight at once within `budget`: at least
// one, at most `most`.
std::size_t items_in_flight(std::uint64_t bytes_each, std::uint64_t budget, std::size_t most);

namespace detail {
// Kept by PageImage as pictures are made and freed.
void count_picture_bytes(std::int64_t delta);
}  // namespace detail

}  // namespace qb
