/*
 * Turns PDF files into page pictures that fit the program's shared budget for picture memory. Both
 * ways in resolve the path, open the document, work out a pixel size for each page and pass those
 * sizes to plan_pictures, which lowers them together or refuses before anything is drawn. Loading
 * a whole document then spreads the drawing over several threads, each with its own open document,
 * and collects the results in page order. Drawing chosen pages of an open document runs on the
 * calling thread alone. The thread entry point at the end wraps the full load and reports its
 * result as one message.
 */
#include "loaders/pdf_loader.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "base/utf8.h"
#include "base/worker_pool.h"
#include "platform/files.h"
#include "platform/pdf_renderer.h"

namespace qb {

namespace {

std::expected<std::filesystem::path, std::string> canonical_path(
    const std::filesystem::path& path) {
    // With an error code, a missing or unreadable path comes back as text instead of an exception,
    // which the callers' bad_alloc handlers would not catch.
    std::error_code ec;
    auto canon = std::filesystem::canonical(path, ec);
    if (ec) {
        return std::unexpected(fmt::format("{} (os error {})",
                                           std::system_category().message(ec.value()), ec.value()));
    }
    return canon;
}

PixelSize page_pixels(const PdfPageSize& size, std::uint32_t width_px) {
    return capped_pixel_size(width_px, size.w, size.h);
}

// The width as render_pdf_page computes it: through 1/96-inch units first, which decides its
// rounding.
PixelSize single_page_pixels(const PdfPageSize& size, float dpi) {
    // A width of 612 points gives 816 units, then 8.5 inches, then 1275 pixels at 150 dpi.
    // load_pdf_pages divides by 72 directly, so near a half pixel the two ways may round
    // differently.
    const float dip = float(size.w * 96.0 / 72.0);
    return page_pixels(size, pdf_pixel_width(dip / 96.0f, dpi));
}

// Four bytes a pixel; widening the first factor keeps the whole product in 64 bits.
std::uint64_t picture_bytes(PixelSize px) { return std::uint64_t{px.w} * px.h * 4; }

std::uint64_t picture_bytes(std::span<const PixelSize> sizes) {
    std::uint64_t sum = 0;
    for (PixelSize px : sizes) sum += picture_bytes(px);
    return sum;
}

// Rounds down so that the sum does not creep above the budget, but keeps each side at one pixel or
// more.
std::vector<PixelSize> scaled(std::span<const PixelSize> sizes, double factor) {
    std::vector<PixelSize> out;
    out.reserve(sizes.size());
    for (PixelSize px : sizes) {
        out.push_back({std::uint32_t(std::max(1.0, std::floor(px.w * factor))),
                       std::uint32_t(std::max(1.0, std::floor(px.h * factor)))});
    }
    return out;
}

// Rounds up to whole units of 2^20 bytes: 1 byte reads as 1, and 1048577 bytes read as 2.
std::string megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + (std::uint64_t{1} << 20) - 1) >> 20);
}

// What drawing one page gave.
struct PageSlot {
    // Stays false only while no thread has begun the page; the last pass of load_pdf_pages relies
    // on that to find pages left over.
    bool done = false;
    std::optional<PdfPageImage> page;  // none: the page could not be drawn
    std::string error;                 // set when the document failed at this page
};

// The page sizes in points and the planned picture sizes, one entry a page.
struct DrawPlan {
    std::vector<PdfPageSize> points;
    std::vector<PixelSize> pixels;
};

void draw_one(const PdfDocument& doc, int i, const DrawPlan& plan, PageSlot& slot,
              PictureMemory& memory) {
    // Set before drawing, so a page that fails or throws is counted as skipped and not tried
    // again.
    slot.done = true;
    try {
        const float w = float(plan.points[std::size_t(i)].w);
        const float h = float(plan.points[std::size_t(i)].h);
        const PixelSize px = plan.pixels[std::size_t(i)];
        auto raster = doc.render_page(i, px.w, px.h, std::move(memory));
        if (!raster) return;  // left out and counted
        slot.page = PdfPageImage{
            w, h,
            make_premultiplied_page_image(raster->width, raster->height, std::move(raster->pixels)),
            std::uint32_t(i)};
    } catch (const std::bad_alloc&) {
        // Running out of memory here costs this one page, not the document.
        slot.page.reset();
    }
}

}  // namespace

