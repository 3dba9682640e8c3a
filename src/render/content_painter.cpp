#include "render/content_painter.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/ascii.h"
#include "platform/codecs.h"
#include "render/draw.h"
#include "render/text.h"

namespace qb {

const std::array<std::string_view, 48> kSampleWords = {
    "the",     "report",  "of",     "and",      "page",    "layout",  "print", "sheet",
    "paper",   "results", "team",   "a",        "for",     "quarter", "plan",  "with",
    "each",    "is",      "data",   "review",   "project", "notes",   "to",    "in",
    "summary", "budget",  "growth", "update",   "design",  "meeting", "draft", "we",
    "will",    "next",    "week",   "customer", "service", "costs",   "saved", "on",
    "time",    "order",   "list",   "items",    "shown",   "below",   "our",   "new"};

namespace {

// Truncation toward zero; 0 for negative values and NaN, saturated above.
std::uint32_t to_u32(float v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// ---------------------------------------------------------------------------------------
// Pictures

void draw_image(Pixmap& pixmap, const Page& page, const PageContent::Image& content, float s,
                bool graphics, float x = 0, float y = 0) {
    if (!content.image) return;
    const float w = page.w, h = page.h;
    const float iw = static_cast<float>(content.image->width);
    const float ih = static_cast<float>(content.image->height);
    // How far the picture's proportions are from the page's: a rasterised PDF page has its
    // page's proportions, a photo on a page of another shape counts as a graphic.
    const float mismatch = std::fabs(iw / std::fmax(ih, 1.0f) - w / h);
    const bool fills_page = mismatch < 0.02f;
    if (!graphics && !fills_page) return;
    float m = fills_page ? 0.0f : 36.0f;
    // A page no larger than the margin would get a negative fit, which mirrors the picture
    // and puts it outside the page: such a page gets no margin.
    if (!(w - m > 0) || !(h - m > 0)) m = 0;

    const std::shared_ptr<const Pixmap> pm = content_pixmap_cache(content.image);
    if (!pm) return;
    const float pw = static_cast<float>(pm->width()), ph = static_cast<float>(pm->height());
    // The second ratio is ignored when it is NaN.
    const float fit = std::fmin((w - m) / pw, (h - m) / ph);
    if (!(fit > 0) || !std::isfinite(fit)) return;
    const Transform t = Transform::scaling(fit * s, fit * s)
                            .then_translate((w - fit * pw) * 0.5f * s, (h - fit * ph) * 0.5f * s)
                            .then_translate(x, y);
    draw_pixmap(pixmap, *pm, {1.0f, BlendMode::SourceOver, FilterQuality::Bicubic}, t);
}

// ---------------------------------------------------------------------------------------
// Text files

void draw_text_lines(Pixmap& pixmap, const PageContent::Text& content, float s,
                     const RenderFonts& fonts, TextSink& text) {
    const Font& font = content.mono ? *fonts.mono : *fonts.regular;
    constexpr float kSize = 9.5f;
    constexpr float kStep = 11.4f;  // 1.2 × the size
    const float height = static_cast<float>(pixmap.height());
    for (std::size_t i = 0; i < content.lines.size(); ++i) {
        const float baseline = (63.5f + static_cast<float>(i) * kStep) * s;
        // Lines further down lie wholly below the pixmap and cannot change a pixel.
        if (baseline - 2 * kSize * s >= height) break;
        text.text(pixmap, font, kSize * s, content.lines[i], 54 * s, baseline, {20, 20, 20}, 1);
    }
}

// ---------------------------------------------------------------------------------------
// Letterheads

void draw_letterhead(Pixmap& pixmap, const Page& page, const PageContent::Letterhead& content,
                     float s, const RenderFonts& fonts, TextSink& text) {
    const float w = page.w, h = page.h;
    fill_rect_alpha(pixmap, 0, 0, w * s, 10 * s, content.color, 255);
    text.text(pixmap, *fonts.bold, 20 * s, content.name, 54 * s, 44 * s, content.color, 1);
    static constexpr std::string_view kAddress =
        "123 Main Street  \xC2\xB7  Springfield  \xC2\xB7  555-0100";
    const float aw = text_width(*fonts.regular, 8.5f * s, kAddress);
    text.text(pixmap, *fonts.regular, 8.5f * s, kAddress, w * s - 54 * s - aw, 44 * s,
              {110, 110, 110}, 1);
    fill_rect_alpha(pixmap, 54 * s, 52 * s, (w - 108) * s, 1 * s, content.color, 200);
    fill_rect_alpha(pixmap, 54 * s, (h - 30) * s, (w - 108) * s, 0.8f * s, {180, 180, 180}, 255);
}

// ---------------------------------------------------------------------------------------
// Sample documents

// The sample text's generator: a 32-bit xorshift seeded by the document's seed and the page,
// so that a page reads the same every time and at every scale.
class SampleWords {
  public:
    SampleWords(std::uint32_t seed, std::uint64_t page) {
        const std::uint64_t mixed = std::uint64_t{seed} * 2654435761u + page * 7919u;
        x_ = static_cast<std::uint32_t>(mixed) | 1u;
    }
    std::uint32_t next() {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 17;
        x_ ^= x_ << 5;
        return x_;
    }
    std::string_view word() { return kSampleWords[next() % kSampleWords.size()]; }
    std::string capitalised() {
        std::string w(word());
        if (!w.empty()) w[0] = ascii_upper(w[0]);
        return w;
    }

  private:
    std::uint32_t x_ = 1;
};

void draw_sample(Pixmap& pixmap, const Page& page, const PageContent::Sample& content, float s,
                 const RenderFonts& fonts, bool graphics, TextSink& text) {
    const float w = page.w, h = page.h;
    const std::uint64_t p = content.page;
    float y;
    if (p == 1) {
        text.text(pixmap, *fonts.bold, 24 * s, content.title, 72 * s, 94 * s, {25, 40, 90}, 1);
        fill_rect_alpha(pixmap, 72 * s, 106 * s, (w - 144) * s, 2 * s, {240, 140, 40}, 255);
        y = 128;
    } else {
        text.text(pixmap, *fonts.regular, 8 * s, content.title, 72 * s, 42 * s, {120, 120, 120}, 1);
        y = 72;
    }

    SampleWords gen(content.seed, p);
    const float limit = h - 102;
    const float column = w - 144;
    for (std::uint64_t b = 0; y < limit; ++b) {
        if (b % 3 == 0) {
            const std::string w1 = gen.capitalised();
            const std::string_view w2 = gen.word();
            const std::string heading = fmt::format("{}. {} {}", (2 * p - 1) + b / 3, w1, w2);
            text.text(pixmap, *fonts.bold, 13 * s, heading, 72 * s, (y + 12) * s, {30, 30, 30}, 1);
            y += 24;
        }
        if (graphics && b == 2 && y < h - 272) {
            fill_rect_alpha(pixmap, 72 * s, y * s, column * s, 150 * s, {244, 246, 250}, 255);
            static constexpr Rgb kBars[3] = {{60, 110, 190}, {240, 140, 40}, {90, 170, 90}};
            const float slot = (w - 184) / 6;
            for (int i = 0; i < 6; ++i) {
                const std::uint32_t v = gen.next();
                const float bh = static_cast<float>(v % 100) + 30;
                const float x = 92 + static_cast<float>(i) * (w - 184) / 6;
                const float top = y + 140 - bh;
                const auto bar = Rect::from_xywh(x * s, top * s, std::fmax((slot - 14) * s, 0.01f),
                                                 std::fmax(bh * s, 0.01f));
                if (bar) {
                    fill_rect(pixmap, *bar, Paint{kBars[i % 3], 1.0f}, Transform::identity());
                }
            }
            stroke_rect(pixmap, 72 * s, y * s, column * s, 150 * s, {180, 180, 190}, 0.6f * s,
                        false);
            y += 165;
        }
        // A paragraph of 3 to 6 lines, the last one shorter; lines are broken by widths
        // in points, so they break after the same words at every scale.
        const std::uint32_t n = (gen.next() & 3u) + 2;
        bool body_ends = false;
        for (std::uint32_t line_no = 0; line_no <= n; ++line_no) {
            float target = column;
            if (line_no == n) {
                const std::uint32_t v = gen.next();
                target = (static_cast<float>(v % 60) / 100 + 0.3f) * column;
            }
            std::string line;
            float line_width = 0;
            for (;;) {
                std::string candidate =
                    line.empty() ? gen.capitalised() : fmt::format("{} {}", line, gen.word());
                const float width = text_width(*fonts.regular, 10.5f, candidate);
                if (width > target) break;
                // A font that measures words as nothing would never fill the line.
                const bool grew = line.empty() || width > line_width;
                line = std::move(candidate);
                line_width = width;
                if (!grew) break;
            }
            if (line_no == n) line += '.';
            text.text(pixmap, *fonts.regular, 10.5f * s, line, 72 * s, (y + 10) * s, {45, 45, 45},
                      1);
            y += 14;
            if (y > limit) {
                body_ends = true;
                break;
            }
        }
        if (body_ends) break;
        y += 10;
    }

    const std::string footer = fmt::format("- {} -", p);
    const float fw = text_width(*fonts.regular, 9 * s, footer);
    text.text(pixmap, *fonts.regular, 9 * s, footer, (w * s - fw) * 0.5f, (h - 40) * s,
              {100, 100, 100}, 1);
}

}  // namespace

void draw_page_content(Pixmap& pixmap, const Page& page, float s, const RenderFonts& fonts,
                       bool graphics, TextSink& text) {
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, PageContent::Image>) {
                draw_image(pixmap, page, c, s, graphics);
            } else if constexpr (std::is_same_v<T, PageContent::Text>) {
                draw_text_lines(pixmap, c, s, fonts, text);
            } else if constexpr (std::is_same_v<T, PageContent::Letterhead>) {
                draw_letterhead(pixmap, page, c, s, fonts, text);
            } else if constexpr (std::is_same_v<T, PageContent::Sample>) {
                draw_sample(pixmap, page, c, s, fonts, graphics, text);
            }
            // A blank page shows nothing.
        },
        page.content.value);
}

