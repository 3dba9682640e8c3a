// How much memory the machine has, for budgets that take a share of it, and memory of its own
// for large pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qb {

// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t physical_memory_bytes();

// Zeroed memory of its own from the system, for a large picture: given back the moment
// release_pages is called, where the heap could keep a freed picture resident. Null when the
// system has none.
void* map_pages(std::size_t bytes);
// The same, without large pages when `large_pages` is false.
void* map_pages(std::size_t bytes, bool large_pages);
void release_pages(void* pages, std::size_t bytes);

// Bytes for one picture that the caller fills whole: nothing writes them before it does, so a
// fresh picture costs one pass over its memory. Large ones are pages of their own (map_pages),
// given back when the last holder of share() lets go; small ones come from the heap.
class PictureMemory {
  public:
    PictureMemory() = default;
    explicit PictureMemory(std::size_t bytes);  // throws std::bad_alloc
    // Memory for pictures of these sizes: the large ones share one mapping, made at once
    // (small pages only); each picture's pages are still given back on their own. Throws
    // std::bad_alloc.
    static std::vector<PictureMemory> many(std::span<const std::size_t> sizes);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::uint8_t* begin() { return data(); }
    std::uint8_t* end() { return data() + size_; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size_; }
    std::uint8_t& operator[](std::size_t i) { return data()[i]; }
    const std::uint8_t& operator[](std::size_t i) const { return data()[i]; }
    const std::shared_ptr<std::uint8_t>& share() const { return data_; }

    friend bool operator==(const PictureMemory& a, const PictureMemory& b);
    friend bool operator==(const PictureMemory& a, const std::vector<std::uint8_t>& b);

  private:
    std::shared_ptr<std::uint8_t> data_;
    std::size_t size_ = 0;
};

}  // namespace qb
