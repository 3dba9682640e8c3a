/*
 * Sends one spool job to a print device as a PDF document in which every page is a single
 * compressed RGB picture. For each page the caller's source draws a pixmap, page_picture flattens
 * it onto white, turns it upright and deflates it, fit_on_paper centres it, and write_page emits
 * it through DeviceSink to the device. Positions are worked out in device pixels and turned into
 * points only when written. The device must be opened and the job started before any PDF bytes go
 * out, and the page tree and trailer come last because they need the final page count.
 */
#include "printing/print_job.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <new>

#include "export/pdf_stream.h"
#include "export/pdf_writer.h"
#include "platform/flate.h"
#include "platform/print_device.h"

namespace qb {

namespace {

using Clock = std::chrono::steady_clock;

// Fast and still small for sheets, which are mostly white paper.
constexpr int kFlateLevel = 1;
// Rows of a turned picture made at once: reading a short run of each source row keeps the
// turn from striding through memory one pixel at a time.
constexpr std::uint32_t kTurnBand = 128;

// The steady clock never runs backwards, so a change of the system time cannot distort the totals.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Source-over on white for a colour already multiplied by its alpha: half-transparent black (0,
// alpha 128) gives 127, and full transparency gives 255. The cap catches colours larger than their
// alpha.
std::uint8_t over_white(std::uint8_t c, std::uint8_t alpha) {
    return static_cast<std::uint8_t>(std::min(255, c + 255 - alpha));
}

// Writes exactly three bytes; the alpha is used up by the blend and not stored.
[[gnu::always_inline]] inline void put_rgb(std::uint8_t* out, Rgba8 p) {
    out[0] = over_white(p.r, p.a);
    out[1] = over_white(p.g, p.a);
    out[2] = over_white(p.b, p.a);
}

// Casting a double outside the target's range is undefined in C++, so the limits are handled
// first. NaN has its own test because it would fail both comparisons.
std::int32_t saturate_i32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// 612 points at 600 dpi is 5100 pixels.
std::int64_t paper_pixels(float points, float dpi) {
    return saturate_i32(std::round(static_cast<double>(points) * dpi / 72.0));
}

// The device's writes as the PDF stream's sink; the server's reason is kept for the message.
class DeviceSink : public ByteSink {
  public:
    // `times` may be null, in which case nothing is measured. Both arguments are borrowed and must
    // outlive the sink.
    DeviceSink(PrintDevice& device, PrintJobTimes* times) : device_(device), times_(times) {}
    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
        const auto start = Clock::now();
        auto r = device_.write(bytes);
        if (times_) times_->sending += seconds_since(start);
        if (!r) return std::unexpected(std::move(r.error().reason));
        return {};
    }

