// Lossless Flate compression (the zlib format, which PDF's FlateDecode reads) of a buffer held
// whole, in stripes that can be compressed on different threads at once and joined into one
// stream: each stripe ends on a byte boundary and starts from the bytes before it, so the
// joined stream is about as small as one made in a single pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace qb {

struct FlateStripe {
    std::vector<std::uint8_t> bytes;  // raw deflate data
    std::uint32_t adler = 1;          // checksum of the stripe's input
    std::size_t length = 0;           // bytes of input
};

// Compresses `in` as one stripe of a stream at `level` (1 fastest … 9 smallest). `before`
// holds the bytes that come just before it in the stream (its last 32 KiB are read, as what
// the stripe's matches may reach back to); `last` ends the stream.
std::expected<FlateStripe, std::string> flate_stripe(std::span<const std::uint8_t> before,
                                                     std::span<const std::uint8_t> in, bool last,
                                                     int level);

// The zlib stream of the stripes of one buffer, given in order.
std::vector<std::uint8_t> flate_join(std::span<const FlateStripe> stripes);

}  // namespace qb