void draw_picture_content_at(Pixmap& pixmap, const Page& page, float s, bool graphics, float x,
                             float y) {
    if (const auto* image = std::get_if<PageContent::Image>(&page.content.value)) {
        draw_image(pixmap, page, *image, s, graphics, x, y);
    }
}

void fill_rect_alpha(Pixmap& pixmap, float x, float y, float w, float h, Rgb color,
                     std::uint8_t alpha, const Transform& transform) {
    const auto r = Rect::from_xywh(x, y, std::fmax(w, 0.01f), std::fmax(h, 0.01f));
    if (!r) return;
    fill_rect(pixmap, *r, Paint{color, static_cast<float>(alpha) / 255.0f}, transform);
}

void stroke_rect(Pixmap& pixmap, float x, float y, float w, float h, Rgb color, float width,
                 bool dashed, const Transform& transform) {
    const auto r = Rect::from_xywh(x, y, std::fmax(w, 0.01f), std::fmax(h, 0.01f));
    if (!r) return;
    Stroke stroke;
    stroke.width = width;
    stroke.miter_limit = 4;
    stroke.cap = LineCap::Butt;
    stroke.join = LineJoin::Miter;
    if (dashed) {
        stroke.dash = StrokeDash::create({4 * width, 3 * width});
        if (!stroke.dash) return;
    }
    stroke_path(pixmap, Path::rect(*r), Paint{color, 1.0f}, stroke, transform);
}

