/*
 * Multiplies the system's count of physical pages by its page size, both asked from sysconf.
 */
#include "platform/memory.h"

#include <unistd.h>

namespace qb {

std::uint64_t physical_memory_bytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    return std::uint64_t(pages) * std::uint64_t(page_size);
}

}  // namespace qb
