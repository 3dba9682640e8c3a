#include "platform/memory.h"

#include <sys/mman.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

namespace qb {

namespace {

// Pictures from this size on have pages of their own.
constexpr std::size_t kMappedPictureBytes = std::size_t{1} << 20;

// The system's large pages on this processor.
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;
constexpr std::uint64_t kLargePagesToSpare = std::uint64_t{512} << 20;

// How many of `bytes` the system has free blocks of large pages for, keeping a good deal to
// spare, in whole large pages. Asked for more, it would make them by moving other memory
// about while the picture waits: slower than small pages, by several times on a machine whose
// memory is in use.
std::size_t large_pages_free(std::size_t bytes) {
    std::ifstream in("/proc/buddyinfo");
    std::uint64_t free_bytes = 0;
    // "Node 0, zone Normal n0 n1 ... n10": free blocks of 2^k small pages.
    for (std::string line; std::getline(in, line);) {
        const auto zone_at = line.find("zone");
        if (zone_at == std::string::npos) continue;
        std::istringstream words(line.substr(zone_at + 4));
        std::string zone;
        words >> zone;
        std::uint64_t count = 0;
        for (int order = 0; words >> count; ++order) {
            const std::uint64_t block = std::uint64_t(::sysconf(_SC_PAGESIZE)) << order;
            if (block >= kLargePageBytes) free_bytes += count * block;
        }
    }
    if (free_bytes <= kLargePagesToSpare) return 0;
    const std::uint64_t usable = std::min<std::uint64_t>(bytes, free_bytes - kLargePagesToSpare);
    return std::size_t(usable / kLargePageBytes * kLargePageBytes);
}

std::size_t page_bytes() { return std::size_t(::sysconf(_SC_PAGESIZE)); }

}  // namespace

std::uint64_t physical_memory_bytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    return std::uint64_t(pages) * std::uint64_t(page_size);
}

void* map_pages(std::size_t bytes) { return map_pages(bytes, true); }

void* map_pages(std::size_t bytes, bool large_pages) {
    if (bytes == 0) return nullptr;
    // Large pages where the system offers them: a fresh picture then costs a few page faults,
    // not one for every 4 KiB. They only cover whole aligned stretches of a mapping, so one of
    // that size or more starts on their boundary: more is mapped and the ends given back.
    const std::size_t page = page_bytes();
    const std::size_t slack = bytes >= kLargePageBytes ? kLargePageBytes - page : 0;
    if (bytes > SIZE_MAX - slack - page) return nullptr;
    const std::size_t length = (bytes + page - 1) / page * page;
    void* p =
        ::mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    auto* start = static_cast<std::uint8_t*>(p);
    if (slack > 0) {
        const auto at = reinterpret_cast<std::uintptr_t>(start);
        const std::size_t head = (kLargePageBytes - at % kLargePageBytes) % kLargePageBytes;
        if (head > 0) ::munmap(start, head);
        if (slack > head) ::munmap(start + head + length, slack - head);
        start += head;
    }
    if (large_pages) {
        if (const std::size_t large = large_pages_free(length); large > 0) {
            (void)::madvise(start, large, MADV_HUGEPAGE);
        }
    }
    return start;
}

void release_pages(void* pages, std::size_t bytes) {
    if (pages) ::munmap(pages, bytes);
}

PictureMemory::PictureMemory(std::size_t bytes) : size_(bytes) {
    if (bytes == 0) return;
#if !defined(__SANITIZE_ADDRESS__)  // the address checker watches the heap only
    if (bytes >= kMappedPictureBytes) {
        if (void* pages = map_pages(bytes)) {
            data_ = std::shared_ptr<std::uint8_t>(
                static_cast<std::uint8_t*>(pages),
                [bytes](std::uint8_t* p) { release_pages(p, bytes); });
            return;
        }
    }
#endif
    data_ = std::shared_ptr<std::uint8_t>(new std::uint8_t[bytes],
                                          std::default_delete<std::uint8_t[]>());
}

namespace {

bool same_bytes(const std::uint8_t* a, std::size_t a_size, const std::uint8_t* b,
                std::size_t b_size) {
    return a_size == b_size && (a_size == 0 || std::memcmp(a, b, a_size) == 0);
}

}  // namespace

std::vector<PictureMemory> PictureMemory::many(std::span<const std::size_t> sizes) {
    std::vector<PictureMemory> out(sizes.size());
    const std::size_t page = page_bytes();
    auto rounded = [page](std::size_t bytes) { return (bytes + page - 1) / page * page; };
    std::size_t total = 0;
#if !defined(__SANITIZE_ADDRESS__)
    for (std::size_t bytes : sizes) {
        if (bytes >= kMappedPictureBytes) {
            if (rounded(bytes) > SIZE_MAX / 2 - total) return out;  // no mapping that large
            total += rounded(bytes);
        }
    }
#endif
    // No large pages here: asked for on every picture of a document, they made the kernel
    // compact memory while the pages were drawn, and opening took up to 1.5 times as long.
    auto* block = total > 0 ? static_cast<std::uint8_t*>(map_pages(total, false)) : nullptr;
    std::size_t at = 0;  // the block's bytes before `at` belong to a picture
    try {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            if (!block || sizes[i] < kMappedPictureBytes) {
                out[i] = PictureMemory(sizes[i]);
                continue;
            }
            const std::size_t length = rounded(sizes[i]);
            std::uint8_t* p = block + at;
            at += length;
            // Each picture's pages are given back on their own, splitting the mapping.
            out[i].data_ = std::shared_ptr<std::uint8_t>(
                p, [length](std::uint8_t* q) { release_pages(q, length); });
            out[i].size_ = sizes[i];
        }
    } catch (...) {
        if (block && at < total) release_pages(block + at, total - at);
        throw;
    }
    return out;
}

bool operator==(const PictureMemory& a, const PictureMemory& b) {
    return same_bytes(a.data(), a.size(), b.data(), b.size());
}

bool operator==(const PictureMemory& a, const std::vector<std::uint8_t>& b) {
    return same_bytes(a.data(), a.size(), b.data(), b.size());
}

}  // namespace qb
