// The pieces of our hand-written PDF files: objects written in turn to a byte sink while their
// offsets are counted, then the classic cross-reference table and the trailer. Objects may
// come in any order of their numbers, so a page tree can follow the pages it lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/picture_encoders.h"

namespace qb {

class PdfStream {
  public:
    explicit PdfStream(ByteSink& sink) : sink_(sink) {}

    // "%PDF-1.4" and the line of four high bytes that marks the file as binary.
    void header();
    // Small texts are gathered and go out with the next bytes() or flush().
    void text(std::string_view s);
    void begin_object(std::size_t number);  // "{number} 0 obj\n"
    void end_object();                      // "\nendobj\n"
    std::expected<void, std::string> bytes(std::span<const std::uint8_t> b);
    std::expected<void, std::string> flush();
    // The cross-reference table of objects 1 … N (each must have been written), the trailer
    // with /Size N + 1 and `trailer_entries`, and "%%EOF"; flushes.
    std::expected<void, std::string> finish(std::string_view trailer_entries);

    std::uint64_t pos() const { return pos_; }

  private:
    ByteSink& sink_;
    std::string pending_;
    std::uint64_t pos_ = 0;
    std::vector<std::uint64_t> offsets_;  // by object number - 1; 0: not written
};

// Fixed point with two decimals from the float's exact value, ties to even, whatever the
// locale.
std::string pdf_two_decimals(float v);

}  // namespace qb
