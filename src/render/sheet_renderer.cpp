#include "render/sheet_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#include "render/content_painter.h"
#include "render/note_painter.h"
#include "render/tag_painter.h"

namespace qb {

namespace {

constexpr Rgba8 kWhite{255, 255, 255, 255};

// Truncation toward zero; 0 for negative values and NaN, saturated above.
std::uint32_t to_u32(float v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

std::optional<Pixmap> white_pixmap(std::uint32_t w, std::uint32_t h) {
    auto p = Pixmap::create(w, h);
    if (!p) return std::nullopt;
    p->fill(kWhite);
    return std::move(*p);
}

// The page pixmap turned by r quarter turns clockwise; none when it cannot be created.
std::optional<Pixmap> rotate_quarter_turns(const Pixmap& src, unsigned r) {
    const std::uint32_t W = src.width(), H = src.height();
    auto out = Pixmap::create(r == 2 ? W : H, r == 2 ? H : W);
    if (!out) return std::nullopt;
    for (std::uint32_t y = 0; y < H; ++y) {
        for (std::uint32_t x = 0; x < W; ++x) {
            const Rgba8 p = src.pixel(x, y);
            switch (r) {
                case 1:
                    out->set_pixel(H - 1 - y, x, p);
                    break;
                case 2:
                    out->set_pixel(W - 1 - x, H - 1 - y, p);
                    break;
                default:
                    out->set_pixel(y, W - 1 - x, p);
                    break;
            }
        }
    }
    return std::move(*out);
}

// From the unrotated page (raw w × h points) into the turned page.
Transform quarter_turn(unsigned r, float w, float h) {
    switch (r) {
        case 1:
            return {0, -1, 1, 0, h, 0};
        case 2:
            return {-1, 0, 0, -1, w, h};
        case 3:
            return {0, 1, -1, 0, 0, w};
        default:
            return Transform::identity();
    }
}

float border_width(BorderStyle style) {
    switch (style) {
        case BorderStyle::Thin:
            return 0.5f;
        case BorderStyle::Thick:
            return 2.5f;
        case BorderStyle::Dashed:
            return 0.8f;
        case BorderStyle::Medium:
            break;
    }
    return 1.2f;
}

bool is_picture(const Page& page) {
    return std::holds_alternative<PageContent::Image>(page.content.value);
}

// Whether the letterhead goes on this page.
bool letterhead_on_page(const LetterheadDef& lh, bool first_of_job) {
    if (lh.first_page_only) return first_of_job;
    // "Do not repeat the first page": the job's first page is printed on paper of its own,
    // so the letterhead goes on every page after it.
    if (lh.skip_first_page) return !first_of_job;
    return true;
}

}  // namespace

RenderContext make_render_context(const JobList& jobs, const LayoutSettings& settings,
                                  std::span<const PageTag> page_tags,
                                  std::span<const LetterheadDef> letterheads,
                                  const RenderFonts& fonts, std::size_t side_count) {
    RenderContext ctx(settings, fonts);
    ctx.job_names.reserve(jobs.jobs.size());
    for (const Job& job : jobs.jobs) ctx.job_names.push_back(job.name);
    if (settings.use_page_tag && settings.page_tag < page_tags.size()) {
        ctx.page_tag = &page_tags[static_cast<std::size_t>(settings.page_tag)];
    }
    if (settings.use_letterhead && settings.letterhead < letterheads.size()) {
        ctx.letterhead = &letterheads[static_cast<std::size_t>(settings.letterhead)];
    }
    ctx.side_count = side_count;
    return ctx;
}

RenderContext make_render_context(const LayoutState& state,
                                  std::span<const LetterheadDef> letterheads,
                                  const RenderFonts& fonts) {
    return make_render_context(state.job_list, state.settings, state.page_tags, letterheads, fonts,
                               state.sides.size());
}

TrimRule trim_rule(const LayoutSettings& st) {
    const bool one_up = st.layout == LayoutMode::OneUp;
    TrimRule rule;
    rule.trim = st.use_margins && ((!st.bypass && !one_up) || (st.enlarge != 0 && one_up));
    if (rule.trim && !st.smart_margins) {
        rule.fraction =
            std::fmin(static_cast<float>(std::min<std::uint32_t>(st.enlarge, 6)) * 0.03f, 0.18f);
    }
    return rule;
}

std::uint64_t side_drawing_bytes(const JobList& jobs, const SheetSide& side,
                                 const LayoutSettings& settings, float scale) {
    const double side_bytes =
        std::ceil(double(side.width) * scale) * std::ceil(double(side.height) * scale) * 4.0;
    if (!(side_bytes > 0)) return 0;
    // Pages are drawn one after another: the largest cell's page pixmap counts, grown by the
    // trim.
    const TrimRule rule = trim_rule(settings);
    const double kept = 1.0 - 2.0 * double(rule.fraction);
    const double grown = (rule.trim ? 1.6 : 1.0) / kept;
    const double side_area = double(side.width) * double(side.height);
    double largest = 0;
    bool turned = false;
    bool picture = false;
    for (const SideCell& cell : side.cells) {
        largest = std::max(largest, std::min(1.0, double(cell.w) * double(cell.h) / side_area));
        const Page* page = cell.page_id ? page_by_id(jobs, *cell.page_id) : nullptr;
        turned = turned || (page && page->rotation % 4 != 0);
        picture = picture || (page && is_picture(*page));
    }
    if (!(largest > 0)) largest = 1;
    // A smart trim may keep nearly all of a page.
    double second = rule.trim ? (settings.smart_margins ? 1.0 : kept * kept) : 0.0;
    if (turned || (settings.use_letterhead && !settings.bypass)) second = 1.0;
    // A picture is scaled through a pixmap of the size it is drawn at.
    const double scaled = picture ? 1.0 : 0.0;
    return std::uint64_t(side_bytes * (1.0 + grown * grown * largest * (1.0 + second + scaled)));
}

bool page_tag_on_page(const PageTag& tag, std::int32_t tag_number) {
    // Compared as unsigned 32-bit numbers, summed wide so that no limit wraps around.
    const std::uint64_t n = static_cast<std::uint32_t>(tag_number);
    const std::uint64_t start = std::max<std::uint32_t>(1, tag.start_number);
    switch (tag.apply) {
        case TagApply::FirstPageOnly:
            return n == start;
        case TagApply::EachPage:
            return n >= start + std::max<std::uint32_t>(1, tag.starting_on) - 1;
        case TagApply::EachSheet:
        case TagApply::FirstSheetOnly:
            break;
    }
    return false;
}

bool page_tag_on_side(const PageTag& tag, std::size_t side_index) {
    if (tag.apply == TagApply::EachSheet) return true;
    return tag.apply == TagApply::FirstSheetOnly && side_index == 0;
}

namespace {
float lightening(const LayoutSettings& st) {
    return st.lighten ? static_cast<float>(std::min<std::uint32_t>(st.lightness, 100)) / 100.0f : 0;
}
}  // namespace

bool changes_colours(const LayoutSettings& st) { return st.grayscale || lightening(st) > 0; }

void adjust_colours(Pixmap& pm, const LayoutSettings& st) {
    const float k = lightening(st);
    if (!changes_colours(st)) return;
    const auto channel = [](float v) {
        return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));  // truncates
    };
    if (st.grayscale) {
        // The products per byte value, so that each pixel is two additions; the sums are
        // the same floats as computed in place.
        std::array<float, 256> wr{}, wg{}, wb{};
        for (int v = 0; v < 256; ++v) {
            wr[static_cast<std::size_t>(v)] = static_cast<float>(v) * 0.299f;
            wg[static_cast<std::size_t>(v)] = static_cast<float>(v) * 0.587f;
            wb[static_cast<std::size_t>(v)] = static_cast<float>(v) * 0.114f;
        }
        for (std::uint32_t y = 0; y < pm.height(); ++y) {
            for (std::uint32_t x = 0; x < pm.width(); ++x) {
                const Rgba8 p = pm.pixel(x, y);
                float g = wr[p.r] + wg[p.g];
                g = g + wb[p.b];
                if (k > 0) g = (static_cast<float>(p.a) - g) * k + g;
                const std::uint8_t c = channel(g);
                pm.set_pixel(x, y, {c, c, c, p.a});
            }
        }
        return;
    }
    // Lightening moves each channel toward the pixel's alpha: a table by (alpha, channel).
    std::vector<std::uint8_t> table(256 * 256);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            const float cf = static_cast<float>(c);
            table[static_cast<std::size_t>(a * 256 + c)] =
                channel((static_cast<float>(a) - cf) * k + cf);
        }
    }
    for (std::uint32_t y = 0; y < pm.height(); ++y) {
        for (std::uint32_t x = 0; x < pm.width(); ++x) {
            const Rgba8 p = pm.pixel(x, y);
            const std::uint8_t* row = &table[std::size_t{p.a} * 256];
            pm.set_pixel(x, y, {row[p.r], row[p.g], row[p.b], p.a});
        }
    }
}

