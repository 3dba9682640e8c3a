// How much memory the machine has, for budgets that take a share of it.
#pragma once

#include <cstdint>

namespace qb {

// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t physical_memory_bytes();

}  // namespace qb
