#include "platform/memory.h"

#include <sys/mman.h>

#include <unistd.h>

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

// Whether the system has free blocks of large pages for `bytes` and a good deal to spare.
// Asked for more, it would make them by moving other memory about while the picture waits:
// slower than small pages, by several times on a machine whose memory is in use.
bool large_pages_free(std::size_t bytes) {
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
    return free_bytes >= std::uint64_t(bytes) + kLargePagesToSpare;
}

}  // namespace

std::uint64_t physical_memory_bytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    return std::uint64_t(pages) * std::uint64_t(page_size);
}

void* map_pages(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    // Large pages where the system offers them: a fresh picture then costs a few page faults,
    // not one for every 4 KiB. They only cover whole aligned stretches of a mapping, so one of
    // that size or more starts on their boundary: more is mapped and the ends given back.
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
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
    if (length >= kLargePageBytes && large_pages_free(length)) {
        (void)::madvise(start, length, MADV_HUGEPAGE);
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

bool operator==(const PictureMemory& a, const PictureMemory& b) {
    return same_bytes(a.data(), a.size(), b.data(), b.size());
}

bool operator==(const PictureMemory& a, const std::vector<std::uint8_t>& b) {
    return same_bytes(a.data(), a.size(), b.data(), b.size());
}

}  // namespace qb