namespace {

// The picture's size once shrunk to at most `max_side` pixels a side; none when no pixmap of
// that size can be made.
std::optional<std::pair<std::uint32_t, std::uint32_t>> prepared_size(const PageImage& image,
                                                                     std::uint32_t max_side) {
    const std::uint32_t iw = image.width, ih = image.height;
    if (iw == 0 || ih == 0) return std::nullopt;
    if (image.pixels.size() / 4 / iw < ih) return std::nullopt;  // not a whole picture
    // In 32-bit floats: 5000 × 0.48 must come out as 2400, not 2399.
    const float d =
        std::fmin(static_cast<float>(max_side) / static_cast<float>(std::max(iw, ih)), 1.0f);
    std::uint32_t ow = iw, oh = ih;
    if (d < 1) {
        ow = to_u32(std::fmax(static_cast<float>(iw) * d, 1.0f));
        oh = to_u32(std::fmax(static_cast<float>(ih) * d, 1.0f));
    }
    if (ow > Pixmap::kMaxSide || oh > Pixmap::kMaxSide ||
        std::uint64_t{ow} * oh > Pixmap::kMaxPixels) {
        return std::nullopt;
    }
    return std::pair{ow, oh};
}

}  // namespace

std::optional<Pixmap> image_to_pixmap(const PageImage& image, std::uint32_t max_side) {
    const auto size = prepared_size(image, max_side);
    if (!size) return std::nullopt;
    const auto [ow, oh] = *size;
    std::vector<std::uint8_t> resized;
    const std::uint8_t* src = image.pixels.data();
    if (ow != image.width || oh != image.height) {
        auto r = resize_premultiplied_triangle(image.pixels, image.width, image.height, ow, oh);
        if (!r) return std::nullopt;
        resized = std::move(*r);
        src = resized.data();
    }
    auto pm = Pixmap::create(ow, oh);
    if (!pm) return std::nullopt;
    // The picture is already in the pixmap's own form: rows are copied as they are.
    const std::size_t row = std::size_t{ow} * 4;
    for (std::uint32_t y = 0; y < oh; ++y) {
        std::memcpy(pm->mutable_data() + std::size_t{y} * pm->stride(), src + y * row, row);
    }
    return std::move(*pm);
}

