// How much memory the machine has, for budgets that take a share of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qb {

// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t physical_memory_bytes();

// Zeroed memory of its own from the system, for a large picture: given back the moment
// release_pages is called, where the heap could keep a freed picture resident. Null when the
// system has none.
void* map_pages(std::size_t bytes);
void release_pages(void* pages, std::size_t bytes);

}  // namespace qb
