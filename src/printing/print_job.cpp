#include "printing/print_job.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "base/worker_pool.h"
#include "export/pdf_stream.h"
#include "export/pdf_writer.h"
#include "platform/flate.h"
#include "platform/print_device.h"

namespace qb {

namespace {

// Fast and still small for sheets, which are mostly white paper.
constexpr int kFlateLevel = 1;
// Rows compressed as one piece: enough pieces of a side for every thread of the pool.
constexpr std::size_t kStripeBytes = std::size_t{1} << 20;
// How far back a match of the compression reaches.
constexpr std::size_t kFlateReach = 32768;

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
    explicit DeviceSink(PrintDevice& device) : device_(device) {}
    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
        auto r = device_.write(bytes);
        if (!r) return std::unexpected(std::move(r.error().reason));
        return {};
    }

  private:
    PrintDevice& device_;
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

// The rows of a page as it is sent, upright, over white, three bytes a pixel.
std::uint32_t sent_width(const Pixmap& p) { return std::min(p.width(), p.height()); }
std::uint32_t sent_height(const Pixmap& p) { return std::max(p.width(), p.height()); }

// Writes rows [first, end) of the page as sent to `out`. A picture wider than high is turned a
// quarter clockwise: sent row r is the picture's column r read from the bottom up, so a run
// of sent rows reads a run of each picture row.
void sent_rows(const Pixmap& picture, std::uint32_t first, std::uint32_t end, std::uint8_t* out) {
    const std::uint32_t W = picture.width(), H = picture.height();
    const std::size_t row_bytes = std::size_t{sent_width(picture)} * 3;
    if (W <= H) {
        for (std::uint32_t y = first; y < end; ++y, out += row_bytes) {
            for (std::uint32_t x = 0; x < W; ++x)
                put_rgb(out + std::size_t{x} * 3, picture.pixel(x, y));
        }
        return;
    }
    for (std::uint32_t y = 0; y < H; ++y) {
        const std::size_t c = std::size_t{H - 1 - y} * 3;
        for (std::uint32_t r = first; r < end; ++r) {
            put_rgb(out + (r - first) * row_bytes + c, picture.pixel(r, y));
        }
    }
}

std::uint32_t stripe_rows(const Pixmap& p) {
    const std::size_t row_bytes = std::size_t{sent_width(p)} * 3;
    return static_cast<std::uint32_t>(
        std::clamp<std::size_t>(kStripeBytes / row_bytes, 1, sent_height(p)));
}

std::size_t stripe_count(const Pixmap& p) {
    const std::uint32_t per = stripe_rows(p);
    return (sent_height(p) + per - 1) / per;
}

// Stripe `k` of the page's compressed rows; the rows just before it are made again for it to
// reach back to, so that stripes need nothing of each other.
std::expected<FlateStripe, std::string> compress_stripe(const Pixmap& picture, std::size_t k) {
    const std::size_t row_bytes = std::size_t{sent_width(picture)} * 3;
    const std::uint32_t per = stripe_rows(picture);
    const std::uint32_t first = static_cast<std::uint32_t>(k * per);
    const std::uint32_t end = std::min(sent_height(picture), first + per);
    const auto reach_rows = static_cast<std::uint32_t>((kFlateReach + row_bytes - 1) / row_bytes);
    const std::uint32_t from = first - std::min(first, reach_rows);
    const std::size_t before = (first - from) * row_bytes;
    const std::size_t size = (end - from) * row_bytes;
    // Each thread keeps its rows from stripe to stripe rather than having fresh memory
    // faulted in for every one.
    thread_local std::vector<std::uint8_t> rows;
    if (rows.size() < size) rows.resize(size);
    sent_rows(picture, from, end, rows.data());
    return flate_stripe({rows.data(), before}, {rows.data() + before, size - before},
                        end == sent_height(picture), kFlateLevel);
}

// The pages of one job in flight. Workers of the pool draw pages in page order while fewer
// than `window` pages hold pictures (and fewer than twice that wait to be sent), and compress
// the stripes of the pages drawn, the oldest first; the thread that ends a page sends it and
// every page after it that is ready, in order.
class PagePipeline {
  public:
    using Send = std::function<std::expected<void, std::string>(const PagePicture&)>;