std::uint64_t prepared_copy_bytes(const PageImage& image) {
    const auto size = prepared_size(image, ContentPixmapCache::kMaxSide);
    if (!size || (size->first == image.width && size->second == image.height)) return 0;
    return std::uint64_t{size->first} * size->second * 4;
}

namespace {

// A picture that needs no shrinking is drawn from its own pixels; a larger one from a
// shrunk copy.
std::optional<Pixmap> prepared_pixmap(const PageImageRef& image, std::uint32_t max_side) {
    const auto size = prepared_size(*image, max_side);
    if (!size) return std::nullopt;
    if (size->first == image->width && size->second == image->height) {
        auto pm = Pixmap::wrap(image->pixels.data(), image->width, image->height, image->width * 4,
                               image->pixels.share());
        if (pm) return std::move(*pm);
    }
    return image_to_pixmap(*image, max_side);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The picture cache

struct ContentPixmapCache::Slot {
    std::promise<std::shared_ptr<const Pixmap>> promise;
    std::shared_future<std::shared_ptr<const Pixmap>> result = promise.get_future().share();
};

void ContentPixmapCache::purge_locked() {
    std::erase_if(entries_, [](const auto& kv) { return kv.second.image.expired(); });
}

std::size_t ContentPixmapCache::size() {
    std::lock_guard lock(mutex_);
    purge_locked();
    return entries_.size();
}

std::shared_ptr<const Pixmap> ContentPixmapCache::get(const PageImageRef& image) {
    if (!image) return nullptr;
    std::shared_ptr<Slot> slot;
    bool mine = false;
    try {
        std::lock_guard lock(mutex_);
        // Pictures come and go with the jobs; their pixmaps go with them.
        purge_locked();
        auto it = entries_.find(image->serial);
        if (it != entries_.end()) {
            slot = it->second.slot;
        } else {
            slot = std::make_shared<Slot>();
            entries_.emplace(image->serial, Entry{image, slot});
            mine = true;
        }
    } catch (const std::bad_alloc&) {
        // No room for an entry: prepared for this drawing only.
        auto pm = prepared_pixmap(image, kMaxSide);
        if (!pm) return nullptr;
        return std::make_shared<const Pixmap>(std::move(*pm));
    }
    if (!mine) return slot->result.get();

    // Prepared outside the lock, so other pictures are served meanwhile; a thread that
    // asks for this picture now waits for this result instead of preparing it again.
    std::shared_ptr<const Pixmap> result;
    try {
        if (auto pm = prepared_pixmap(image, kMaxSide)) {
            result = std::make_shared<const Pixmap>(std::move(*pm));
        }
    } catch (...) {
        // Whatever went wrong, the threads waiting for this picture must hear of it.
        result = nullptr;
    }
    if (!result) {
        // Nothing is kept for a picture that cannot be prepared.
        std::lock_guard lock(mutex_);
        auto it = entries_.find(image->serial);
        if (it != entries_.end() && it->second.slot == slot) entries_.erase(it);
    }
    slot->promise.set_value(result);
    return result;
}

std::shared_ptr<const Pixmap> content_pixmap_cache(const PageImageRef& image) {
    static ContentPixmapCache cache;
    return cache.get(image);
}

}  // namespace qb
