/*
 * Compresses bytes with zlib into one growing memory buffer. A stream is started by create, fed by
 * any number of add calls and closed by finish, which hands the buffer over; add and finish both
 * work through Impl::run. After a successful finish, both return an error.
 */
#include "platform/flate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

namespace qb {

// zlib's internal state points back to the z_stream it was set up with, so this struct must keep
// its address; moving a FlateWriter moves only the pointer to it.
struct FlateWriter::Impl {
    z_stream z{};
    std::vector<std::uint8_t> out;
    bool ended = false;
    ~Impl() { deflateEnd(&z); }

    std::expected<void, std::string> run(std::span<const std::uint8_t> in, int flush) {
        // zlib counts in 32 bits: feed big pieces in parts.
        constexpr std::size_t kPiece = std::size_t{1} << 30;
        do {
            const std::size_t n = std::min(in.size(), kPiece);
            z.next_in = const_cast<Bytef*>(in.data());
            z.avail_in = static_cast<uInt>(n);
            in = in.subspan(n);
            // Only the last piece carries the caller's flush: 2.5 GiB goes in as 1, 1 and 0.5 GiB,
            // the first two with Z_NO_FLUSH.
            const int f = in.empty() ? flush : Z_NO_FLUSH;
            for (;;) {
                // z.total_out counts the valid bytes in `out`; the rest is room. next_out is set
                // on each pass because a resize may move the buffer.
                if (out.size() - z.total_out < 64 * 1024) {
                    out.resize(std::max<std::size_t>(out.size() * 2, 256 * 1024));
                }
                const std::size_t room = std::min<std::size_t>(out.size() - z.total_out,
                                                               std::numeric_limits<uInt>::max());
                z.next_out = out.data() + z.total_out;
                z.avail_out = static_cast<uInt>(room);
                const int r = deflate(&z, f);
                if (r == Z_STREAM_END) return {};
                if (r != Z_OK && r != Z_BUF_ERROR) {
                    return std::unexpected(std::string("compression failed: ") +
                                           (z.msg ? z.msg : "zlib error"));
                }
                // With no room left, zlib may still hold output, so go round again; if it held
                // none, that call gives a harmless Z_BUF_ERROR. Z_FINISH goes on until
                // Z_STREAM_END.
                if (f != Z_FINISH && z.avail_in == 0 && z.avail_out != 0) break;
            }
        } while (!in.empty());
        return {};
    }
};

FlateWriter::FlateWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FlateWriter::FlateWriter(FlateWriter&&) noexcept = default;
FlateWriter& FlateWriter::operator=(FlateWriter&&) noexcept = default;
FlateWriter::~FlateWriter() = default;

std::expected<FlateWriter, std::string> FlateWriter::create(int level) {
    auto impl = std::make_unique<Impl>();
    if (deflateInit(&impl->z, std::clamp(level, 1, 9)) != Z_OK) {
        return std::unexpected(std::string("compression could not start"));
    }
    return FlateWriter(std::move(impl));
}

std::expected<void, std::string> FlateWriter::add(std::span<const std::uint8_t> bytes) {
    if (impl_->ended) return std::unexpected(std::string("compression already ended"));
    if (bytes.empty()) return {};
    try {
        return impl_->run(bytes, Z_NO_FLUSH);
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("out of memory"));
    }
}

std::expected<std::vector<std::uint8_t>, std::string> FlateWriter::finish() {
    if (impl_->ended) return std::unexpected(std::string("compression already ended"));
    try {
        if (auto r = impl_->run({}, Z_FINISH); !r) return std::unexpected(r.error());
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("out of memory"));
    }
    impl_->ended = true;
    impl_->out.resize(impl_->z.total_out);
    return std::move(impl_->out);
}

}  // namespace qb