    PagePipeline(const PrintPageSourceFn& source, const PrintPlan& plan, std::size_t count,
                 float dpi, Send send)
        : source_(source),
          in_order_(!plan.concurrent),
          window_(std::max(plan.pages_in_flight, 1u)),
          count_(count),
          dpi_(dpi),
          send_(std::move(send)) {}

    void run() {
        parallel_for(kMaxPoolThreads, [&](std::size_t) { work(); });
    }

    const std::optional<std::string>& error() const { return error_; }

  private:
    struct Page {
        std::size_t index = 0;
        std::optional<Pixmap> picture;
        std::vector<FlateStripe> stripes;
        std::size_t left = 0;  // stripes not yet compressed
    };
    struct StripeTask {
        std::shared_ptr<Page> page;
        std::size_t k = 0;
    };

    // Pages holding pictures are bounded by the window; pages made and waiting for their turn
    // to be sent hold only their compressed bytes, and at most as many again.
    // A source that is not safe on several threads draws one page at a time; pages are taken
    // in order, so it draws them in order.
    bool can_draw() const {
        return next_draw_ < count_ && holding_ < window_ && next_draw_ < next_send_ + 2 * window_ &&
               (!in_order_ || drawing_ == 0);
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] {
                return error_ || !stripes_.empty() || can_draw() ||
                       (next_draw_ == count_ && drawing_ == 0);
            });
            if (error_) return;
            try {
                // Drawing first: a page is drawn on one thread, while the stripes of the pages
                // drawn before keep the other threads busy.
                if (can_draw()) {
                    ++drawing_;
                    ++holding_;
                    draw(lock, next_draw_++);
                } else if (!stripes_.empty()) {
                    StripeTask task = std::move(stripes_.front());
                    stripes_.pop_front();
                    compress(lock, std::move(task));
                } else {
                    return;  // every page is drawn and every stripe taken
                }
            } catch (const std::bad_alloc&) {
                fail(lock, "out of memory");
            } catch (const std::exception& e) {
                fail(lock, e.what());
            }
        }
    }

    void draw(std::unique_lock<std::mutex>& lock, std::size_t i) {
        lock.unlock();

        std::optional<Pixmap> drawn = source_(i, dpi_);
        std::shared_ptr<Page> page;
        if (drawn) {
            page = std::make_shared<Page>();
            page->index = i;
            page->left = stripe_count(*drawn);
            page->stripes.resize(page->left);
            page->picture = std::move(drawn);
        }
        lock.lock();
        --drawing_;
        if (!page) {
            --holding_;
            hand_in(lock, i, std::nullopt);
            return;
        }
        for (std::size_t k = 0; k < page->left; ++k) stripes_.push_back({page, k});
        changed_.notify_all();
    }

    void compress(std::unique_lock<std::mutex>& lock, StripeTask task) {
        lock.unlock();
        auto stripe = compress_stripe(*task.page->picture, task.k);
        lock.lock();
        Page& page = *task.page;
        if (!stripe) {
            // Like a page that could not be drawn; its other stripes are dropped.
            if (page.left == 0) return;
            page.left = 0;
            std::erase_if(stripes_, [&](const StripeTask& t) { return t.page == task.page; });
            --holding_;
            hand_in(lock, page.index, std::nullopt);
            return;
        }
        if (page.left == 0) return;  // the page was dropped
        page.stripes[task.k] = std::move(*stripe);
        if (--page.left > 0) return;
        lock.unlock();
        PagePicture pic{sent_width(*page.picture), sent_height(*page.picture),
                        flate_join(page.stripes)};
        const std::size_t index = page.index;
        task.page.reset();  // the picture goes before the page is sent
        lock.lock();
        --holding_;
        hand_in(lock, index, std::move(pic));
    }

    // Page `i` is ready (none: left out); sends what is next in order unless another thread
    // is sending already, which then sends it in its turn.
    void hand_in(std::unique_lock<std::mutex>& lock, std::size_t i,
                 std::optional<PagePicture> pic) {
        ready_.emplace(i, std::move(pic));
        changed_.notify_all();
        if (sending_) return;
        sending_ = true;
        for (auto it = ready_.find(next_send_); it != ready_.end() && !error_;
             it = ready_.find(next_send_)) {
            std::optional<PagePicture> next = std::move(it->second);
            ready_.erase(it);
            lock.unlock();
            std::expected<void, std::string> sent;
            if (next) sent = send_(*next);
            next.reset();
            lock.lock();
            if (!sent) {
                error_ = std::move(sent.error());
                break;
            }
            ++next_send_;
            changed_.notify_all();
        }
        sending_ = false;
        changed_.notify_all();
    }

    void fail(std::unique_lock<std::mutex>& lock, std::string reason) {
        if (!lock.owns_lock()) lock.lock();
        if (!error_) error_ = std::move(reason);
        stripes_.clear();
        changed_.notify_all();
    }

    const PrintPageSourceFn& source_;
    const bool in_order_;
    const std::size_t window_;
    const std::size_t count_;
    const float dpi_;
    Send send_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_draw_ = 0;
    std::size_t drawing_ = 0;  // pages being drawn, whose stripes are still to come
    std::size_t holding_ = 0;  // pages being drawn or compressed
    std::size_t next_send_ = 0;
    std::deque<StripeTask> stripes_;
    std::map<std::size_t, std::optional<PagePicture>> ready_;
    bool sending_ = false;
    std::optional<std::string> error_;
};