float pdf_load_dpi(std::size_t page_count) {
    return page_count <= kFullResolutionPages ? 150.0f : 110.0f;
}

std::uint32_t pdf_pixel_width(float inches, float dpi) {
    // fmax returns its other argument for a NaN, so NaN, zero and negative widths all become one
    // pixel.
    const float px = std::fmax(std::round(inches * dpi), 1.0f);
    // Converting a float beyond the range of uint32_t is undefined, so huge and infinite widths
    // stop at the maximum.
    if (!(px < 4294967296.0f)) return UINT32_MAX;
    return std::uint32_t(px);
}

// Height follows from width and the page's proportions: 1275 pixels for 612 x 792 points give
// 1650. A page without positive sides is treated as square.
PixelSize capped_pixel_size(std::uint32_t width_px, double w_pt, double h_pt) {
    const double shape = (w_pt > 0 && h_pt > 0) ? h_pt / w_pt : 1.0;
    auto height_for = [&](double w) {
        const double h = std::round(w * shape);
        return std::clamp(h, 1.0, 4294967295.0);
    };
    double w = std::max<double>(width_px, 1.0);
    double h = height_for(w);
    auto fits = [&] {
        return w <= kMaxPageSidePx && h <= kMaxPageSidePx && w * h <= double(kMaxPagePixels);
    };
    if (!fits()) {
        // The side limit shrinks in proportion to the scale, the pixel count with its square,
        // hence the root; the stricter of the two wins.
        const double scale = std::min(
            {double(kMaxPageSidePx) / std::max(w, h), std::sqrt(double(kMaxPagePixels) / (w * h))});
        w = std::max(1.0, std::floor(w * scale));
        h = height_for(w);
        // The height is rounded to nearest, so it can still land just over a limit after the width
        // was rounded down; single steps of width settle that.
        while (!fits() && w > 1) {
            w -= 1;
            h = height_for(w);
        }
        // A page thinner than one pixel across at the cap: keep its length bounded.
        h = std::min(h, double(kMaxPageSidePx));
    }
    return PixelSize{std::uint32_t(w), std::uint32_t(h)};
}

// Fits all pictures into the room left, reserves it and says how many may be drawn at once. The
// result holds the reservation, so callers keep the plan while they draw.
std::expected<PicturePlan, std::string> plan_pictures(std::vector<PixelSize> wanted, float dpi,
                                                      std::size_t max_threads) {
    const std::uint64_t left = picture_bytes_left();
    // Kept apart from `need`, so that a refusal names the size first asked for even after lowering
    // was tried.
    const std::uint64_t asked = picture_bytes(wanted);
    PicturePlan plan;
    plan.dpi = dpi;
    plan.sizes = std::move(wanted);
    auto refuse = [&] {
        return std::unexpected(fmt::format(
            "the pictures of its pages would take {} MB, and {} MB are left for pictures",
            megabytes(asked), megabytes(left)));
    };
    // Bytes grow with the square of the factor: 400 MB wanted with 100 MB left gives 0.5, which
    // turns 150 dpi into 75 if kMinPdfDpi allows it.
    std::uint64_t need = asked;
    if (need > left) {
        // One factor for every side of every page; sides of one pixel keep the sum from
        // falling in step, hence the further steps down.
        double factor = std::sqrt(double(left) / double(need));
        std::vector<PixelSize> lower = plan.sizes;
        for (int step = 0; step < 64 && need > left && dpi * factor >= kMinPdfDpi; ++step) {
            // Scales from the wanted sizes every time, so rounding losses do not pile up from step
            // to step.
            lower = scaled(plan.sizes, factor);
            need = picture_bytes(lower);
            if (need > left) factor *= 0.97;
        }
        if (need > left || dpi * factor < kMinPdfDpi) return refuse();
        plan.sizes = std::move(lower);
        plan.dpi = float(dpi * factor);
        plan.lowered = true;
    }
    auto reservation = reserve_picture_bytes(need);
    if (!reservation) return refuse();  // another document took the room meanwhile
    plan.reservation = std::move(*reservation);
    std::uint64_t largest = 0;
    for (PixelSize px : plan.sizes) largest = std::max(largest, picture_bytes(px));
    // `need` is at most `left` by now, so the unsigned difference cannot wrap. The largest picture
    // stands for all of them, which errs towards fewer threads.
    plan.threads = items_in_flight(largest, left - need, max_threads);
    return plan;
}

