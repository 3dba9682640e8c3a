/*
 * Compresses a buffer in separate stripes and joins them into one zlib stream. flate_stripe
 * produces raw deflate data and a checksum of its own input; flate_join lays the stripes end to
 * end, adds the two-byte header and merges the checksums into the trailer. Calls share no state,
 * but the join needs the stripes in buffer order, with the one made with `last` at the end.
 */
#include "platform/flate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

namespace qb {

namespace {

constexpr std::size_t kWindow = 32768;  // what a deflate match can reach back

std::uint32_t adler_of(std::span<const std::uint8_t> bytes) {
    uLong a = adler32(0, nullptr, 0);
    constexpr std::size_t kPiece = std::size_t{1} << 30;  // zlib counts in 32 bits
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, bytes.size() - at);
        a = adler32(a, bytes.data() + at, static_cast<uInt>(n));
    }
    return static_cast<std::uint32_t>(a);
}

}  // namespace

std::expected<FlateStripe, std::string> flate_stripe(std::span<const std::uint8_t> before,
                                                     std::span<const std::uint8_t> in, bool last,
                                                     int level) {
    if (in.size() > std::numeric_limits<uInt>::max() / 2) {
        return std::unexpected(std::string("compression failed: the stripe is too large"));
    }
    z_stream z{};
    // The negative window bits ask for raw deflate with a 32 KiB window: header and checksum
    // belong to the joined stream, not to a stripe.
    if (deflateInit2(&z, std::clamp(level, 1, 9), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::unexpected(std::string("compression could not start"));
    }
    // Releases zlib's state on each way out below, the error return and a failed allocation
    // included.
    struct End {
        z_stream& z;
        ~End() { deflateEnd(&z); }
    } end_z{z};
    if (!before.empty()) {
        // With 100000 bytes before the stripe, the dictionary starts at offset 67232.
        const std::size_t n = std::min(before.size(), kWindow);
        deflateSetDictionary(&z, before.data() + before.size() - n, static_cast<uInt>(n));
    }
    try {
        // The output grows as it comes: sheets are mostly paper and compress well.
        FlateStripe stripe;
        stripe.bytes.resize(std::max<std::size_t>(4096, in.size() / 8));
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        // A sync flush ends on a byte boundary without marking a final block, so another stripe
        // can follow.
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            if (z.total_out == stripe.bytes.size()) stripe.bytes.resize(stripe.bytes.size() * 2);
            // total_out is the write position; the pointer is set anew each round because a resize
            // may move the buffer.
            z.next_out = stripe.bytes.data() + z.total_out;
            z.avail_out = static_cast<uInt>(std::min<std::size_t>(
                stripe.bytes.size() - z.total_out, std::numeric_limits<uInt>::max()));
            const int r = deflate(&z, flush);
            // Nothing left to do after a flush that filled the output exactly.
            if (!last && r == Z_BUF_ERROR && z.avail_in == 0) break;
            if (r != Z_OK && r != Z_STREAM_END) {
                return std::unexpected(std::string("compression failed: ") +
                                       (z.msg ? z.msg : "zlib error"));
            }
            // Done once everything went in and the flush had room to end.
            if (last ? r == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) break;
        }
        stripe.bytes.resize(z.total_out);
        stripe.adler = adler_of(in);
        stripe.length = in.size();
        return stripe;
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("out of memory"));
    }
}

std::vector<std::uint8_t> flate_join(std::span<const FlateStripe> stripes) {
    // Two header bytes and four checksum bytes.
    std::size_t size = 6;
    for (const FlateStripe& s : stripes) size += s.bytes.size();
    std::vector<std::uint8_t> out;
    out.reserve(size);
    out.push_back(0x78);  // deflate, 32 KiB window
    out.push_back(0x01);  // no dictionary; the header's check bits
    uLong adler = adler32(0, nullptr, 0);
    for (const FlateStripe& s : stripes) {
        out.insert(out.end(), s.bytes.begin(), s.bytes.end());
        // Combining needs only the checksums and the input length, so the input is not read again.
        adler = adler32_combine(adler, s.adler, static_cast<z_off_t>(s.length));
    }
    // The checksum goes out high byte first: 0x11E60398 becomes 11 E6 03 98.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(adler >> shift));
    }
    return out;
}

}  // namespace qb
