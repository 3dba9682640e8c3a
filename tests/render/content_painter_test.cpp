#include "render/content_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <set>
#include <thread>

#include "model/layout_settings.h"
#include "model/sample.h"
#include "render/painter_support.h"
#include "render/text.h"

namespace qb {
namespace {

using test::fonts;
using test::RecordingSink;
using test::white_page;

constexpr Rgb kLeftColor{220, 30, 30};
constexpr Rgb kRightColor{30, 30, 220};

// A picture whose left half is red and right half blue, so that a mirrored drawing shows.
PageImageRef halves(std::uint32_t w, std::uint32_t h, std::uint8_t alpha = 255) {
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const Rgb c = x < w / 2 ? kLeftColor : kRightColor;
            std::uint8_t* p = &px[(std::size_t{y} * w + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = alpha;
        }
    }
    return make_page_image(w, h, std::move(px));
}

Page page_of(float w, float h, PageContent content) {
    Page p;
    p.id = 1;
    p.w = w;
    p.h = h;
    p.content = std::move(content);
    return p;
}

Pixmap page_pixmap(const Page& page, float s) {
    return white_page(static_cast<std::uint32_t>(std::ceil(s * page.w)),
                      static_cast<std::uint32_t>(std::ceil(s * page.h)));
}

const SizePt kA4 = paper_size(PaperSize::A4);
const SizePt kLetter = paper_size(PaperSize::Letter);

// ---------------------------------------------------------------------------------------
// Pictures

struct PictureCase {
    const char* name;
    std::uint32_t iw, ih;
    float w, h;
    bool graphics;
    bool drawn;
    // Expected box in points when drawn.
    float left, top, right, bottom;
};

TEST(ContentPainter, PicturesAreFittedCentredAndKeptOrLeftOut) {
    const float a4w = kA4.w, a4h = kA4.h;
    const float sq = a4w - 36;  // 559.28: the square fits the width less the margin
    const PictureCase cases[] = {
        // Proportions of the page (a rasterised PDF page): no margin, kept without graphics.
        {"A4-shaped on A4", 1000, 1414, a4w, a4h, true, true, 0, 0, a4w, a4h},
        {"A4-shaped on A4, graphics off", 1000, 1414, a4w, a4h, false, true, 0, 0, a4w, a4h},
        // A photo of another shape: 18 points each side, centred vertically.
        {"square on A4", 800, 800, a4w, a4h, true, true, 18, (a4h - sq) / 2, 18 + sq,
         (a4h + sq) / 2},
        {"square on A4, graphics off", 800, 800, a4w, a4h, false, false, 0, 0, 0, 0},
        {"wide on Letter", 1000, 500, kLetter.w, kLetter.h, true, true, 18,
         (kLetter.h - (kLetter.w - 36) / 2) / 2, kLetter.w - 18,
         (kLetter.h + (kLetter.w - 36) / 2) / 2},
        // Pages no larger than the margin get no margin rather than a mirrored picture.
        {"square on a page smaller than the margin", 400, 400, 30, 20, true, true, 5, 0, 25, 20},
        {"tall on a page as wide as the margin", 100, 400, 36, 300, true, true, 0, 78, 36, 222},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (float s : {1.0f, 2.0f}) {
            SCOPED_TRACE(s);
            const Page page =
                page_of(c.w, c.h, PageContent::Image{"x.png", {}, halves(c.iw, c.ih)});
            Pixmap pm = page_pixmap(page, s);
            draw_page_content(pm, page, s, fonts(), c.graphics);
            const auto box = test::ink_box(pm, 8);
            if (!c.drawn) {
                EXPECT_FALSE(box);
                continue;
            }
            ASSERT_TRUE(box);
            EXPECT_NEAR(box->left, c.left * s, 1.5);
            EXPECT_NEAR(box->top, c.top * s, 1.5);
            EXPECT_NEAR(box->right, c.right * s, 1.5);
            EXPECT_NEAR(box->bottom, c.bottom * s, 1.5);
            // The right way round: red on the left, blue on the right.
            const std::uint32_t my = (box->top + box->bottom) / 2;
            const Rgba8 l = pm.pixel(box->left + box->width() / 4, my);
            const Rgba8 r = pm.pixel(box->left + box->width() * 3 / 4, my);
            EXPECT_LE(test::channel_distance(l, Rgba8::opaque(kLeftColor)), 2);
            EXPECT_LE(test::channel_distance(r, Rgba8::opaque(kRightColor)), 2);
        }
    }
}

TEST(ContentPainter, PicturesThatCannotBeDrawnLeaveThePageWhite) {
    // No picture, an empty picture, a picture short of its pixels, and a page without size.
    std::vector<Page> pages = {
        page_of(100, 100, PageContent::Image{"a.png", {}, nullptr}),
        page_of(100, 100, PageContent::Image{"b.png", {}, make_page_image(0, 0, {})}),
        page_of(100, 100, PageContent::Image{"c.png", {}, make_page_image(10, 10, {1, 2, 3})}),
        page_of(100, 0, PageContent::Image{"d.png", {}, halves(50, 50)}),
    };
    for (const Page& page : pages) {
        Pixmap pm = white_page(100, 100);
        draw_page_content(pm, page, 1, fonts(), true);
        EXPECT_FALSE(test::ink_box(pm));
    }
}

TEST(ContentPainter, ImageToPixmapShrinksTheLongerSideAndPremultiplies) {
    struct Case {
        std::uint32_t iw, ih, max_side, ow, oh;
    };
    const Case cases[] = {
        // 5000 × 0.48 is 2399.99… in double precision but 2400 in single precision.
        {5000, 2500, 2400, 2400, 1200}, {1200, 800, 2400, 1200, 800},
        {2400, 2400, 2400, 2400, 2400}, {1000, 1414, 2400, 1000, 1414},
        {4800, 3, 2400, 2400, 1},  // never thinner than one pixel
        {3, 9600, 2400, 1, 2400},       {300, 200, 100, 100, 66},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iw << " x " << c.ih);
        const auto pic = halves(c.iw, c.ih);
        const auto pm = image_to_pixmap(*pic, c.max_side);
        ASSERT_TRUE(pm);
        EXPECT_EQ(pm->width(), c.ow);
        EXPECT_EQ(pm->height(), c.oh);
    }
    // Premultiplied by floor(c × A / 255); a shrunk flat picture keeps its colour.
    std::vector<std::uint8_t> px;
    for (int i = 0; i < 40 * 30; ++i) px.insert(px.end(), {200, 100, 50, 128});
    const auto flat = make_page_image(40, 30, px);
    for (std::uint32_t max_side : {40u, 10u}) {
        const auto pm = image_to_pixmap(*flat, max_side);
        ASSERT_TRUE(pm);
        for (std::uint32_t y = 0; y < pm->height(); ++y) {
            for (std::uint32_t x = 0; x < pm->width(); ++x) {
                ASSERT_EQ(pm->pixel(x, y), (Rgba8{100, 50, 25, 128})) << max_side;
            }
        }
    }
    // A transparent pixel's colour does not bleed into its neighbours when shrinking.
    std::vector<std::uint8_t> mixed;
    for (int i = 0; i < 4; ++i) mixed.insert(mixed.end(), {0, 0, 255, 0});
    for (int i = 0; i < 4; ++i) mixed.insert(mixed.end(), {255, 0, 0, 255});
    const auto pm = image_to_pixmap(*make_page_image(4, 2, mixed), 2);
    ASSERT_TRUE(pm);
    for (std::uint32_t x = 0; x < pm->width(); ++x) EXPECT_EQ(pm->pixel(x, 0).b, 0);
    // Nothing for an empty picture or a size beyond what a pixmap can be.
    EXPECT_FALSE(image_to_pixmap(*make_page_image(0, 5, {}), 2400));
    EXPECT_FALSE(
        image_to_pixmap(*make_page_image(40000, 1, std::vector<std::uint8_t>(160000)), 20000 * 2));
}

TEST(ContentPainter, CacheSharesOnePixmapPerPictureAndDropsThoseOfFreedPictures) {
    ContentPixmapCache cache;
    auto a = halves(60, 40);
    auto b = halves(60, 40);
    const auto pa = cache.get(a);
    ASSERT_TRUE(pa);
    EXPECT_EQ(cache.get(a), pa);
    const auto pb = cache.get(b);
    EXPECT_NE(pb, pa);
    EXPECT_EQ(cache.size(), 2u);

    // Freeing a picture drops its entry; the pixmap lives on while someone draws with it.
    const Rgba8 before = pa->pixel(0, 0);
    a.reset();
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(pa->pixel(0, 0), before);

    // A new picture, even at a freed picture's address, never gets another's pixmap.
    for (int i = 0; i < 50; ++i) {
        std::vector<std::uint8_t> green(std::size_t{60} * 40 * 4);
        for (std::size_t k = 0; k < green.size(); k += 4) {
            green[k + 1] = 200;
            green[k + 3] = 255;
        }
        auto pic = make_page_image(60, 40, std::move(green));
        const auto pm = cache.get(pic);
        ASSERT_TRUE(pm);
        EXPECT_EQ(pm->pixel(0, 0), (Rgba8{0, 200, 0, 255}));
    }
    EXPECT_EQ(cache.size(), 1u);

    // A picture that cannot become a pixmap stores nothing.
    auto empty = make_page_image(0, 0, {});
    EXPECT_FALSE(cache.get(empty));
    EXPECT_FALSE(cache.get(nullptr));
    EXPECT_EQ(cache.size(), 1u);
}

TEST(ContentPainter, CacheReadsPicturesInPlaceAndShrinksOnlyLargerOnes) {
    ContentPixmapCache cache;
    // Within the cache's side limit the pixmap is the picture's own pixels, no copy.
    auto small = halves(ContentPixmapCache::kMaxSide, 30, 128);
    const auto ps = cache.get(small);
    ASSERT_TRUE(ps);
    EXPECT_EQ(ps->data(), small->pixels.data());
    EXPECT_EQ(ps->pixel(0, 0), (Rgba8{110, 15, 15, 128}));
    // A drawing that still holds the pixmap keeps the bytes once picture and entry are gone.
    small.reset();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(ps->pixel(ContentPixmapCache::kMaxSide - 1, 29), (Rgba8{15, 15, 110, 128}));
    Pixmap onto = *Pixmap::create(40, 40);
    EXPECT_TRUE(draw_pixmap(onto, *ps, {}, Transform::translation(-2390, 0)));
    EXPECT_EQ(onto.pixel(5, 5), (Rgba8{15, 15, 110, 128}));

    // A larger one is shrunk once into a pixmap of its own, colours kept.
    const auto large = halves(ContentPixmapCache::kMaxSide * 2, 20);
    const auto pl = cache.get(large);
    ASSERT_TRUE(pl);
    EXPECT_NE(pl->data(), large->pixels.data());
    EXPECT_EQ(pl->width(), ContentPixmapCache::kMaxSide);
    EXPECT_EQ(pl->height(), 10u);
    EXPECT_EQ(pl->pixel(0, 0), Rgba8::opaque(kLeftColor));
    EXPECT_EQ(pl->pixel(pl->width() - 1, 9), Rgba8::opaque(kRightColor));
}

TEST(ContentPainter, CacheServesManyThreadsWithOnePixmapPerPicture) {
    ContentPixmapCache cache;
    std::vector<PageImageRef> pictures;
    for (int i = 0; i < 6; ++i) pictures.push_back(halves(300 + i, 200));
    std::vector<std::vector<const Pixmap*>> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (const auto& pic : pictures) seen[t].push_back(cache.get(pic).get());
                // Pictures of this thread's own come and go meanwhile.
                auto own = halves(20, 20);
                EXPECT_TRUE(cache.get(own));
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) {
        ASSERT_EQ(seen[t].size(), seen[0].size());
        EXPECT_EQ(seen[t], seen[0]);
    }
    EXPECT_EQ(std::set<const Pixmap*>(seen[0].begin(), seen[0].end()).size(), pictures.size());
    EXPECT_EQ(cache.size(), pictures.size());
}