std::expected<std::size_t, std::string> print_job(const PrintRequest& request,
                                                  std::size_t page_count,
                                                  const PrintPageSourceFn& source,
                                                  const PrintPlan& plan) {
    const std::string settings =
        request.settings ? std::string(request.settings->begin(), request.settings->end())
                         : std::string();
    auto device = PrintDevice::open(request.printer, settings);
    if (!device)
        return std::unexpected(fmt::format("Could not open printer \"{}\".", request.printer));
    const PrintSides sides = request.duplex == DuplexMode::ShortEdge ? PrintSides::TwoSidedShortEdge
                             : request.duplex == DuplexMode::LongEdge ? PrintSides::TwoSidedLongEdge
                                                                      : PrintSides::AsSettings;
    if (!device->start_job(request.document, sides)) {
        return std::unexpected(std::string("Could not start print job."));
    }
    const PrintDeviceInfo& paper = device->info();
    const float dpi = print_resolution(paper.dpi, request.dpi);
    const std::int64_t paper_w = paper_pixels(paper.paper_w_pt, paper.dpi);
    const std::int64_t paper_h = paper_pixels(paper.paper_h_pt, paper.dpi);

    DeviceSink sink(*device);
    PdfStream out(sink);
    write_pdf_start(out);
    write_pdf_info(out, request.document);

    std::size_t printed = 0;
    PagePipeline pipeline(source, plan, page_count, dpi,
                          [&](const PagePicture& pic) -> std::expected<void, std::string> {
                              const PagePlacement place =
                                  fit_on_paper(pic.width, pic.height, paper_w, paper_h);
                              if (auto r = write_page(out, printed, paper, place, pic); !r) {
                                  return r;
                              }
                              ++printed;
                              return {};
                          });
    pipeline.run();
    if (pipeline.error()) return std::unexpected(failed(request.printer, *pipeline.error()));
    if (printed == 0) {
        device->cancel();
        if (page_count == 0) return std::size_t{0};
        return std::unexpected(failed(request.printer, "no page could be drawn"));
    }

    write_page_tree(out, printed);
    if (auto r = out.finish("/Root 1 0 R /Info 3 0 R"); !r) {
        return std::unexpected(failed(request.printer, r.error()));
    }
    auto done = device->finish();
    if (!done) return std::unexpected(failed(request.printer, done.error().reason));
    return printed;
}

}  // namespace

std::expected<std::size_t, std::string> print_pages_gdi(const PrintRequest& request,
                                                        std::size_t page_count,
                                                        const PrintPageSourceFn& source,
                                                        const PrintPlan& plan) {
    try {
        return print_job(request, page_count, source, plan);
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

std::expected<PagePicture, std::string> page_picture(const Pixmap& picture) {
    std::vector<FlateStripe> stripes;
    for (std::size_t k = 0; k < stripe_count(picture); ++k) {
        auto stripe = compress_stripe(picture, k);
        if (!stripe) return std::unexpected(stripe.error());
        stripes.push_back(std::move(*stripe));
    }
    return PagePicture{sent_width(picture), sent_height(picture), flate_join(stripes)};
}

}  // namespace qb
