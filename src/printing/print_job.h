// One spool job on a printer: page pictures drawn on demand at the printer's resolution,
// each turned upright, fitted to the paper and centred on it, and sent as the pages of one PDF
// document streamed to the printer page by page. Pages are drawn and compressed on the worker
// pool while the ones before them are sent, in order; no more pages are in hand at once than
// the caller allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/pixmap.h"

namespace qb {

enum class DuplexMode : std::uint8_t {
    ShortEdge = 0,
    LongEdge = 1,
    Unchanged = 2,  // what the stored settings or the printer's default say
};

struct PrintRequest {
    std::string_view printer;
    std::string_view document;  // the job's name in the print queue
    // The printer's stored settings (an option text), none when there are none.
    std::optional<std::span<const std::uint8_t>> settings;
    float dpi = 200;  // what the caller wants the pages drawn at
    DuplexMode duplex = DuplexMode::Unchanged;
};

// Page `index` drawn at `dpi` (premultiplied RGBA), or none to leave the page out.
using PrintPageSourceFn = std::function<std::optional<Pixmap>(std::size_t index, float dpi)>;

// How a job may call its page source.
struct PrintPlan {
    // From several threads at once; otherwise from one thread at a time, in page order.
    bool concurrent = false;
    // Pages whose pictures are in hand at once, being drawn or compressed (0 counts as 1); as
    // many again may wait, compressed, for their turn to be sent. The printed document is the
    // same for any count.
    unsigned pages_in_flight = 1;
};

// Prints the pages in order and returns how many were sent. Error texts: "Could not open
// printer \"{}\".", "Could not start print job.", and for a job that the server rejected or
// that had no page to send, "Printing to \"{}\" failed ({})." with the reason. A job that ends
// in a failure is cancelled; one of zero pages too, which gives 0.
std::expected<std::size_t, std::string> print_pages_gdi(const PrintRequest& request,
                                                        std::size_t page_count,
                                                        const PrintPageSourceFn& source,
                                                        const PrintPlan& plan = {});

// The pieces of a page that are worth checking on their own.

// The drawing resolution: the lower of the printer's and the caller's, at least 72; a caller's
// value that is not a number counts as 72.
float print_resolution(float printer_dpi, float request_dpi);

// Where a picture of `width` × `height` lands on paper of `paper_w` × `paper_h` device pixels:
// as large as its shape allows, centred; x and y from the paper's top-left corner, in device
// pixels. Sizes saturate to 32 bits and never overflow.
struct PagePlacement {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t w = 0;
    std::int64_t h = 0;
    friend bool operator==(const PagePlacement&, const PagePlacement&) = default;
};
PagePlacement fit_on_paper(std::uint32_t width, std::uint32_t height, std::int64_t paper_w,
                           std::int64_t paper_h);

// A page picture as it is sent: upright (a picture wider than high turned a quarter clockwise),
// composited over white, three bytes a pixel, rows from the top, Flate-compressed.
struct PagePicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> flate;
};
std::expected<PagePicture, std::string> page_picture(const Pixmap& picture);

}  // namespace qb