// ---------------------------------------------------------------------------------------
// Text files and blank pages

TEST(ContentPainter, TextLinesStepByOnePointTwoSizesFromTheFirstBaseline) {
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i) lines.push_back("Line " + std::to_string(i + 1));
    for (bool mono : {false, true}) {
        for (float s : {1.0f, 2.5f}) {
            const Page page = page_of(kA4.w, kA4.h, PageContent::Text{lines, mono});
            Pixmap pm = page_pixmap(page, s);
            RecordingSink sink;
            draw_page_content(pm, page, s, fonts(), true, sink);
            ASSERT_EQ(sink.calls.size(), 60u);
            const Font* font = mono ? fonts().mono.get() : fonts().regular.get();
            for (std::size_t i = 0; i < 60; ++i) {
                const auto& c = sink.calls[i];
                EXPECT_EQ(c.text, lines[i]);
                EXPECT_EQ(c.font, font);
                EXPECT_FLOAT_EQ(c.size, 9.5f * s);
                EXPECT_FLOAT_EQ(c.x, 54 * s);
                EXPECT_NEAR(c.y, (63.5 + 11.4 * i) * s, 1e-3 * s);
                EXPECT_EQ(c.color, (Rgb{20, 20, 20}));
            }
            EXPECT_NEAR(sink.calls.back().y, 736.1 * s, 1e-3 * s);
            // Real glyphs: the ink starts at the pen and ends near the last baseline.
            const auto box = test::ink_box(pm);
            ASSERT_TRUE(box);
            EXPECT_NEAR(box->left, 54 * s, 2 * s);
            EXPECT_NEAR(box->bottom, 736.1 * s, 2 * s);
        }
    }
}

