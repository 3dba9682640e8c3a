// PDF documents rasterised into pages: every page for a new job, one page at a chosen
// resolution, and the worker that loads an opened file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/document.h"
#include "model/picture_budget.h"
#include "model/worker_message.h"
#include "platform/pdf_renderer.h"

namespace qb {

// Largest picture made of one page (256 MiB of RGBA, an A0 page at 150 dpi fits whole); a
// bigger page is drawn at a lower resolution.
inline constexpr std::uint32_t kMaxPageSidePx = 20000;
inline constexpr std::uint64_t kMaxPagePixels = std::uint64_t{1} << 26;

// Documents of more pages than this are drawn at the lower resolution.
inline constexpr std::size_t kFullResolutionPages = 40;

// A document whose pictures would fit in the picture budget only below this resolution is
// refused rather than drawn as smudges.
inline constexpr float kMinPdfDpi = 16.0f;

struct PdfPages {
    std::string title;                // from the document's information, maybe empty
    std::vector<PdfPageImage> pages;  // in page order
    std::size_t skipped_pages = 0;    // drawn but unusable, missing from `pages`
    float lowered_dpi = 0;            // the resolution drawn at when lowered to fit, else 0
};

struct PixelSize {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
};

// Picture sizes that fit in what the picture budget has left, and the reservation that keeps
// their room until the pictures exist.
struct PicturePlan {
    std::vector<PixelSize> sizes;  // in the order asked
    float dpi = 0;                 // the resolution asked for, or the lower one drawn at
    bool lowered = false;
    std::size_t threads = 1;  // pages that may be drawn at once: each holds a second copy
    PictureReservation reservation;
};

// Fits pictures of the sizes `wanted` (drawn at `dpi`) into the picture budget, lowering all
// of them by one factor when needed; an error text when they would not fit even at
// kMinPdfDpi. `threads` is at most `max_threads`.
std::expected<PicturePlan, std::string> plan_pictures(std::vector<PixelSize> wanted, float dpi,
                                                      std::size_t max_threads);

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

// Pages `indices` (0-based) of `doc`, each drawn as render_pdf_page draws it, all lowered by
// one factor when they would not fit in the picture budget. An entry is null for a page that
// is missing or could not be drawn; an error text when they cannot fit even lowered.
std::expected<std::vector<PageImageRef>, std::string> render_pdf_pages_in_budget(
    const PdfDocument& doc, std::span<const std::uint32_t> indices, float dpi);

// Worker body for one PDF file the user opened: loads it and reports a NewJob or a Status
// through `sender`, then asks for a frame.
void load_document_thread(WorkerSender sender, std::filesystem::path path,
                          std::shared_ptr<RedrawRequester> redraw);

}  // namespace qb
