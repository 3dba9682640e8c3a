// PDF documents rasterised into pages: every page for a new job, one page at a chosen
// resolution, and the worker that loads an opened file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/document.h"
#include "model/worker_message.h"

namespace qb {

// Largest picture made of one page (256 MiB of RGBA, an A0 page at 150 dpi fits whole); a
// bigger page is drawn at a lower resolution.
inline constexpr std::uint32_t kMaxPageSidePx = 20000;
inline constexpr std::uint64_t kMaxPagePixels = std::uint64_t{1} << 26;

// Documents of more pages than this are drawn at the lower resolution.
inline constexpr std::size_t kFullResolutionPages = 40;

struct PdfPages {
    std::string title;                // from the document's information, maybe empty
    std::vector<PdfPageImage> pages;  // in page order
    std::size_t skipped_pages = 0;    // drawn but unusable, missing from `pages`
};

struct PixelSize {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
};

// 150 dots per inch for up to 40 pages, else 110; one resolution for the whole document.
float pdf_load_dpi(std::size_t page_count);

// `inches` × `dpi` rounded to the nearest pixel (halves away from zero), at least 1,
// saturated to 32 bits.
std::uint32_t pdf_pixel_width(float inches, float dpi);

// The picture size for a page of `w_pt` × `h_pt` drawn `width_px` wide: the height follows
// the page's shape; a size beyond the caps is lowered, keeping the shape.
PixelSize capped_pixel_size(std::uint32_t width_px, double w_pt, double h_pt);

// Every page of the document at the resolution rule above, drawn on several threads.
std::expected<PdfPages, std::string> load_pdf_pages(const std::filesystem::path& path);

// One page (0-based index) of the PDF at `path`, `dpi` dots per inch.
std::expected<PageImageRef, std::string> render_pdf_page(const std::filesystem::path& path,
                                                         std::uint32_t index, float dpi);

// Worker body for one PDF file the user opened: loads it and reports a NewJob or a Status
// through `sender`, then asks for a frame.
void load_document_thread(WorkerSender sender, std::filesystem::path path,
                          std::shared_ptr<RedrawRequester> redraw);

}  // namespace qb
