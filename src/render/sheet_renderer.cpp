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

// A page that is trimmed is then enlarged into its cell: it is drawn with this many more
// pixels per point than the cell needs, so that what is left after the trim stays sharp.
constexpr double kTrimmedPageResolution = 1.6;
static_assert(static_cast<float>(kTrimmedPageResolution) == 1.6f);

// The lowest page scale, in pixels per page point: a page in a cell of no size, or of a size
// that gives no number, still gets a scale and a page pixmap of a pixel at least.
constexpr float kMinPageScale = 0.05f;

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

// The page pixmap turned by `turns` quarter turns clockwise; none when it cannot be created.
std::optional<Pixmap> rotate_quarter_turns(const Pixmap& src, unsigned turns) {
    const std::uint32_t width = src.width(), height = src.height();
    auto out = Pixmap::create(turns == 2 ? width : height, turns == 2 ? height : width);
    if (!out) return std::nullopt;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgba8 p = src.pixel(x, y);
            switch (turns) {
                case 1:
                    out->set_pixel(height - 1 - y, x, p);
                    break;
                case 2:
                    out->set_pixel(width - 1 - x, height - 1 - y, p);
                    break;
                default:
                    out->set_pixel(y, width - 1 - x, p);
                    break;
            }
        }
    }
    return std::move(*out);
}