TEST(ContentPainter, TextLinesBelowThePageChangeNothingAndBlankPagesStayWhite) {
    std::vector<std::string> lines(5000, "Overflowing line");
    const Page text = page_of(200, 100, PageContent::Text{lines, false});
    Pixmap pm = page_pixmap(text, 1);
    RecordingSink sink;
    draw_page_content(pm, text, 1, fonts(), true, sink);
    // Only the lines that can reach the pixmap are drawn; the rest lie below it.
    ASSERT_FALSE(sink.calls.empty());
    EXPECT_LT(sink.calls.size(), 10u);
    EXPECT_GE(sink.calls.back().y - 2 * 9.5f, 100 - 11.4f);

    const Page blank = page_of(200, 100, PageContent::Blank{});
    Pixmap bp = page_pixmap(blank, 1);
    draw_page_content(bp, blank, 1, fonts(), true, sink);
    EXPECT_FALSE(test::ink_box(bp));
}

// ---------------------------------------------------------------------------------------
// Letterheads

TEST(ContentPainter, LetterheadBandNameAddressAndRules) {
    const Rgb blue{30, 70, 140};
    for (const char* name : {"Your Company", ""}) {
        SCOPED_TRACE(name);
        const float s = 2;
        const Page page = page_of(kLetter.w, kLetter.h, PageContent::Letterhead{name, blue});
        Pixmap pm = page_pixmap(page, s);
        RecordingSink sink;
        draw_page_content(pm, page, s, fonts(), true, sink);
        ASSERT_EQ(sink.calls.size(), 2u);
        const auto& n = sink.calls[0];
        EXPECT_EQ(n.text, name);
        EXPECT_EQ(n.font, fonts().bold.get());
        EXPECT_FLOAT_EQ(n.size, 20 * s);
        EXPECT_FLOAT_EQ(n.x, 54 * s);
        EXPECT_FLOAT_EQ(n.y, 44 * s);
        EXPECT_EQ(n.color, blue);
        const auto& a = sink.calls[1];
        EXPECT_EQ(a.text, "123 Main Street  \xC2\xB7  Springfield  \xC2\xB7  555-0100");
        EXPECT_EQ(a.font, fonts().regular.get());
        EXPECT_FLOAT_EQ(a.y, 44 * s);
        EXPECT_NEAR(a.x + text_width(*a.font, a.size, a.text), (kLetter.w - 54) * s, 1e-3);
        EXPECT_EQ(a.color, (Rgb{110, 110, 110}));

        // Band 10 points high across the page, rule at 52 (alpha 200), footer rule at h − 30.
        EXPECT_EQ(pm.pixel(3, 5), Rgba8::opaque(blue));
        EXPECT_EQ(pm.pixel(pm.width() - 2, 19), Rgba8::opaque(blue));
        EXPECT_EQ(pm.pixel(600, 20), test::kWhite);
        const Rgba8 rule = pm.pixel(600, 105);
        EXPECT_NEAR(rule.r, 255 - (255 - 30) * 200 / 255.0, 1.5);
        EXPECT_EQ(pm.pixel(54 * 2 - 2, 105), test::kWhite);
        EXPECT_EQ(pm.pixel((612 - 54) * 2 + 1, 105), test::kWhite);
        EXPECT_EQ(pm.pixel(600, (792 - 30) * 2), Rgba8::opaque(Rgb{180, 180, 180}));
        EXPECT_EQ(pm.pixel(600, (792 - 30) * 2 + 2), test::kWhite);
        // The address's ink reaches the right margin.
        std::uint32_t rightmost = 0;
        for (std::uint32_t y = 60; y < 95; ++y) {
            for (std::uint32_t x = 700; x < pm.width(); ++x) {
                if (test::is_ink(pm.pixel(x, y), 20)) rightmost = std::max(rightmost, x);
            }
        }
        EXPECT_NEAR(rightmost, (612 - 54) * 2, 3);
    }
}