  private:
    PrintDevice& device_;
    PrintJobTimes* times_;
};

std::string failed(std::string_view printer, std::string_view reason) {
    return fmt::format("Printing to \"{}\" failed ({}).", printer, reason);
}

// Numbers of the content stream, in points.
std::string pt(double v) { return fmt::format("{:.4f}", v); }

// One page: the paper's size, holding the picture where `place` puts it.
std::expected<void, std::string> write_page(PdfStream& out, std::size_t sheet,
                                            const PrintDeviceInfo& paper,
                                            const PagePlacement& place, const PagePicture& pic) {
    // Placement is in pixels of the printer's own resolution, not of the drawing: at 600 dpi one
    // pixel is 0.12 points.
    const double to_pt = 72.0 / paper.dpi;
    const std::int64_t paper_h = paper_pixels(paper.paper_h_pt, paper.dpi);
    PdfImagePage page{pdf_two_decimals(paper.paper_w_pt),
                      pdf_two_decimals(paper.paper_h_pt),
                      {},
                      pic.width,
                      pic.height,
                      "FlateDecode",
                      pic.flate};
    // PDF counts y from the bottom of the paper.
    page.content = fmt::format(
        "q {} 0 0 {} {} {} cm /Im0 Do Q", pt(static_cast<double>(place.w) * to_pt),
        pt(static_cast<double>(place.h) * to_pt), pt(static_cast<double>(place.x) * to_pt),
        pt(static_cast<double>(paper_h - place.y - place.h) * to_pt));
    // The content stream scales the unit-square image to w by h and moves its lower left corner to
    // (x, paper_h - y - h).
    return write_image_page(out, sheet, page);
}

std::expected<std::size_t, std::string> print_job(const PrintRequest& request,
                                                  std::size_t page_count,
                                                  const PrintPageSourceFn& source,
                                                  PrintJobTimes* times) {
    // Without settings the device is opened with an empty string.
    const std::string settings =
        request.settings ? std::string(request.settings->begin(), request.settings->end())
                         : std::string();
    auto device = PrintDevice::open(request.printer, settings);
    if (!device)
        return std::unexpected(fmt::format("Could not open printer \"{}\".", request.printer));
    // Unchanged becomes AsSettings, leaving the choice of sides to the settings the device was
    // opened with.
    const PrintSides sides = request.duplex == DuplexMode::ShortEdge ? PrintSides::TwoSidedShortEdge
                             : request.duplex == DuplexMode::LongEdge ? PrintSides::TwoSidedLongEdge
                                                                      : PrintSides::AsSettings;
    if (!device->start_job(request.document, sides)) {
        return std::unexpected(std::string("Could not start print job."));
    }
    const PrintDeviceInfo& paper = device->info();
    // The drawing may be coarser than the printer. A page of 1700 x 2200 drawn at 200 dpi is
    // placed on 600 dpi paper of 5100 x 6600 pixels at three times its size.
    const float dpi = print_resolution(paper.dpi, request.dpi);
    const std::int64_t paper_w = paper_pixels(paper.paper_w_pt, paper.dpi);
    const std::int64_t paper_h = paper_pixels(paper.paper_h_pt, paper.dpi);

    DeviceSink sink(*device, times);
    PdfStream out(sink);
    write_pdf_start(out);
    write_pdf_info(out, request.document);

    // Counts pages written, not pages asked for. It also numbers them in the PDF, so a skipped
    // page leaves no gap: if page 1 of 0, 1, 2 fails, the others become 0 and 1.
    std::size_t printed = 0;
    for (std::size_t i = 0; i < page_count; ++i) {
        // Lives outside the inner block so that the compressed bytes outlast the far larger
        // pixmap.
        std::optional<PagePicture> pic;
        {
            std::optional<Pixmap> drawn = source(i, dpi);
            // A page that cannot be drawn is left out and the job goes on; it becomes an error
            // only if no page at all succeeds.
            if (!drawn) continue;
            const auto start = Clock::now();
            auto made = page_picture(*drawn);
            if (times) times->compressing += seconds_since(start);
            if (!made) continue;  // like a page that could not be drawn
            pic = std::move(*made);
        }  // the picture goes before its bytes are sent
        const PagePlacement place = fit_on_paper(pic->width, pic->height, paper_w, paper_h);
        // A write error, unlike a drawing error, ends the job at once, since the document on the
        // device is then incomplete.
        if (auto r = write_page(out, printed, paper, place, *pic); !r) {
            return std::unexpected(failed(request.printer, r.error()));
        }
        ++printed;
    }
    // The job has already been started, so it is cancelled rather than finished as a document
    // without pages. Being asked for zero pages counts as success with 0 printed.
    if (printed == 0) {
        device->cancel();
        if (page_count == 0) return std::size_t{0};
        return std::unexpected(failed(request.printer, "no page could be drawn"));
    }

    write_page_tree(out, printed);
    // The trailer names object 1 as the catalogue and object 3 as the document information, so
    // these numbers must match the objects written at the start.
    if (auto r = out.finish("/Root 1 0 R /Info 3 0 R"); !r) {
        return std::unexpected(failed(request.printer, r.error()));
    }
    const auto start = Clock::now();
    // The device can still refuse the job here, after all bytes were accepted, so only this result
    // makes the page count final.
    auto done = device->finish();
    if (times) times->sending += seconds_since(start);
    if (!done) return std::unexpected(failed(request.printer, done.error().reason));
    return printed;
}

}  // namespace

