// The system's PDF renderer behind a small interface: open a document, read its page count,
// page sizes and title, and draw one page into premultiplied pixels. The renderer reads the file
// as it needs it, never whole. A PdfDocument is used by one thread at a time; threads that draw
// pages of one file in parallel each open their own with reopen(), which reads the same open
// file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace qb {

// Size of a page in points as a viewer shows it: width and height exchanged for pages
// turned by a quarter.
struct PdfPageSize {
    double w = 0;
    double h = 0;
};

// Rows from the top, four bytes a pixel, premultiplied: one native-endian 0xAARRGGBB word per
// pixel (blue, green, red, alpha bytes on this machine), the form pictures are kept in.
struct PdfRaster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PictureMemory pixels;
};

// The largest PDF file that is opened at all, whether opened or reopened from a session: far
// beyond any real document.
inline constexpr std::uintmax_t kMaxPdfFileBytes = std::uintmax_t{2} << 30;

class PdfDocument {
  public:
    // Opens the file, which stays open while any document made from it lives; an error text
    // when it is no readable PDF. What the file holds is the size it had when opened here:
    // bytes written or cut later read as a damaged document, never past its end.
    static std::expected<PdfDocument, std::string> open_file(const std::filesystem::path& path);

    // A second document on the same open file, for use on another thread: the same bytes even
    // when the path names another file by now.
    std::expected<PdfDocument, std::string> reopen() const;

    PdfDocument(PdfDocument&&) noexcept;
    PdfDocument& operator=(PdfDocument&&) noexcept;
    ~PdfDocument();

    int page_count() const;
    std::expected<PdfPageSize, std::string> page_size(int index) const;

    // The page (0-based) stretched over exactly `width` x `height` pixels on white paper.
    std::expected<PdfRaster, std::string> render_page(int index, std::uint32_t width,
                                                      std::uint32_t height) const;
    // The same, drawn into `into` when it holds exactly its bytes, else into memory of its own.
    std::expected<PdfRaster, std::string> render_page(int index, std::uint32_t width,
                                                      std::uint32_t height,
                                                      PictureMemory into) const;

    // The document's title from its information dictionary; empty when it has none.
    std::string title() const;

  private:
    struct Source;
    struct Impl;
    explicit PdfDocument(std::unique_ptr<Impl> impl);
    static std::expected<PdfDocument, std::string> open_source(
        std::shared_ptr<const Source> source);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qb