// ---------------------------------------------------------------------------------------
// Sample documents

Page sample_page(std::uint64_t p, float w = kLetter.w, float h = kLetter.h,
                 std::uint32_t seed = 11) {
    return page_of(w, h, PageContent::Sample{"Quarterly Report", p, seed});
}

std::vector<test::TextCall> sample_calls(const Page& page, float s, bool graphics,
                                         Pixmap* out = nullptr) {
    Pixmap pm = page_pixmap(page, s);
    RecordingSink sink;
    draw_page_content(pm, page, s, fonts(), graphics, sink);
    if (out) *out = std::move(pm);
    return sink.calls;
}

bool is_heading(const test::TextCall& c) {
    return c.font == fonts().bold.get() && c.size > 12 && c.size < 14;
}

struct Heading {
    int number = 0;
    std::string first;  // lower-cased again
    std::string second;
};

// "N. Word word": a number, a full stop, a capitalised word and a word in lower case.
std::optional<Heading> split_heading(const std::string& text) {
    const std::size_t dot = text.find(". ");
    const std::size_t space = text.find(' ', dot + 2);
    if (dot == 0 || dot == std::string::npos || space == std::string::npos) return std::nullopt;
    Heading h;
    for (std::size_t i = 0; i < dot; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        h.number = h.number * 10 + (text[i] - '0');
    }
    h.first = text.substr(dot + 2, space - dot - 2);
    h.second = text.substr(space + 1);
    if (h.first.empty() || h.first[0] < 'A' || h.first[0] > 'Z') return std::nullopt;
    h.first[0] = static_cast<char>(h.first[0] - 'A' + 'a');
    for (char ch : h.first + h.second) {
        if (ch < 'a' || ch > 'z') return std::nullopt;
    }
    return h;
}