// Exceptions end here, including those thrown by the caller's page source, and come back as an
// ordinary error text. bad_alloc is caught first because it derives from std::exception.
std::expected<std::size_t, std::string> print_pages_gdi(const PrintRequest& request,
                                                        std::size_t page_count,
                                                        const PrintPageSourceFn& source,
                                                        PrintJobTimes* times) {
    try {
        return print_job(request, page_count, source, times);
    } catch (const std::bad_alloc&) {
        return std::unexpected(failed(request.printer, "out of memory"));
    } catch (const std::exception& e) {
        return std::unexpected(failed(request.printer, e.what()));
    }
}

// The lower of the two resolutions, each raised to at least 72: printer 600 and request 200 give
// 200, printer 150 and request 300 give 150. A NaN request counts as 72.
float print_resolution(float printer_dpi, float request_dpi) {
    const float want = std::isnan(request_dpi) ? 72.0f : std::fmax(request_dpi, 72.0f);
    return std::fmin(std::fmax(printer_dpi, 72.0f), want);
}

// Scales by the smaller ratio so the whole picture fits, enlarging small ones too, and centres it.
// A picture of 1000 x 2000 on paper of 4960 x 7016 has ratios 4.96 and 3.508, so it becomes 3508 x
// 7016 at x 726, y 0.
PagePlacement fit_on_paper(std::uint32_t width, std::uint32_t height, std::int64_t paper_w,
                           std::int64_t paper_h) {
    const double kw = static_cast<double>(paper_w) / width;
    const double kh = static_cast<double>(paper_h) / height;
    const double k = std::isnan(kh) ? kw : std::fmin(kw, kh);
    PagePlacement p;
    p.w = saturate_i32(std::round(k * width));
    p.h = saturate_i32(std::round(k * height));
    // 64 bits: a saturated size next to a paper size cannot overflow.
    p.x = (paper_w - p.w) / 2;
    p.y = (paper_h - p.h) / 2;
    return p;
}

// The result is never wider than it is high: a landscape picture is turned and its width and
// height swap. Rows go to the compressor as they are made, so no complete RGB copy of the picture
// is held.
std::expected<PagePicture, std::string> page_picture(const Pixmap& picture) {
    const std::uint32_t W = picture.width(), H = picture.height();
    const bool turn = W > H;
    PagePicture out;
    out.width = turn ? H : W;
    out.height = turn ? W : H;
    auto flate = FlateWriter::create(kFlateLevel);
    if (!flate) return std::unexpected(flate.error());
    // Three bytes per pixel and no padding between rows; std::size_t keeps the product from being
    // computed in 32 bits.
    const std::size_t row_bytes = std::size_t{out.width} * 3;
    if (!turn) {
        std::vector<std::uint8_t> row(row_bytes);
        for (std::uint32_t y = 0; y < H; ++y) {
            for (std::uint32_t x = 0; x < W; ++x)
                put_rgb(&row[std::size_t{x} * 3], picture.pixel(x, y));
            if (auto r = flate->add(row); !r) return std::unexpected(r.error());
        }
    } else {
        // Turned a quarter clockwise: new row r is old column r read from the bottom up.
        std::vector<std::uint8_t> band(row_bytes * kTurnBand);
        for (std::uint32_t r0 = 0; r0 < out.height; r0 += kTurnBand) {
            // The last band may be shorter: a height of 300 is made as 128, 128 and 44 rows.
            const std::uint32_t rows = std::min(kTurnBand, out.height - r0);
            for (std::uint32_t y = 0; y < H; ++y) {
                // Old row y becomes a column counted from the right, so the old top row ends up at
                // the right edge. In a 3 x 2 picture the top left pixel moves to row 0, column 1.
                const std::size_t c = H - 1 - y;
                for (std::uint32_t k = 0; k < rows; ++k) {
                    put_rgb(&band[k * row_bytes + c * 3], picture.pixel(r0 + k, y));
                }
            }
            // Only the rows filled this time are passed on; after a short last band the buffer
            // still holds rows of the band before.
            if (auto r = flate->add(std::span(band).first(rows * row_bytes)); !r) {
                return std::unexpected(r.error());
            }
        }
    }
    // The compressed data is complete only after finish(), so its bytes are taken here and not
    // earlier.
    auto bytes = flate->finish();
    if (!bytes) return std::unexpected(bytes.error());
    out.flate = std::move(*bytes);
    return out;
}

}  // namespace qb