std::optional<CropBox> smart_crop(const Pixmap& pm, float s) {
    const std::uint32_t W = pm.width(), H = pm.height();
    if (W == 0 || H == 0) return std::nullopt;
    std::uint32_t left = W, top = H, right = 0, bottom = 0;
    // Every second row and column is enough to find the ink.
    for (std::uint32_t y = 0; y < H; y += 2) {
        for (std::uint32_t x = 0; x < W; x += 2) {
            const Rgba8 p = pm.pixel(x, y);
            if (p.r > 234 && p.g > 234 && p.b > 234) continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    }
    if (right <= left || bottom <= top) return std::nullopt;
    const std::uint64_t e = to_u32(6 * s);  // a pad of 6 page points
    CropBox box;
    box.left = left > e ? static_cast<std::uint32_t>(left - e) : 0;
    box.top = top > e ? static_cast<std::uint32_t>(top - e) : 0;
    box.right = static_cast<std::uint32_t>(std::min<std::uint64_t>(right + e + 2, W));
    box.bottom = static_cast<std::uint32_t>(std::min<std::uint64_t>(bottom + e + 2, H));
    return box;
}

namespace {

std::optional<Point> whole_pixel_place(std::uint32_t pm_w, std::uint32_t pm_h, float k, float x,
                                       float y) {
    const double w = pm_w, h = pm_h;
    // The page pixmap's size is rounded up to whole pixels, so the scale that fits it into
    // its cell is a hair below 1: resampling for that would only blur. When scaling changes
    // its size by less than a pixel it is copied whole, centred where the scaled one would
    // be, which moves it by less than a pixel.
    const double grow_w = (double(k) - 1) * w, grow_h = (double(k) - 1) * h;
    if (!(std::fabs(grow_w) < 1 && std::fabs(grow_h) < 1)) return std::nullopt;
    return Point{static_cast<float>(std::round(x + grow_w / 2)),
                 static_cast<float>(std::round(y + grow_h / 2))};
}

// Draws the page's content from the context's cache, or draws it and keeps a copy there;
// false, with nothing drawn, for a page whose content is not kept.
bool draw_kept_content(Pixmap& page_pm, const Page& page, float s, bool graphics, bool letterhead,
                       const RenderContext& ctx) {
    const auto* picture = std::get_if<PageContent::Image>(&page.content.value);
    if (!ctx.content_cache || !picture || !picture->image || letterhead) return false;
    const PageContentKey key{picture->image, page.w,          page.h,          s,
                             graphics,       page_pm.width(), page_pm.height()};
    if (const std::shared_ptr<const Pixmap> kept = ctx.content_cache->find(key)) {
        auto copy = kept->clone();
        if (!copy) return false;
        page_pm = std::move(*copy);
        return true;
    }
    draw_page_content(page_pm, page, s, ctx.fonts, graphics);
    if (auto copy = page_pm.clone()) {
        ctx.content_cache->store(key, std::make_shared<const Pixmap>(std::move(*copy)));
    }
    return true;
}

}  // namespace

std::optional<SideImage> render_sheet(const JobList& jobs, const SheetSide& side,
                                      std::size_t side_index, float scale,
                                      const RenderContext& ctx) {
    const LayoutSettings& st = ctx.settings;
    TextSink& text = ctx.text ? *ctx.text : glyph_text();
    const float S = scale;

    auto side_pm = white_pixmap(to_u32(std::fmax(std::round(S * side.width), 1.0f)),
                                to_u32(std::fmax(std::round(S * side.height), 1.0f)));
    if (!side_pm) return std::nullopt;
    SideImage result{std::move(*side_pm), {}};
    Pixmap& out = result.pixmap;

    const bool side_tag = !st.bypass && ctx.page_tag &&
                          (ctx.page_tag->apply == TagApply::EachSheet ||
                           ctx.page_tag->apply == TagApply::FirstSheetOnly);

    const TrimRule rule = trim_rule(st);
    const float f = rule.fraction;
    const float k_res = rule.trim ? 1.6f : 1.0f;
    const bool graphics = st.bypass || !st.remove_graphics;

    if (!side.cells.empty() && !jobs.jobs.empty()) {
        for (const SideCell& cell : side.cells) {
            if (!cell.page_id) continue;
            const Page* page = page_by_id(jobs, *cell.page_id);
            if (!page) continue;  // deleted since the imposition

            // Page scale: what the cell needs, more when the page is to be trimmed and
            // enlarged, never below a floor.
            const SizePt eff = effective_size(*page);
            const float cw = cell.w, ch = cell.h;
            const float fit_w = cw / ((1 - 2 * f) * eff.w);
            const float fit_h = ch / ((1 - 2 * f) * eff.h);
            float s = std::fmin(fit_w, fit_h) * S * k_res;
            s = std::fmax(s, 0.05f);

            PlaceholderContext pctx;
            const bool job_known = cell.job_index < jobs.jobs.size();
            if (cell.job_index < ctx.job_names.size()) {
                pctx.job_name = ctx.job_names[static_cast<std::size_t>(cell.job_index)];
            }
            pctx.printer = st.printer;
            pctx.page_number = static_cast<std::uint32_t>(cell.tag_number);
            pctx.total_pages = static_cast<std::uint32_t>(cell.tag_total);
            pctx.inside_is_left = !cell.left_of_pair;

            bool first_of_job = false;
            if (job_known) {
                const Job& job = jobs.jobs[static_cast<std::size_t>(cell.job_index)];
                first_of_job = !job.pages.empty() && job.pages.front().id == *cell.page_id;
            }
            const bool tag_here =
                ctx.page_tag && !st.bypass && page_tag_on_page(*ctx.page_tag, cell.tag_number);

            const std::uint32_t pm_w = to_u32(std::fmax(std::ceil(s * page->w), 1.0f));
            const std::uint32_t pm_h = to_u32(std::fmax(std::ceil(s * page->h), 1.0f));
            const LetterheadDef* lh = ctx.letterhead;
            const bool letterhead =
                lh && !st.bypass && letterhead_on_page(*lh, first_of_job) && lh->page.w > 0;

            // Where the page's picture of `pw_px` x `ph_px` pixels goes in the cell.
            struct Fitted {
                float fit, ox, oy, size_w, size_h, k;
            };
            const auto fitted = [&](std::uint32_t pw_px, std::uint32_t ph_px) {
                const float pw = static_cast<float>(pw_px) / s;
                const float ph = static_cast<float>(ph_px) / s;
                const float fit = std::fmin(cw / pw, ch / ph);
                const float size_w = fit * pw, size_h = fit * ph;
                return Fitted{fit,
                              cell.x + (cw - size_w) * 0.5f,
                              cell.y + (ch - size_h) * 0.5f,
                              size_w,
                              size_h,
                              fit / s * S};
            };
            const auto finish = [&](const Fitted& f, unsigned r, std::uint32_t crop_x,
                                    std::uint32_t crop_y) {
                if (st.use_borders && st.layout != LayoutMode::Booklet && !st.bypass) {
                    const float bw = border_width(st.border_style) * S;
                    stroke_rect(out, S * f.ox, S * f.oy, S * f.size_w, S * f.size_h, {0, 0, 0}, bw,
                                st.border_style == BorderStyle::Dashed);
                }
                PlacedPage placed;
                placed.cell_rect = {cell.x, cell.y, cell.w, cell.h};
                placed.page_rect = {f.ox, f.oy, f.size_w, f.size_h};
                placed.page_id = *cell.page_id;
                placed.to_sheet = quarter_turn(r, page->w, page->h)
                                      .then_translate(-static_cast<float>(crop_x) / s,
                                                      -static_cast<float>(crop_y) / s)
                                      .then_scale(f.fit, f.fit)
                                      .then_translate(f.ox, f.oy);
                result.placed.push_back(placed);
            };

            // A picture page with nothing on it that lands whole-pixel on the side is drawn
            // there straight, without a page pixmap of its own: the same pixels.
            const bool plain_picture =
                is_picture(*page) && !letterhead && page->rotation % 4 == 0 && !rule.trim &&
                !ctx.content_cache &&
                (st.bypass || (page->notes.empty() && !tag_here && !changes_colours(st)));
            if (plain_picture) {
                const Fitted f = fitted(pm_w, pm_h);
                if (const auto at = whole_pixel_place(pm_w, pm_h, f.k, S * f.ox, S * f.oy)) {
                    draw_picture_content_at(out, *page, s, graphics, at->x, at->y);
                    finish(f, 0, 0, 0);
                    continue;
                }
            }

            auto page_pm = white_pixmap(pm_w, pm_h);
            if (!page_pm) continue;  // too large (a huge page at the floor): an empty cell
            if (letterhead) {
                const float s_lh = (page->w / lh->page.w) * s;
                if (std::isfinite(s_lh) && s_lh > 0) {
                    draw_page_content(*page_pm, lh->page, s_lh, ctx.fonts, true, text);
                    for (const Note& note : lh->page.notes) {
                        draw_note(*page_pm, note, s_lh, ctx.fonts, pctx, text, ctx.sources);
                    }
                }
            }

            // A picture or rasterised PDF page is opaque: laid over the letterhead it would
            // hide it. Over a letterhead such a page is drawn on paper of its own and
            // multiplied in, so that the letterhead shows wherever the page has no ink.
            // Every other kind draws only its ink, straight onto the letterhead.
            bool drawn = false;
            if (letterhead && is_picture(*page)) {
                if (auto layer = white_pixmap(page_pm->width(), page_pm->height())) {
                    draw_page_content(*layer, *page, s, ctx.fonts, graphics, text);
                    drawn = draw_pixmap(*page_pm, *layer,
                                        {1, BlendMode::Multiply, FilterQuality::Nearest},
                                        Transform::identity());
                }
            }
            if (!drawn) {
                if (!draw_kept_content(*page_pm, *page, s, graphics, letterhead, ctx)) {
                    draw_page_content(*page_pm, *page, s, ctx.fonts, graphics, text);
                }
            }

            if (!st.bypass) {
                for (const Note& note : page->notes) {
                    draw_note(*page_pm, note, s, ctx.fonts, pctx, text, ctx.sources);
                }
                if (tag_here) {
                    draw_page_tag(*page_pm, *ctx.page_tag, s, page->w, page->h, ctx.fonts, pctx,
                                  text, ctx.sources);
                }
                adjust_colours(*page_pm, st);
            }

            const unsigned r = page->rotation % 4u;
            Pixmap turned = std::move(*page_pm);
            if (r != 0) {
                auto t = rotate_quarter_turns(turned, r);
                if (!t) continue;
                turned = std::move(*t);
            }

            std::uint32_t crop_x = 0, crop_y = 0;
            if (rule.trim) {
                const std::uint32_t W = turned.width(), H = turned.height();
                std::optional<CropBox> box;
                if (!st.smart_margins) {
                    const std::uint32_t l = to_u32(static_cast<float>(W) * f);
                    const std::uint32_t t = to_u32(static_cast<float>(H) * f);
                    box = CropBox{l, t, W - l, H - t};
                } else {
                    box = smart_crop(turned, s);
                }
                if (box &&
                    !(box->left == 0 && box->top == 0 && box->right == W && box->bottom == H)) {
                    const std::uint32_t cw_px = box->right > box->left ? box->right - box->left : 0;
                    const std::uint32_t ch_px = box->bottom > box->top ? box->bottom - box->top : 0;
                    auto cropped = Pixmap::create(std::max(1u, cw_px), std::max(1u, ch_px));
                    if (!cropped) return std::nullopt;
                    for (std::uint32_t y = 0; y < ch_px; ++y) {
                        for (std::uint32_t x = 0; x < cw_px; ++x) {
                            cropped->set_pixel(x, y, turned.pixel(box->left + x, box->top + y));
                        }
                    }
                    turned = std::move(*cropped);
                    crop_x = box->left;
                    crop_y = box->top;
                }
            }

            // Fit the final picture into the cell, keeping its proportions, centred.
            const Fitted f = fitted(turned.width(), turned.height());
            if (const auto at =
                    whole_pixel_place(turned.width(), turned.height(), f.k, S * f.ox, S * f.oy)) {
                draw_pixmap(out, turned, {1, BlendMode::SourceOver, FilterQuality::Nearest},
                            Transform::translation(at->x, at->y));
            } else {
                draw_pixmap(out, turned, {1, BlendMode::SourceOver, FilterQuality::Bicubic},
                            Transform::scaling(f.k, f.k).then_translate(S * f.ox, S * f.oy));
            }
            finish(f, r, crop_x, crop_y);
        }
    }

    if (side_tag && page_tag_on_side(*ctx.page_tag, side_index)) {
        PlaceholderContext sctx;
        sctx.printer = st.printer;
        sctx.page_number = static_cast<std::uint32_t>(side_index + 1);
        sctx.total_pages = static_cast<std::uint32_t>(ctx.side_count);
        sctx.inside_is_left = true;
        draw_page_tag(out, *ctx.page_tag, S, side.width, side.height, ctx.fonts, sctx, text,
                      ctx.sources);
    }
    return result;
}

}  // namespace qb