TEST(ContentPainter, SampleFirstPageTitleRuleHeadingsAndFooter) {
    Pixmap pm = white_page(1, 1);
    const auto calls = sample_calls(sample_page(1), 1, true, &pm);
    ASSERT_GE(calls.size(), 4u);
    const auto& title = calls.front();
    EXPECT_EQ(title.text, "Quarterly Report");
    EXPECT_EQ(title.font, fonts().bold.get());
    EXPECT_FLOAT_EQ(title.size, 24);
    EXPECT_FLOAT_EQ(title.x, 72);
    EXPECT_FLOAT_EQ(title.y, 94);
    EXPECT_EQ(title.color, (Rgb{25, 40, 90}));
    // The orange rule: 468 points from x = 72, 2 points high at y = 106.
    const Rgba8 orange = Rgba8::opaque({240, 140, 40});
    EXPECT_EQ(pm.pixel(72, 107), orange);
    EXPECT_EQ(pm.pixel(539, 106), orange);
    EXPECT_EQ(pm.pixel(71, 107), test::kWhite);
    EXPECT_EQ(pm.pixel(540, 107), test::kWhite);
    EXPECT_EQ(pm.pixel(300, 108), test::kWhite);

    // Headings: "1. Word word", then 2, 3 …; the first one 12 points below the body's top.
    std::vector<int> numbers;
    for (const auto& c : calls) {
        if (!is_heading(c)) continue;
        const auto heading = split_heading(c.text);
        ASSERT_TRUE(heading) << c.text;
        numbers.push_back(heading->number);
        EXPECT_NE(std::find(kSampleWords.begin(), kSampleWords.end(), heading->first),
                  kSampleWords.end());
        EXPECT_NE(std::find(kSampleWords.begin(), kSampleWords.end(), heading->second),
                  kSampleWords.end());
        EXPECT_FLOAT_EQ(c.x, 72);
    }
    ASSERT_GE(numbers.size(), 2u);
    for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], int(i) + 1);
    EXPECT_FLOAT_EQ(calls[1].y, 128 + 12);

    // Body lines: regular 10.5, within the column; each paragraph ends with a full stop.
    int stops = 0;
    for (const auto& c : calls) {
        if (c.font != fonts().regular.get() || c.size != 10.5f) continue;
        EXPECT_LE(text_width(*c.font, 10.5f, c.text), 612 - 144 + 1e-3) << c.text;
        EXPECT_LT(c.y, 792 - 102 + 10 + 14);
        stops += !c.text.empty() && c.text.back() == '.';
    }
    EXPECT_GE(stops, 2);

    // Footer: "- 1 -" centred, 40 points above the bottom.
    const auto& footer = calls.back();
    EXPECT_EQ(footer.text, "- 1 -");
    EXPECT_FLOAT_EQ(footer.size, 9);
    EXPECT_NEAR(footer.x + text_width(*footer.font, 9, footer.text) / 2, 306, 1e-3);
    EXPECT_FLOAT_EQ(footer.y, 792 - 40);
}

