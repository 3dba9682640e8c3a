// The PDF file of the whole layout: every sheet side becomes one page of the side's size that
// shows one JPEG picture of it. A small fixed structure written by hand: catalog, page tree,
// document information, three objects per page and a classic cross-reference table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/pdf_stream.h"
#include "export/rendered_sheet.h"
#include "model/document.h"

namespace qb {

// Quality of the sides' JPEG pictures.
inline constexpr int kPdfJpegQuality = 88;

// Where write_pdf takes its sides from, so that a side can be rendered and encoded while the
// next one is being rendered, and no side's pixels are kept once its JPEG exists.
struct SheetSource {
    std::size_t count = 0;
    // Side `index`; nothing when it cannot be rendered, and then it is left out of the file.
    // Called once per index; from one thread at a time, in index order, unless `concurrent`.
    std::function<std::optional<RenderedSheet>(std::size_t index)> render;
    bool concurrent = false;
    // Encoding threads at most (0: no limit); never more than the worker pool gives (one per
    // core, at most 8). The file is the same for any count.
    unsigned threads = 0;
};

// Writes the file (replacing `path` only once it is complete) and returns the number of pages.
// An encoding error ends the call before any file is made.
std::expected<std::size_t, std::string> write_pdf(const SheetSource& sheets,
                                                  const std::filesystem::path& path,
                                                  std::string_view title);
std::expected<void, std::string> write_pdf(std::span<const RenderedSheet> sheets,
                                           const std::filesystem::path& path,
                                           std::string_view title);

// The characters of `text` up to code point 127 except the backslash and both parentheses.
std::string pdf_safe_text(std::string_view text);

// "{} 0 R" with 4 + 3i for each i in [first, end): the page objects of those sheets.
std::vector<std::string> page_refs(std::size_t first, std::size_t end);

// The layout that every PDF file of the program shares (the export and the documents sent to
// printers): catalog 1, page tree 2, information 3, then three objects per page from 4.

// The header and the catalog.
void write_pdf_start(PdfStream& out);
// The information with the title made safe.
void write_pdf_info(PdfStream& out, std::string_view title);
// The page tree of pages 0 … count - 1; it may come after them.
void write_page_tree(PdfStream& out, std::size_t count);

// Page `index` of the file: a page of the media size (points, as written) whose content
// shows its one RGB image, and the image's bytes with their filter.
struct PdfImagePage {
    std::string media_w;
    std::string media_h;
    std::string content;  // e.g. "q 612.00 0 0 792.00 0 0 cm /Im0 Do Q"
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string_view filter;  // "DCTDecode", "FlateDecode"
    std::span<const std::uint8_t> bytes;
};
std::expected<void, std::string> write_image_page(PdfStream& out, std::size_t index,
                                                  const PdfImagePage& page);

// The file's title: the name of the first job, whether or not it has pages.
std::string pdf_title(const JobList& list);

// "{title}.pdf" without path separators and control characters, which job names taken from
// received documents may carry.
std::string suggested_pdf_name(std::string_view title);

}  // namespace qb
