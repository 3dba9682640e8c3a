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
#include "platform/pdf_renderer.h"

namespace qb {

namespace {

std::expected<std::filesystem::path, std::string> canonical_path(
    const std::filesystem::path& path) {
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

// What drawing one page gave.
struct PageSlot {
    bool done = false;
    std::optional<PdfPageImage> page;  // none: the page could not be drawn
    std::string error;                 // set when the document failed at this page
};

void draw_one(const PdfDocument& doc, int i, float dpi, PageSlot& slot) {
    slot.done = true;
    try {
        auto size = doc.page_size(i);
        if (!size) {
            slot.error = size.error();
            return;
        }
        const float w = float(size->w), h = float(size->h);
        const PixelSize px = page_pixels(*size, pdf_pixel_width(w / 72.0f, dpi));
        auto raster = doc.render_page(i, px.w, px.h);
        if (!raster) return;  // left out and counted
        slot.page = PdfPageImage{
            w, h, make_page_image(raster->width, raster->height, std::move(raster->rgba)),
            std::uint32_t(i)};
    } catch (const std::bad_alloc&) {
        slot.page.reset();
    }
}

}  // namespace

float pdf_load_dpi(std::size_t page_count) {
    return page_count <= kFullResolutionPages ? 150.0f : 110.0f;
}

std::uint32_t pdf_pixel_width(float inches, float dpi) {
    const float px = std::fmax(std::round(inches * dpi), 1.0f);
    if (!(px < 4294967296.0f)) return UINT32_MAX;
    return std::uint32_t(px);
}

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
        const double scale = std::min(
            {double(kMaxPageSidePx) / std::max(w, h), std::sqrt(double(kMaxPagePixels) / (w * h))});
        w = std::max(1.0, std::floor(w * scale));
        h = height_for(w);
        while (!fits() && w > 1) {
            w -= 1;
            h = height_for(w);
        }
        // A page thinner than one pixel across at the cap: keep its length bounded.
        h = std::min(h, double(kMaxPageSidePx));
    }
    return PixelSize{std::uint32_t(w), std::uint32_t(h)};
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
        if (count == 0) return result;
        const float dpi = pdf_load_dpi(std::size_t(count));

        std::vector<PageSlot> slots(static_cast<std::size_t>(count));
        std::atomic<int> first_failure{INT_MAX};
        // One document per thread; worker 0 is this thread and draws with the one opened here.
        // A thread whose own document does not open leaves its pages to the pass below.
        std::vector<std::optional<PdfDocument>> own(pool_threads(std::size_t(count)));
        std::vector<char> opened(own.size(), 0);
        parallel_for(std::size_t(count), [&](std::size_t index, unsigned worker) {
            const int i = int(index);
            if (i > first_failure.load()) return;  // a page before it failed the document
            PageSlot& slot = slots[index];
            if (worker == 0) {
                draw_one(*doc, i, dpi, slot);
            } else {
                try {
                    if (!opened[worker]) {
                        opened[worker] = 1;
                        if (auto r = doc->reopen()) own[worker].emplace(std::move(*r));
                    }
                    if (!own[worker]) return;
                    draw_one(*own[worker], i, dpi, slot);
                } catch (...) {
                    own[worker].reset();  // as if it had not opened
                }
            }
            if (!slot.error.empty()) {
                int seen = first_failure.load();
                while (i < seen && !first_failure.compare_exchange_weak(seen, i)) {
                }
            }
        });
        own.clear();
        // Pages that no thread took (a helper could not open the document) are drawn here.
        for (int i = 0; i < count && i < first_failure.load(); ++i) {
            PageSlot& slot = slots[std::size_t(i)];
            if (slot.done) continue;
            draw_one(*doc, i, dpi, slot);
            if (!slot.error.empty()) first_failure.store(i);
        }
        if (first_failure.load() < count) {
            return std::unexpected(slots[std::size_t(first_failure.load())].error);
        }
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
            return std::unexpected(fmt::format("the document has no page {} (it has {} pages)",
                                               std::uint64_t(index) + 1, count));
        }
        auto size = doc->page_size(int(index));
        if (!size) return std::unexpected(size.error());
        // The width goes through 1/96-inch units first; that decides its rounding here.
        const float dip = float(size->w * 96.0 / 72.0);
        const PixelSize px = page_pixels(*size, pdf_pixel_width(dip / 96.0f, dpi));
        auto raster = doc->render_page(int(index), px.w, px.h);
        if (!raster) return std::unexpected(std::string("the page could not be drawn"));
        return make_page_image(raster->width, raster->height, std::move(raster->rgba));
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("the page could not be drawn"));
    }
}

void load_document_thread(WorkerSender sender, std::filesystem::path path,
                          std::shared_ptr<RedrawRequester> redraw) {
    WorkerMessage message;
    try {
        std::string name = file_name_text(path);
        auto loaded = load_pdf_pages(path);
        if (loaded) {
            message =
                NewJob{std::move(name), path, std::move(loaded->pages), loaded->skipped_pages};
        } else {
            message = Status{fmt::format("Unable to open file \"{}\" ({}).", path_to_text(path),
                                         loaded.error())};
        }
    } catch (const std::bad_alloc&) {
        message = Status{
            fmt::format("Unable to open file \"{}\" (not enough memory).", path_to_text(path))};
    }
    send_and_redraw(sender, std::move(message), redraw.get());
}

}  // namespace qb