TEST(ContentPainter, SampleLaterPagesSmallTitleAndHeadingsNumberedOnFromThePage) {
    for (std::uint64_t p : {2u, 3u}) {
        const auto calls = sample_calls(sample_page(p), 1, true);
        const auto& title = calls.front();
        EXPECT_EQ(title.font, fonts().regular.get());
        EXPECT_FLOAT_EQ(title.size, 8);
        EXPECT_FLOAT_EQ(title.x, 72);
        EXPECT_FLOAT_EQ(title.y, 42);
        EXPECT_EQ(title.color, (Rgb{120, 120, 120}));
        ASSERT_TRUE(is_heading(calls[1]));
        EXPECT_FLOAT_EQ(calls[1].y, 72 + 12);
        const std::string first = std::to_string(2 * p - 1) + ". ";
        EXPECT_EQ(calls[1].text.substr(0, first.size()), first);
        EXPECT_EQ(calls.back().text, "- " + std::to_string(p) + " -");
    }
    // Another seed or another page writes other words; the same page writes the same.
    EXPECT_NE(sample_calls(sample_page(1, kA4.w, kA4.h, 11), 1, true)[1].text.substr(3),
              sample_calls(sample_page(1, kA4.w, kA4.h, 29), 1, true)[1].text.substr(3));
    EXPECT_EQ(sample_calls(sample_page(4), 1, true)[3].text,
              sample_calls(sample_page(4), 1, true)[3].text);
}

