// The side textures: drawn once per side, width and generation, freed when replaced or
// evicted, and never larger than the painter can take.
#include "app/texture_cache.h"
#include "app/preview/side_texture.h"

#include <gtest/gtest.h>

#include <set>

namespace qb {
namespace {

// Counts uploads and the textures alive.
struct Counts {
    int uploads = 0;
    int alive = 0;
    std::uint32_t last_width = 0;
    std::uint32_t last_height = 0;
    std::string last_name;
};

class FakeTexture final : public GuiTexture {
  public:
    FakeTexture(Counts& c, std::uint64_t id) : counts_(c), id_(id) { ++counts_.alive; }
    ~FakeTexture() override { --counts_.alive; }
    std::uint64_t id() const override { return id_; }

  private:
    Counts& counts_;
    std::uint64_t id_;
};

class FakeUploader final : public TextureUploader {
  public:
    explicit FakeUploader(Counts& c, std::uint32_t max = 16384) : counts_(c), max_(max) {}
    std::unique_ptr<GuiTexture> upload(const std::string& name, std::uint32_t w, std::uint32_t h,
                                       const std::uint8_t*, std::uint32_t) override {
        ++counts_.uploads;
        counts_.last_width = w;
        counts_.last_height = h;
        counts_.last_name = name;
        return std::make_unique<FakeTexture>(counts_, ++next_id_);
    }
    std::uint32_t max_size() const override { return max_; }

