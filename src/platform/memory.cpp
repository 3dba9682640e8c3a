#include "platform/memory.h"

#include <sys/mman.h>

#include <unistd.h>

namespace qb {

std::uint64_t physical_memory_bytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    return std::uint64_t(pages) * std::uint64_t(page_size);
}

void* map_pages(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // Large pages where the system offers them: a fresh picture then costs a few page faults,
    // not one for every 4 KiB.
    (void)::madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}

void release_pages(void* pages, std::size_t bytes) {
    if (pages) ::munmap(pages, bytes);
}

}  // namespace qb
