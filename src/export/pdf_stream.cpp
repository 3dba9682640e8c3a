/*
 * Counts each byte as it is queued or written, so an object's offset is known when it begins and
 * finish() can list them all. Text waits in memory, so a failed write shows only at the next
 * bytes(), flush() or finish(). The header has to come first: its 15 bytes keep real offsets above
 * 0, which marks an unwritten object.
 */
#include "export/pdf_stream.h"

#include <fmt/format.h>

namespace qb {

void PdfStream::header() { text("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"); }

void PdfStream::text(std::string_view s) {
    pending_ += s;
    pos_ += s.size();
}

void PdfStream::begin_object(std::size_t number) {
    if (number == 0) return;
    if (offsets_.size() < number) offsets_.resize(number, 0);
    offsets_[number - 1] = pos_;
    text(fmt::format("{} 0 obj\n", number));
}

void PdfStream::end_object() { text("\nendobj\n"); }

std::expected<void, std::string> PdfStream::bytes(std::span<const std::uint8_t> b) {
    // Gathered text goes out first, or the data would land ahead of the dictionary that describes
    // it.
    if (auto r = flush(); !r) return r;
    pos_ += b.size();
    return sink_.write(b);
}

std::expected<void, std::string> PdfStream::flush() {
    if (pending_.empty()) return {};
    const std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(pending_.data()),
                                          pending_.size());
    auto r = sink_.write(b);
    pending_.clear();
    return r;
}

std::expected<void, std::string> PdfStream::finish(std::string_view trailer_entries) {
    // Taken before the table's own text moves pos_, because startxref must point at the word xref.
    const std::uint64_t xref = pos_;
    const std::size_t objects = offsets_.size();
    text(fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects + 1));
    for (std::size_t i = 0; i < objects; ++i) {
        if (offsets_[i] == 0) return std::unexpected(fmt::format("object {} is missing", i + 1));
        // An entry is exactly 20 bytes, which lets a reader seek straight to an object's entry.
        text(fmt::format("{:010} 00000 n \n", offsets_[i]));
    }
    text(fmt::format("trailer\n<< /Size {} {} >>\nstartxref\n{}\n%%EOF\n", objects + 1,
                     trailer_entries, xref));
    return flush();
}

std::string pdf_two_decimals(float v) { return fmt::format("{:.2f}", v); }

}  // namespace qb