TEST(ContentPainter, SampleBreaksLinesAfterTheSameWordsAtEveryScale) {
    for (std::uint64_t p : {1u, 2u}) {
        const auto one = sample_calls(sample_page(p), 1, true);
        const auto four = sample_calls(sample_page(p), 4, true);
        ASSERT_EQ(one.size(), four.size());
        for (std::size_t i = 0; i < one.size(); ++i) {
            EXPECT_EQ(one[i].text, four[i].text);
            EXPECT_NEAR(four[i].x, one[i].x * 4, 1e-2);
            EXPECT_NEAR(four[i].y, one[i].y * 4, 1e-2);
            EXPECT_FLOAT_EQ(four[i].size, one[i].size * 4);
        }
    }
}

int count_color(const Pixmap& pm, Rgba8 color) {
    int n = 0;
    for (std::uint32_t y = 0; y < pm.height(); ++y) {
        for (std::uint32_t x = 0; x < pm.width(); ++x) n += pm.pixel(x, y) == color;
    }
    return n;
}

TEST(ContentPainter, SampleChartOnlyWithGraphicsAndTheBlocksAfterItMoveUp) {
    Pixmap on = white_page(1, 1), off = white_page(1, 1);
    const auto with = sample_calls(sample_page(1), 1, true, &on);
    const auto without = sample_calls(sample_page(1), 1, false, &off);
    const Rgba8 panel = Rgba8::opaque({244, 246, 250});
    EXPECT_GT(count_color(on, panel), 468 * 50);
    EXPECT_EQ(count_color(off, panel), 0);
    EXPECT_EQ(count_color(off, Rgba8::opaque({60, 110, 190})), 0);
    // The bars: one of each colour at least, standing on the panel's floor.
    EXPECT_GT(count_color(on, Rgba8::opaque({60, 110, 190})), 100);
    EXPECT_GT(count_color(on, Rgba8::opaque({90, 170, 90})), 100);

    // Up to the chart both agree; after it the bar heights were not drawn from the
    // generator, so the words differ, and the text starts 165 points higher.
    std::size_t same = 0;
    while (same < std::min(with.size(), without.size()) && with[same].text == without[same].text &&
           with[same].y == without[same].y) {
        ++same;
    }
    ASSERT_LT(same, std::min(with.size(), without.size()));
    EXPECT_NEAR(with[same].y - without[same].y, 165, 1e-3);
    EXPECT_NE(with[same].text, without[same].text);
}

TEST(ContentPainter, SamplePagesTooShortForABodyGetHeaderAndFooterOnly) {
    struct Case {
        std::uint64_t page;
        float h;
        bool body;
    };
    // The body needs its top above h − 102: y = 128 on the first page, 72 on later ones.
    const Case cases[] = {{1, 230, false},   {1, 230.5f, true}, {2, 174, false},
                          {2, 174.5f, true}, {1, 100, false},   {3, 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " h " << c.h);
        const auto calls = sample_calls(sample_page(c.page, 400, c.h), 1, true);
        EXPECT_EQ(calls.size() > 2, c.body);
        EXPECT_EQ(calls.back().text, "- " + std::to_string(c.page) + " -");
        EXPECT_FLOAT_EQ(calls.back().y, c.h - 40);
    }
    // The chart needs its block to start above h − 272.
    Pixmap pm = white_page(1, 1);
    sample_calls(sample_page(2, 612, 330), 1, true, &pm);
    EXPECT_EQ(count_color(pm, Rgba8::opaque({244, 246, 250})), 0);
}