// From the unrotated page (raw w × h points) into the turned page.
Transform quarter_turn(unsigned turns, float w, float h) {
    switch (turns) {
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
bool letterhead_on_page(const LetterheadDef& letterhead, bool first_of_job) {
    if (letterhead.first_page_only) return first_of_job;
    // "Do not repeat the first page": the job's first page is printed on paper of its own,
    // so the letterhead goes on every page after it.
    if (letterhead.skip_first_page) return !first_of_job;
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

TrimRule trim_rule(const LayoutSettings& settings) {
    const bool one_up = settings.layout == LayoutMode::OneUp;
    TrimRule rule;
    rule.trim = settings.use_margins &&
                ((!settings.bypass && !one_up) || (settings.enlarge != 0 && one_up));
    if (rule.trim && !settings.smart_margins) {
        rule.fraction = std::fmin(
            static_cast<float>(std::min<std::uint32_t>(settings.enlarge, 6)) * 0.03f, 0.18f);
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
    const double grown = (rule.trim ? kTrimmedPageResolution : 1.0) / kept;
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
float lightening(const LayoutSettings& settings) {
    return settings.lighten
               ? static_cast<float>(std::min<std::uint32_t>(settings.lightness, 100)) / 100.0f
               : 0;
}
}  // namespace

bool changes_colours(const LayoutSettings& settings) {
    return settings.grayscale || lightening(settings) > 0;
}

void adjust_colours(Pixmap& pm, const LayoutSettings& settings) {
    const float k = lightening(settings);
    if (!changes_colours(settings)) return;
    const auto channel = [](float v) {
        return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));  // truncates
    };
    if (settings.grayscale) {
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

std::optional<CropBox> smart_crop(const Pixmap& pm, float page_scale) {
    const std::uint32_t width = pm.width(), height = pm.height();
    if (width == 0 || height == 0) return std::nullopt;
    std::uint32_t left = width, top = height, right = 0, bottom = 0;
    // Every second row and column is enough to find the ink.
    for (std::uint32_t y = 0; y < height; y += 2) {
        for (std::uint32_t x = 0; x < width; x += 2) {
            const Rgba8 p = pm.pixel(x, y);
            if (p.r > 234 && p.g > 234 && p.b > 234) continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    }
    if (right <= left || bottom <= top) return std::nullopt;
    const std::uint64_t pad = to_u32(6 * page_scale);  // 6 page points
    CropBox box;
    box.left = left > pad ? static_cast<std::uint32_t>(left - pad) : 0;
    box.top = top > pad ? static_cast<std::uint32_t>(top - pad) : 0;
    box.right = static_cast<std::uint32_t>(std::min<std::uint64_t>(right + pad + 2, width));
    box.bottom = static_cast<std::uint32_t>(std::min<std::uint64_t>(bottom + pad + 2, height));
    return box;
}

namespace {

std::optional<Point> whole_pixel_place(std::uint32_t pm_w, std::uint32_t pm_h, float pixel_scale,
                                       float x, float y) {
    const double w = pm_w, h = pm_h, k = pixel_scale;
    // The page pixmap's size is rounded up to whole pixels, so the scale that fits it into
    // its cell is a hair below 1: resampling for that would only blur. When scaling changes
    // its size by less than a pixel it is copied whole, centred where the scaled one would
    // be, which moves it by less than a pixel.
    const double grow_w = (k - 1) * w, grow_h = (k - 1) * h;
    if (!(std::fabs(grow_w) < 1 && std::fabs(grow_h) < 1)) return std::nullopt;
    return Point{static_cast<float>(std::round(x + grow_w / 2)),
                 static_cast<float>(std::round(y + grow_h / 2))};
}

// Draws the page's content from the context's cache, or draws it and keeps a copy there;
// false, with nothing drawn, for a page whose content is not kept.
bool draw_kept_content(Pixmap& page_pm, const Page& page, float page_scale, bool graphics,
                       bool letterhead, const RenderContext& ctx) {
    const auto* picture = std::get_if<PageContent::Image>(&page.content.value);
    if (!ctx.content_cache || !picture || !picture->image || letterhead) return false;
    const PageContentKey key{picture->image, page.w,          page.h,          page_scale,
                             graphics,       page_pm.width(), page_pm.height()};
    if (const std::shared_ptr<const Pixmap> kept = ctx.content_cache->find(key)) {
        auto copy = kept->clone();
        if (!copy) return false;
        page_pm = std::move(*copy);
        return true;
    }
    draw_page_content(page_pm, page, page_scale, ctx.fonts, graphics);
    if (auto copy = page_pm.clone()) {
        ctx.content_cache->store(key, std::make_shared<const Pixmap>(std::move(*copy)));
    }
    return true;
}

// What every cell of one side is drawn with.
struct SideDrawing {
    const JobList& jobs;
    const RenderContext& ctx;
    const LayoutSettings& settings;
    TextSink& text;
    float side_scale;  // side pixels per side point
    TrimRule trim;
    bool graphics;  // the pages' graphics are drawn
};

// One cell's page and what goes on it.
struct CellPage {
    const SideCell& cell;
    const Page& page;
    float page_scale;  // page pixels per page point
    std::uint32_t pixmap_w, pixmap_h;
    PlaceholderContext placeholders;
    bool tag;         // the page tag goes on this page
    bool letterhead;  // the letterhead goes under this page
};

// Where a page's picture goes in its cell: fitted whole, keeping its proportions, centred.
struct CellFit {
    float fit;          // side points per page point
    float x, y;         // the page's top-left corner, side points
    float w, h;         // the page's size on the side, side points
    float pixel_scale;  // side pixels per page pixel
};

// What the cell needs, more when the page is to be trimmed and enlarged, never below a floor.
float page_scale_of(const SideCell& cell, const Page& page, const TrimRule& trim,
                    float side_scale) {
    const float kept = 1 - 2 * trim.fraction;
    const SizePt size = effective_size(page);
    const float fit_w = cell.w / (kept * size.w);
    const float fit_h = cell.h / (kept * size.h);
    const float resolution = trim.trim ? static_cast<float>(kTrimmedPageResolution) : 1.0f;
    const float scale = std::fmin(fit_w, fit_h) * side_scale * resolution;
    return std::fmax(scale, kMinPageScale);
}

PlaceholderContext placeholders_of(const SideCell& cell, const RenderContext& ctx) {
    PlaceholderContext placeholders;
    if (cell.job_index < ctx.job_names.size()) {
        placeholders.job_name = ctx.job_names[static_cast<std::size_t>(cell.job_index)];
    }
    placeholders.printer = ctx.settings.printer;
    placeholders.page_number = static_cast<std::uint32_t>(cell.tag_number);
    placeholders.total_pages = static_cast<std::uint32_t>(cell.tag_total);
    placeholders.inside_is_left = !cell.left_of_pair;
    return placeholders;
}

bool first_page_of_job(const JobList& jobs, const SideCell& cell) {
    if (cell.job_index >= jobs.jobs.size()) return false;
    const Job& job = jobs.jobs[static_cast<std::size_t>(cell.job_index)];
    return !job.pages.empty() && job.pages.front().id == *cell.page_id;
}

CellPage cell_page(const SideDrawing& side, const SideCell& cell, const Page& page) {
    const LayoutSettings& settings = side.settings;
    const float page_scale = page_scale_of(cell, page, side.trim, side.side_scale);
    const LetterheadDef* letterhead = side.ctx.letterhead;
    return CellPage{
        .cell = cell,
        .page = page,
        .page_scale = page_scale,
        .pixmap_w = to_u32(std::fmax(std::ceil(page_scale * page.w), 1.0f)),
        .pixmap_h = to_u32(std::fmax(std::ceil(page_scale * page.h), 1.0f)),
        .placeholders = placeholders_of(cell, side.ctx),
        .tag = side.ctx.page_tag && !settings.bypass &&
               page_tag_on_page(*side.ctx.page_tag, cell.tag_number),
        .letterhead = letterhead && !settings.bypass &&
                      letterhead_on_page(*letterhead, first_page_of_job(side.jobs, cell)) &&
                      letterhead->page.w > 0,
    };
}

// Where the page's picture of `width` × `height` pixels goes in the cell.
CellFit fit_in_cell(const SideCell& cell, std::uint32_t width, std::uint32_t height,
                    float page_scale, float side_scale) {
    const float page_w = static_cast<float>(width) / page_scale;
    const float page_h = static_cast<float>(height) / page_scale;
    const float fit = std::fmin(cell.w / page_w, cell.h / page_h);
    const float w = fit * page_w, h = fit * page_h;
    return CellFit{.fit = fit,
                   .x = cell.x + (cell.w - w) * 0.5f,
                   .y = cell.y + (cell.h - h) * 0.5f,
                   .w = w,
                   .h = h,
                   .pixel_scale = fit / page_scale * side_scale};
}

// The letterhead's page, scaled to the page's width, with its notes.
void draw_letterhead(Pixmap& page_pm, const CellPage& at, const SideDrawing& side) {
    const LetterheadDef& letterhead = *side.ctx.letterhead;
    const float scale = (at.page.w / letterhead.page.w) * at.page_scale;
    if (!std::isfinite(scale) || !(scale > 0)) return;
    draw_page_content(page_pm, letterhead.page, scale, side.ctx.fonts, true, side.text);
    for (const Note& note : letterhead.page.notes) {
        draw_note(page_pm, note, scale, side.ctx.fonts, at.placeholders, side.text,
                  side.ctx.sources);
    }
}

void draw_content(Pixmap& page_pm, const CellPage& at, const SideDrawing& side) {
    // A picture or rasterised PDF page is opaque: laid over the letterhead it would hide it.
    // Over a letterhead such a page is drawn on paper of its own and multiplied in, so that
    // the letterhead shows wherever the page has no ink. Every other kind draws only its
    // ink, straight onto the letterhead.
    if (at.letterhead && is_picture(at.page)) {
        if (auto layer = white_pixmap(page_pm.width(), page_pm.height())) {
            draw_page_content(*layer, at.page, at.page_scale, side.ctx.fonts, side.graphics,
                              side.text);
            if (draw_pixmap(page_pm, *layer, {1, BlendMode::Multiply, FilterQuality::Nearest},
                            Transform::identity())) {
                return;
            }
        }
    }
    if (!draw_kept_content(page_pm, at.page, at.page_scale, side.graphics, at.letterhead,
                           side.ctx)) {
        draw_page_content(page_pm, at.page, at.page_scale, side.ctx.fonts, side.graphics,
                          side.text);
    }
}

// The page's layers, bottom up: letterhead, content, notes, page tag; then its colours.
void draw_page_layers(Pixmap& page_pm, const CellPage& at, const SideDrawing& side) {
    if (at.letterhead) draw_letterhead(page_pm, at, side);
    draw_content(page_pm, at, side);
    if (side.settings.bypass) return;
    for (const Note& note : at.page.notes) {
        draw_note(page_pm, note, at.page_scale, side.ctx.fonts, at.placeholders, side.text,
                  side.ctx.sources);
    }
    if (at.tag) {
        draw_page_tag(page_pm, *side.ctx.page_tag, at.page_scale, at.page.w, at.page.h,
                      side.ctx.fonts, at.placeholders, side.text, side.ctx.sources);
    }
    adjust_colours(page_pm, side.settings);
}

// False when the turned pixmap cannot be created.
bool turn_page(Pixmap& page_pm, unsigned turns) {
    if (turns == 0) return true;
    auto turned = rotate_quarter_turns(page_pm, turns);
    if (!turned) return false;
    page_pm = std::move(*turned);
    return true;
}

struct CropOffset {
    std::uint32_t x = 0, y = 0;  // pixels
};

// Trims the turned page as the rule says; the crop offset, (0, 0) without a crop; none when
// the trimmed pixmap cannot be created.
std::optional<CropOffset> trim_page(Pixmap& page_pm, const SideDrawing& side, float page_scale) {
    if (!side.trim.trim) return CropOffset{};
    const std::uint32_t width = page_pm.width(), height = page_pm.height();
    std::optional<CropBox> box;
    if (!side.settings.smart_margins) {
        const std::uint32_t left = to_u32(static_cast<float>(width) * side.trim.fraction);
        const std::uint32_t top = to_u32(static_cast<float>(height) * side.trim.fraction);
        box = CropBox{left, top, width - left, height - top};
    } else {
        box = smart_crop(page_pm, page_scale);
    }
    if (!box || (box->left == 0 && box->top == 0 && box->right == width && box->bottom == height)) {
        return CropOffset{};
    }
    const std::uint32_t crop_w = box->right > box->left ? box->right - box->left : 0;
    const std::uint32_t crop_h = box->bottom > box->top ? box->bottom - box->top : 0;
    auto cropped = Pixmap::create(std::max(1u, crop_w), std::max(1u, crop_h));
    if (!cropped) return std::nullopt;
    for (std::uint32_t y = 0; y < crop_h; ++y) {
        for (std::uint32_t x = 0; x < crop_w; ++x) {
            cropped->set_pixel(x, y, page_pm.pixel(box->left + x, box->top + y));
        }
    }
    page_pm = std::move(*cropped);
    return CropOffset{box->left, box->top};
}

// The finished page pixmap drawn into its place on the side.
void place_on_side(Pixmap& side_pm, const Pixmap& page_pm, const CellFit& fit, float side_scale) {
    const float x = side_scale * fit.x, y = side_scale * fit.y;
    if (const auto at =
            whole_pixel_place(page_pm.width(), page_pm.height(), fit.pixel_scale, x, y)) {
        draw_pixmap(side_pm, page_pm, {1, BlendMode::SourceOver, FilterQuality::Nearest},
                    Transform::translation(at->x, at->y));
    } else {
        draw_pixmap(side_pm, page_pm, {1, BlendMode::SourceOver, FilterQuality::Bicubic},
                    Transform::scaling(fit.pixel_scale, fit.pixel_scale).then_translate(x, y));
    }
}

// The border around the placed page (not the cell), and the record of where it landed.
void finish_cell(SideImage& result, const SideDrawing& side, const CellPage& at, const CellFit& fit,
                 unsigned turns, CropOffset crop) {
    const LayoutSettings& settings = side.settings;
    const float scale = side.side_scale;
    if (settings.use_borders && settings.layout != LayoutMode::Booklet && !settings.bypass) {
        const float width = border_width(settings.border_style) * scale;
        stroke_rect(result.pixmap, scale * fit.x, scale * fit.y, scale * fit.w, scale * fit.h,
                    {0, 0, 0}, width, settings.border_style == BorderStyle::Dashed);
    }
    PlacedPage placed;
    placed.cell_rect = {at.cell.x, at.cell.y, at.cell.w, at.cell.h};
    placed.page_rect = {fit.x, fit.y, fit.w, fit.h};
    placed.page_id = *at.cell.page_id;
    placed.to_sheet = quarter_turn(turns, at.page.w, at.page.h)
                          .then_translate(-static_cast<float>(crop.x) / at.page_scale,
                                          -static_cast<float>(crop.y) / at.page_scale)
                          .then_scale(fit.fit, fit.fit)
                          .then_translate(fit.x, fit.y);
    result.placed.push_back(placed);
}

// A picture page with nothing on it that lands whole-pixel on the side is drawn there
// straight, without a page pixmap of its own: the same pixels. False when it is not such a
// page.
bool draw_plain_picture(SideImage& result, const SideDrawing& side, const CellPage& at) {
    const LayoutSettings& settings = side.settings;
    const bool plain =
        is_picture(at.page) && !at.letterhead && at.page.rotation % 4 == 0 && !side.trim.trim &&
        !side.ctx.content_cache &&
        (settings.bypass || (at.page.notes.empty() && !at.tag && !changes_colours(settings)));
    if (!plain) return false;
    const CellFit fit =
        fit_in_cell(at.cell, at.pixmap_w, at.pixmap_h, at.page_scale, side.side_scale);
    const auto place = whole_pixel_place(at.pixmap_w, at.pixmap_h, fit.pixel_scale,
                                         side.side_scale * fit.x, side.side_scale * fit.y);
    if (!place) return false;
    draw_picture_content_at(result.pixmap, at.page, at.page_scale, side.graphics, place->x,
                            place->y);
    finish_cell(result, side, at, fit, 0, {});
    return true;
}

// Draws one cell's page onto the side; a cell that cannot be drawn stays white. False only
// when the side cannot be drawn at all.
bool draw_cell(SideImage& result, const SideDrawing& side, const SideCell& cell) {
    if (!cell.page_id) return true;
    const Page* page = page_by_id(side.jobs, *cell.page_id);
    if (!page) return true;  // deleted since the imposition
    const CellPage at = cell_page(side, cell, *page);
    if (draw_plain_picture(result, side, at)) return true;

    auto page_pm = white_pixmap(at.pixmap_w, at.pixmap_h);
    if (!page_pm) return true;  // too large (a huge page at the floor): an empty cell
    draw_page_layers(*page_pm, at, side);
    const unsigned turns = page->rotation % 4u;
    if (!turn_page(*page_pm, turns)) return true;
    const std::optional<CropOffset> crop = trim_page(*page_pm, side, at.page_scale);
    if (!crop) return false;
    const CellFit fit =
        fit_in_cell(cell, page_pm->width(), page_pm->height(), at.page_scale, side.side_scale);
    place_on_side(result.pixmap, *page_pm, fit, side.side_scale);
    finish_cell(result, side, at, fit, turns, *crop);
    return true;
}

// The tag that belongs to the whole side, over everything, numbered by side.
void draw_side_tag(Pixmap& side_pm, const SheetSide& side, std::size_t side_index,
                   const SideDrawing& drawing) {
    const RenderContext& ctx = drawing.ctx;
    if (drawing.settings.bypass || !ctx.page_tag || !page_tag_on_side(*ctx.page_tag, side_index)) {
        return;
    }
    PlaceholderContext placeholders;
    placeholders.printer = drawing.settings.printer;
    placeholders.page_number = static_cast<std::uint32_t>(side_index + 1);
    placeholders.total_pages = static_cast<std::uint32_t>(ctx.side_count);
    placeholders.inside_is_left = true;
    draw_page_tag(side_pm, *ctx.page_tag, drawing.side_scale, side.width, side.height, ctx.fonts,
                  placeholders, drawing.text, ctx.sources);
}

}  // namespace

std::optional<SideImage> render_sheet(const JobList& jobs, const SheetSide& side,
                                      std::size_t side_index, float scale,
                                      const RenderContext& ctx) {
    auto side_pm = white_pixmap(to_u32(std::fmax(std::round(scale * side.width), 1.0f)),
                                to_u32(std::fmax(std::round(scale * side.height), 1.0f)));
    if (!side_pm) return std::nullopt;
    SideImage result{std::move(*side_pm), {}};
    const LayoutSettings& settings = ctx.settings;
    const SideDrawing drawing{
        .jobs = jobs,
        .ctx = ctx,
        .settings = settings,
        .text = ctx.text ? *ctx.text : glyph_text(),
        .side_scale = scale,
        .trim = trim_rule(settings),
        .graphics = settings.bypass || !settings.remove_graphics,
    };
    if (!jobs.jobs.empty()) {
        for (const SideCell& cell : side.cells) {
            if (!draw_cell(result, drawing, cell)) return std::nullopt;
        }
    }
    draw_side_tag(result.pixmap, side, side_index, drawing);
    return result;
}

}  // namespace qb
