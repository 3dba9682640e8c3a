// Lossless Flate (zlib) compression of a byte stream fed in pieces, for the pictures of the
// documents sent to printers.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qb {

class FlateWriter {
  public:
    // Level 1 (fastest) … 9 (smallest).
    static std::expected<FlateWriter, std::string> create(int level);

    FlateWriter(FlateWriter&&) noexcept;
    FlateWriter& operator=(FlateWriter&&) noexcept;
    ~FlateWriter();

    // Compresses the bytes into the output so far.
    std::expected<void, std::string> add(std::span<const std::uint8_t> bytes);
    // Ends the stream and hands over the whole compressed output.
    std::expected<std::vector<std::uint8_t>, std::string> finish();

  private:
    struct Impl;
    explicit FlateWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qb