TEST(ContentPainter, SampleEndsWhenTheFontMeasuresNothing) {
    // With no font file at all the fonts measure every text as 0 wide; lines must still end.
    const Page page = sample_page(1);
    Pixmap pm = page_pixmap(page, 1);
    RecordingSink sink;
    draw_page_content(pm, page, 1, RenderFonts{}, true, sink);
    ASSERT_GT(sink.calls.size(), 3u);
    for (const auto& c : sink.calls) EXPECT_LT(c.text.size(), 40u) << c.text;
}

TEST(ContentPainter, StartSamplesDrawDifferentText) {
    JobList list;
    add_start_samples(list);
    ASSERT_EQ(list.jobs.size(), 2u);
    const auto report = sample_calls(list.jobs[0].pages[0], 1, true);
    const auto notes = sample_calls(list.jobs[1].pages[0], 1, true);
    EXPECT_EQ(report[0].text, "Quarterly Report");
    EXPECT_EQ(notes[0].text, "Meeting Notes");
    EXPECT_NE(report[1].text, notes[1].text);
}

// ---------------------------------------------------------------------------------------
// Shared helpers

TEST(ContentPainter, FillRectAlphaFloorsSizesAndSkipsWhatTheRasteriserRefuses) {
    Pixmap pm = white_page(40, 40);
    fill_rect_alpha(pm, 10, 10, 10, 10, {0, 0, 0}, 255);
    EXPECT_EQ(pm.pixel(15, 15), (Rgba8{0, 0, 0, 255}));
    fill_rect_alpha(pm, 25, 10, 10, 10, {0, 0, 0}, 51);  // 20 %
    EXPECT_EQ(pm.pixel(30, 15).r, 204);
    // Zero and negative sizes become 0.01 pixels: practically invisible.
    Pixmap tiny = white_page(40, 40);
    fill_rect_alpha(tiny, 5, 5, 0, -3, {0, 0, 0}, 255);
    EXPECT_FALSE(test::ink_box(tiny, 2));
    // Non-finite values are refused without harm.
    fill_rect_alpha(tiny, NAN, 5, 10, 10, {0, 0, 0}, 255);
    fill_rect_alpha(tiny, 5, 5, INFINITY, 10, {0, 0, 0}, 255);
    EXPECT_FALSE(test::ink_box(tiny));
    // Through a transform: scaled by 2 and moved.
    Pixmap moved = white_page(40, 40);
    fill_rect_alpha(moved, 0, 0, 5, 5, {0, 0, 0}, 255,
                    Transform::scaling(2, 2).then_translate(20, 20));
    const auto box = test::ink_box(moved);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->left, 20u);
    EXPECT_EQ(box->right, 30u);
}

TEST(ContentPainter, StrokeRectSolidAndDashedFromTheCorner) {
    const float width = 2;
    Pixmap solid = white_page(120, 80), dashed = white_page(120, 80);
    stroke_rect(solid, 10, 10, 100, 50, {0, 0, 0}, width, false);
    stroke_rect(dashed, 10, 10, 100, 50, {0, 0, 0}, width, true);
    // The line is centred on the edge: rows 9 and 10 for the top edge.
    for (std::uint32_t x = 12; x < 108; ++x) EXPECT_EQ(solid.pixel(x, 10).r, 0) << x;
    EXPECT_EQ(solid.pixel(50, 35), test::kWhite);
    // Dashes of 8, gaps of 6, starting at the corner (10, 10).
    for (std::uint32_t x = 10; x < 18; ++x) EXPECT_EQ(dashed.pixel(x, 10).r, 0) << x;
    for (std::uint32_t x = 18; x < 24; ++x) EXPECT_EQ(dashed.pixel(x, 10).r, 255) << x;
    for (std::uint32_t x = 24; x < 32; ++x) EXPECT_EQ(dashed.pixel(x, 10).r, 0) << x;
    // A refused rectangle or width draws nothing.
    Pixmap none = white_page(40, 40);
    stroke_rect(none, NAN, 0, 10, 10, {0, 0, 0}, 1, false);
    stroke_rect(none, 5, 5, 10, 10, {0, 0, 0}, 0, true);
    EXPECT_FALSE(test::ink_box(none));
}

}  // namespace
}  // namespace qb