std::expected<PdfPages, std::string> load_pdf_pages(const std::filesystem::path& path) {
    try {
        auto canon = canonical_path(path);
        if (!canon) return std::unexpected(canon.error());
        auto doc = PdfDocument::open_file(*canon);
        if (!doc) return std::unexpected(doc.error());

        PdfPages result;
        result.title = doc->title();
        const int count = doc->page_count();
        // A document without pages is a success with a title and no pages.
        if (count == 0) return result;
        const float dpi = pdf_load_dpi(std::size_t(count));

        DrawPlan sizes;
        sizes.points.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            auto size = doc->page_size(i);
            // A page whose size cannot be read fails the whole document, whereas a page that
            // cannot be drawn is only skipped.
            if (!size) return std::unexpected(size.error());
            sizes.points.push_back(*size);
            sizes.pixels.push_back(
                page_pixels(*size, pdf_pixel_width(float(size->w) / 72.0f, dpi)));
        }
        auto plan = plan_pictures(std::move(sizes.pixels), dpi, pool_threads(std::size_t(count)));
        if (!plan) return std::unexpected(plan.error());
        // From here on the sizes are the planned ones, and the threads only read them.
        sizes.pixels = std::move(plan->sizes);
        if (plan->lowered) result.lowered_dpi = plan->dpi;
        const DrawPlan& draw = sizes;
        const auto threads = unsigned(plan->threads);

        std::vector<std::size_t> bytes;
        bytes.reserve(draw.pixels.size());
        for (PixelSize px : draw.pixels) bytes.push_back(std::size_t(picture_bytes(px)));
        // Taken by the pages as they are drawn; what is left goes with the vector.
        std::vector<PictureMemory> memory = PictureMemory::many(bytes);
        // One slot a page, written only by the thread that has that index, so the slots need no
        // lock.
        std::vector<PageSlot> slots(static_cast<std::size_t>(count));
        std::atomic<int> first_failure{INT_MAX};
        // One document per thread; worker 0 is this thread and draws with the one opened here.
        // A thread whose own document does not open leaves its pages to the pass below.
        std::vector<std::optional<PdfDocument>> own(pool_threads(std::size_t(count), threads));
        // Chars rather than vector<bool>, whose packed bits would make threads write to the same
        // byte.
        std::vector<char> opened(own.size(), 0);
        parallel_for(
            std::size_t(count),
            [&](std::size_t index, unsigned worker) {
                const int i = int(index);
                if (i > first_failure.load()) return;  // a page before it failed the document
                PageSlot& slot = slots[index];
                if (worker == 0) {
                    draw_one(*doc, i, draw, slot, memory[index]);
                } else {
                    try {
                        if (!opened[worker]) {
                            // Marked before the attempt, so a thread whose reopen fails or throws
                            // does not try again for each later page.
                            opened[worker] = 1;
                            if (auto r = doc->reopen()) own[worker].emplace(std::move(*r));
                        }
                        // Leaves `done` false, which hands the page to the pass after the threads.
                        if (!own[worker]) return;
                        draw_one(*own[worker], i, draw, slot, memory[index]);
                    } catch (...) {
                        own[worker].reset();  // as if it had not opened
                    }
                }
                if (!slot.error.empty()) {
                    int seen = first_failure.load();
                    while (i < seen && !first_failure.compare_exchange_weak(seen, i)) {
                    }
                }
            },
            threads);
        // Closes the helpers' documents before the remaining pages are drawn with the first one.
        own.clear();
        // Pages that no thread took (a helper could not open the document) are drawn here.
        for (int i = 0; i < count && i < first_failure.load(); ++i) {
            PageSlot& slot = slots[std::size_t(i)];
            if (slot.done) continue;
            draw_one(*doc, i, draw, slot, memory[std::size_t(i)]);
            if (!slot.error.empty()) first_failure.store(i);
        }
        if (first_failure.load() < count) {
            return std::unexpected(slots[std::size_t(first_failure.load())].error);
        }
        // Slots are in page order whatever thread finished first. Each page carries its own index,
        // so if the second of three fails, indices 0 and 2 remain and one page counts as skipped.
        result.pages.reserve(slots.size());
        for (PageSlot& slot : slots) {
            if (slot.page) {
                result.pages.push_back(std::move(*slot.page));
            } else {
                ++result.skipped_pages;
            }
        }
        return result;
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("not enough memory to draw the document"));
    }
}