  private:
    Counts& counts_;
    std::uint32_t max_;
    std::uint64_t next_id_ = 100;
};

std::unique_ptr<GuiTexture> fake(Counts& c, std::uint64_t id) {
    return std::make_unique<FakeTexture>(c, id);
}

TEST(TextureCache, ReplacingAKeyFreesItsTexture) {
    Counts c;
    TextureCache cache;
    cache.begin_frame();
    cache.store({0, 100}, 1, fake(c, 1), {});
    EXPECT_EQ(cache.find({0, 100}, 1)->id, 1u);
    EXPECT_FALSE(cache.find({0, 100}, 2));  // stale for generation 2
    cache.store({0, 100}, 2, fake(c, 2), {});
    EXPECT_EQ(c.alive, 1);
    EXPECT_EQ(cache.find({0, 100}, 2)->id, 2u);
}

TEST(TextureCache, StaleEntriesGoFirstAboveSixtyFour) {
    Counts c;
    TextureCache cache;
    cache.begin_frame();
    cache.store({999, 1}, 1, fake(c, 999), {});  // stale once generation 2 comes
    for (std::uint32_t i = 0; i < 63; ++i) cache.store({i, 10}, 2, fake(c, i), {});
    EXPECT_EQ(cache.size(), 64u);
    cache.store({63, 10}, 2, fake(c, 63), {});
    EXPECT_EQ(cache.size(), 64u);
    EXPECT_FALSE(cache.contains({999, 1}));
    EXPECT_EQ(c.alive, 64);
}

TEST(TextureCache, CurrentEntriesOfThisFrameAreKept) {
    // 65 textures drawn in one frame (many thumbnails): nothing can go.
    Counts c;
    TextureCache cache;
    cache.begin_frame();
    for (std::uint32_t i = 0; i < 65; ++i) cache.store({i, 10}, 2, fake(c, i), {});
    EXPECT_EQ(cache.size(), 65u);
    EXPECT_EQ(c.alive, 65);
}

TEST(TextureCache, OldWidthsOfTheCurrentGenerationAreEvictedLeastRecentFirst) {
    // A window being resized: one new width per frame, all in one generation.
    Counts c;
    TextureCache cache;
    for (std::uint32_t w = 0; w < 200; ++w) {
        cache.begin_frame();
        // Side 1 at width 500 is drawn in every frame; the resized side gets a new width.
        if (!cache.find({1, 500}, 7)) cache.store({1, 500}, 7, fake(c, 1), {});
        cache.store({0, 1000 + w}, 7, fake(c, 2 + w), {});
        EXPECT_LE(cache.size(), TextureCache::kSoftLimit);
    }
    EXPECT_EQ(c.alive, static_cast<int>(cache.size()));
    EXPECT_TRUE(cache.contains({1, 500}));
    EXPECT_TRUE(cache.contains({0, 1199}));
    EXPECT_FALSE(cache.contains({0, 1000}));  // the oldest widths went first
    EXPECT_TRUE(cache.contains({0, 1199 - 62}));
    EXPECT_FALSE(cache.contains({0, 1199 - 63}));
}

// A state with `n` Letter pages, one a side.
App letter_state(int n) {
    App app;
    app.settings.layout = LayoutMode::OneUp;
    app.settings.paper = PaperSize::Letter;
    Job job{"job", {}};
    for (int i = 0; i < n; ++i) {
        Page p;
        p.id = app.job_list.issue_page_id();
        p.w = 612;
        p.h = 792;
        job.pages.push_back(p);
    }
    app.job_list.jobs.push_back(job);
    app.generation = 2;
    layout_rebuild(app);
    return app;
}

// Counts the sides it draws and remembers the last scale.
struct CountingRasteriser {
    int* calls;
    float* last_scale;
    bool fail = false;
    std::optional<SideImage> operator()(const App& app, std::size_t side, float scale) const {
        ++*calls;
        *last_scale = scale;
        if (fail) return std::nullopt;
        const SheetSide& s = app.sides[side];
        auto pixmap = Pixmap::create(std::max<std::uint32_t>(round_u32(scale * s.width), 1),
                                     std::max<std::uint32_t>(round_u32(scale * s.height), 1));
        if (!pixmap) return std::nullopt;
        PlacedView pp;
        pp.page_id = s.cells.empty() || !s.cells[0].page_id ? 0 : *s.cells[0].page_id;
        return SideImage{std::move(*pixmap), {pp}};
    }
    static std::uint32_t round_u32(float v) { return static_cast<std::uint32_t>(v + 0.5f); }
};

TEST(SideTexture, OneRenderForTwoRequestsAndAgainAfterAnEdit) {
    App app = letter_state(3);
    Counts c;
    app.textures.uploader = std::make_shared<FakeUploader>(c);
    int calls = 0;
    float scale = 0;
    const CountingRasteriser r{&calls, &scale};
    app.textures.begin_frame();
    const auto first = side_texture(app, 1, 306, r);
    const auto second = side_texture(app, 1, 306, r);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(first->id, second->id);
    ASSERT_EQ(second->placed.size(), 1u);
    EXPECT_EQ(second->placed[0].page_id, 2u);
    EXPECT_FLOAT_EQ(scale, 0.5f);
    EXPECT_EQ(c.last_name, "sheet-1-306");
    EXPECT_EQ(c.last_width, 306u);
    EXPECT_EQ(c.last_height, 396u);

    app.generation += 1;
    const auto third = side_texture(app, 1, 306, r);
    ASSERT_TRUE(third);
    EXPECT_EQ(calls, 2);
    EXPECT_NE(third->id, first->id);
    EXPECT_EQ(c.alive, 1);  // the old texture is freed
}

TEST(SideTexture, NothingForMissingSidesOrFailedDrawings) {
    App app = letter_state(2);
    Counts c;
    app.textures.uploader = std::make_shared<FakeUploader>(c);
    int calls = 0;
    float scale = 0;
    EXPECT_FALSE(side_texture(app, 2, 100, CountingRasteriser{&calls, &scale}));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(app.textures.size(), 0u);

    // A width of 0 still draws (the rasteriser makes at least one pixel).
    EXPECT_TRUE(side_texture(app, 0, 0, CountingRasteriser{&calls, &scale}));
    EXPECT_FLOAT_EQ(scale, 0.0f);

    // A failed drawing leaves the old entry of the key alone and caches nothing new.
    ASSERT_TRUE(side_texture(app, 1, 50, CountingRasteriser{&calls, &scale}));
    app.generation += 1;
    EXPECT_FALSE(side_texture(app, 1, 50, CountingRasteriser{&calls, &scale, true}));
    EXPECT_TRUE(app.textures.contains({1, 50}));
    EXPECT_EQ(c.alive, 2);
}

TEST(SideTexture, BothSidesWithinSixThousandAndTheDriversMaximum) {
    struct Case {
        std::uint32_t driver_max;
        std::uint32_t width;
        std::uint32_t w, h;
    };
    const Case cases[] = {
        {16384, 6000, 4636, 6000},  // 6000 wide would be 7765 high
        {4096, 6000, 3165, 4096},
        {16384, 816, 816, 1056},
    };
    for (const Case& k : cases) {
        App app = letter_state(1);
        Counts c;
        app.textures.uploader = std::make_shared<FakeUploader>(c, k.driver_max);
        int calls = 0;
        float scale = 0;
        ASSERT_TRUE(side_texture(app, 0, k.width, CountingRasteriser{&calls, &scale}));
        EXPECT_EQ(c.last_width, k.w) << k.width << " on " << k.driver_max;
        EXPECT_EQ(c.last_height, k.h) << k.width << " on " << k.driver_max;
        // Cached under the width asked for.
        EXPECT_TRUE(app.textures.contains({0, k.width}));
    }
}

}  // namespace
}  // namespace qb
