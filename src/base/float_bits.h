// Float equality by bit pattern, for records whose edits are found by comparing copies.
#pragma once

#include <bit>
#include <cstdint>

namespace qb {

inline bool same_bits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

}  // namespace qb
