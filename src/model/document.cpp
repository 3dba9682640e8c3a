/*
 * Wraps pixel buffers in shared, immutable pictures and finds jobs and pages by identifier. The
 * picture factories end in the PageImage constructor, which numbers the picture and adds its bytes
 * to the picture budget; the destructor takes them off again. Straight RGBA is converted in place
 * first, then follows the premultiplied path. Lookups are linear scans, and both pointer lookups
 * go through page_position.
 */
#include "model/document.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "model/picture_budget.h"

namespace qb {

namespace {
std::atomic<std::uint64_t> g_next_serial{0};
}

PictureBytes::PictureBytes(std::vector<std::uint8_t> bytes) : size_(bytes.size()) {
    // The pointer made below exposes the bytes but owns the whole vector, which is freed with its
    // last share. size_ was read in the initialiser list, before this move empties `bytes`.
    auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    data_ = std::shared_ptr<const std::uint8_t>(owner, owner->data());
}

bool operator==(const PictureBytes& a, std::span<const std::uint8_t> b) {
    // Sizes are compared first so memcmp never reads past the shorter buffer; empty ones skip it
    // because their pointers may be null.
    return a.size_ == b.size() && (a.size_ == 0 || std::memcmp(a.data(), b.data(), a.size_) == 0);
}

bool operator==(const PictureBytes& a, const PictureBytes& b) {
    return a == std::span<const std::uint8_t>(b.data(), b.size());
}

PageImage::PageImage(std::uint32_t w, std::uint32_t h, PictureBytes premultiplied)
    : width(w), height(h), pixels(std::move(premultiplied)), serial(++g_next_serial) {
    // Counts the member, since the parameter has already been moved from.
    detail::count_picture_bytes(static_cast<std::int64_t>(pixels.size()));
}

PageImage::~PageImage() { detail::count_picture_bytes(-static_cast<std::int64_t>(pixels.size())); }

PageImageRef make_page_image(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> rgba) {
    static_assert(std::endian::native == std::endian::little);
    // Red and blue change places and the colours are multiplied by alpha, rounded down, as
    // the drawing layer always prepared pictures; an opaque pixel keeps its colour.
    std::uint8_t* p = rgba.data();
    for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4, p += 4) {
        const unsigned a = p[3];
        const std::uint8_t r = p[0], g = p[1], b = p[2];
        if (a == 255) {
            p[0] = b;
            p[2] = r;
        } else {
            // Red 200, green 100, blue 50 at alpha 128 are stored as 25, 50, 100, 128.
            p[0] = static_cast<std::uint8_t>(b * a / 255);
            p[1] = static_cast<std::uint8_t>(g * a / 255);
            p[2] = static_cast<std::uint8_t>(r * a / 255);
        }
    }
    return make_premultiplied_page_image(w, h, std::move(rgba));
}

PageImageRef make_premultiplied_page_image(std::uint32_t w, std::uint32_t h,
                                           std::vector<std::uint8_t> premultiplied) {
    return std::make_shared<const PageImage>(w, h, PictureBytes(std::move(premultiplied)));
}

PageImageRef make_premultiplied_page_image(std::uint32_t w, std::uint32_t h,
                                           PictureMemory premultiplied) {
    return std::make_shared<const PageImage>(w, h, PictureBytes(std::move(premultiplied)));
}

const std::vector<std::string>& TextLines::get() const {
    // A default-constructed TextLines holds no vector; this shared empty one keeps the returned
    // reference valid.
    static const std::vector<std::string> kNone;
    return lines_ ? *lines_ : kNone;
}

std::uint64_t new_job_identity() {
    static std::atomic<std::uint64_t> last{0};
    // Relaxed order is enough because only uniqueness matters; fetch_add returns the old value, so
    // the first identity is 1.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::optional<std::size_t> job_position(const JobList& list, std::uint64_t identity) {
    for (std::size_t i = 0; i < list.jobs.size(); ++i) {
        if (list.jobs[i].identity == identity) return i;
    }
    return std::nullopt;
}

std::size_t total_pages(const JobList& list) {
    std::size_t n = 0;
    for (const Job& job : list.jobs) n += job.pages.size();
    return n;
}

std::optional<std::pair<std::size_t, std::size_t>> page_position(const JobList& list,
                                                                 std::uint64_t id) {
    // A page that was never issued an identifier has id 0, and must not be found by it.
    if (id == 0) return std::nullopt;
    for (std::size_t j = 0; j < list.jobs.size(); ++j) {
        const auto& pages = list.jobs[j].pages;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            if (pages[p].id == id) return std::pair{j, p};
        }
    }
    return std::nullopt;
}

const Page* page_by_id(const JobList& list, std::uint64_t id) {
    auto pos = page_position(list, id);
    return pos ? &list.jobs[pos->first].pages[pos->second] : nullptr;
}

// The pointer aims into the job's vector, so adding or removing pages or jobs can leave it
// dangling.
Page* page_by_id_mut(JobList& list, std::uint64_t id) {
    auto pos = page_position(list, id);
    return pos ? &list.jobs[pos->first].pages[pos->second] : nullptr;
}

SizePt effective_size(const Page& page) {
    return (page.rotation % 2 == 0) ? SizePt{page.w, page.h} : SizePt{page.h, page.w};
}

}  // namespace qb