std::expected<PageImageRef, std::string> render_pdf_page(const std::filesystem::path& path,
                                                         std::uint32_t index, float dpi) {
    try {
        auto canon = canonical_path(path);
        if (!canon) return std::unexpected(canon.error());
        auto doc = PdfDocument::open_file(*canon);
        if (!doc) return std::unexpected(doc.error());
        const int count = doc->page_count();
        if (index >= std::uint32_t(count)) {
            // `index` counts from 0 and the text from 1: index 4 of a four-page document reports
            // page 5. Widening first keeps the largest index from wrapping to 0.
            return std::unexpected(fmt::format("the document has no page {} (it has {} pages)",
                                               std::uint64_t(index) + 1, count));
        }
        // Checked here for its error text, since the call below would only leave the entry empty.
        if (auto size = doc->page_size(int(index)); !size) return std::unexpected(size.error());
        const std::uint32_t one[] = {index};
        auto pages = render_pdf_pages_in_budget(*doc, one, dpi);
        if (!pages) return std::unexpected(pages.error());
        if (!pages->front()) return std::unexpected(std::string("the page could not be drawn"));
        return std::move(pages->front());
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("the page could not be drawn"));
    }
}

// The result has one entry for each index, in the same order, empty where the page does not exist
// or could not be drawn. All pages share one plan, so a tight budget lowers them all by the same
// factor.
std::expected<std::vector<PageImageRef>, std::string> render_pdf_pages_in_budget(
    const PdfDocument& doc, std::span<const std::uint32_t> indices, float dpi) {
    const auto count = std::uint32_t(std::max(doc.page_count(), 0));
    std::vector<PixelSize> wanted;
    std::vector<bool> drawable;
    wanted.reserve(indices.size());
    for (std::uint32_t index : indices) {
        auto size = index < count ? doc.page_size(int(index))
                                  : std::expected<PdfPageSize, std::string>(std::unexpected(""));
        drawable.push_back(size.has_value());
        // A page that cannot be drawn asks for no room.
        wanted.push_back(size ? single_page_pixels(*size, dpi) : PixelSize{0, 0});
    }
    auto plan = plan_pictures(std::move(wanted), dpi, 1);
    if (!plan) return std::unexpected(plan.error());
    std::vector<PageImageRef> out(indices.size());
    for (std::size_t k = 0; k < indices.size(); ++k) {
        if (!drawable[k]) continue;
        const PixelSize px = plan->sizes[k];
        auto raster = doc.render_page(int(indices[k]), px.w, px.h);
        if (raster)
            out[k] = make_premultiplied_page_image(raster->width, raster->height,
                                                   std::move(raster->pixels));
    }
    return out;
}

void load_document_thread(WorkerSender sender, std::filesystem::path path,
                          std::shared_ptr<RedrawRequester> redraw) {
    WorkerMessage message;
    try {
        std::string name = file_name_text(path);
        auto loaded = load_pdf_pages(path);
        if (loaded) {
            message = NewJob{std::move(name), path, std::move(loaded->pages), loaded->skipped_pages,
                             loaded->lowered_dpi};
        } else {
            message = Status{fmt::format("Unable to open file \"{}\" {}.", path_to_text(path),
                                         in_brackets(loaded.error()))};
        }
    } catch (const std::bad_alloc&) {
        message = Status{
            fmt::format("Unable to open file \"{}\" (not enough memory).", path_to_text(path))};
    }
    // Outside the try block, so a loaded job, a load error and a lack of memory all reach this one
    // send.
    send_and_redraw(sender, std::move(message), redraw.get());
}

}  // namespace qb
