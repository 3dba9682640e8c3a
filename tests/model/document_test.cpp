/*
 * Checks the document model: page identifiers, lookups across jobs, page size after rotation, and
 * picture data. A page gets its identifier from a JobList before it is placed in a job, and
 * lookups then walk the jobs and their pages in order. Copying a JobList copies its pages, but
 * picture pages go on sharing their pixels through a counted pointer. Pixels are converted to the
 * premultiplied form once, when the picture is made.
 */
#include "model/document.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace qb {
namespace {

// Takes an identifier from the list but does not add the page to it; the caller must put the page
// in a job. The default size is Letter in points.
Page blank_page(JobList& list, float w = 612, float h = 792) {
    Page p;
    p.id = list.issue_page_id();
    p.w = w;
    p.h = h;
    return p;
}

TEST(JobList, IdentifiersStartAtOneAndNeverRepeat) {
    JobList list;
    EXPECT_EQ(list.issue_page_id(), 1u);
    JobList other;
    Job job{"a", {}};
    for (int i = 0; i < 9; ++i) job.pages.push_back(blank_page(other));
    other.jobs.push_back(job);
    // Keeps pages 1 to 3. The six dropped identifiers stay used up, so the next one is 10.
    other.jobs[0].pages.erase(other.jobs[0].pages.begin() + 3, other.jobs[0].pages.end());
    EXPECT_EQ(other.issue_page_id(), 10u);
}

TEST(JobList, LookupsSearchJobsInOrderFirstMatchWins) {
    JobList list;
    // Elements of a braced list are evaluated from left to right, so these pages get identifiers 1
    // and 2, and the page of job b gets 3.
    Job a{"a", {blank_page(list), blank_page(list)}};
    Job empty{"empty", {}};
    Job b{"b", {blank_page(list)}};
    list.jobs = {a, empty, b};
    // A duplicate identifier (possible in a session file): the first one is found.
    Page dup = blank_page(list);
    // Replaces the issued identifier 4 with one already used in job a. The width of 100 shows
    // which of the two pages a lookup returned.
    dup.id = 2;
    dup.w = 100;
    list.jobs[2].pages.push_back(dup);

    EXPECT_EQ(total_pages(list), 4u);
    EXPECT_EQ(page_by_id(list, 0), nullptr);
    EXPECT_EQ(page_by_id(list, 99), nullptr);
    ASSERT_NE(page_by_id(list, 2), nullptr);
    EXPECT_EQ(page_by_id(list, 2)->w, 612.0f);
    // The pair is job index, then page index. The empty job still counts, so page 3 is at {2, 0}.
    EXPECT_EQ(page_position(list, 3), (std::pair<std::size_t, std::size_t>{2, 0}));
    EXPECT_EQ(page_position(list, 2), (std::pair<std::size_t, std::size_t>{0, 1}));
    EXPECT_FALSE(page_position(list, 0));

    // The pointer leads into the list itself, so the write is visible through the job.
    page_by_id_mut(list, 3)->rotation = 1;
    EXPECT_EQ(list.jobs[2].pages[0].rotation, 1);
}

TEST(Page, EffectiveSizeFollowsQuarterTurns) {
    struct Row {
        std::uint8_t rotation;
        float w, h;
    };
    const Row rows[] = {{0, 612, 792}, {1, 792, 612}, {2, 612, 792},
                        {3, 792, 612}, {5, 792, 612},  // stored values above 3 count modulo 4
                        {6, 612, 792}};
    for (const Row& r : rows) {
        Page p;
        p.w = 612;
        p.h = 792;
        p.rotation = r.rotation;
        // Odd turns swap width and height: 5 modulo 4 is 1, giving 792 × 612. The result is a
        // separate value and the page keeps its stored size.
        const SizePt s = effective_size(p);
        EXPECT_EQ(s.w, r.w) << int(r.rotation);
        EXPECT_EQ(s.h, r.h) << int(r.rotation);
        EXPECT_EQ(p.w, 612.0f);
    }
}

TEST(PageImage, SnapshotsSharePicturesAndSerialsAreUnique) {
    auto pic = make_page_image(2, 1, std::vector<std::uint8_t>(8, 255));
    auto other = make_page_image(2, 1, std::vector<std::uint8_t>(8, 255));
    // Equal size and equal pixels still give different serials, so a serial marks one creation,
    // not the content.
    EXPECT_NE(pic->serial, other->serial);

    JobList list;
    Page p = blank_page(list);
    p.content = PageContent::Image{"a.png", std::nullopt, pic};
    // Moving the page leaves no extra owner of the picture behind in p, which the count below
    // depends on.
    list.jobs.push_back(Job{"j", {std::move(p)}});
    JobList snapshot = list;
    const auto* img = std::get_if<PageContent::Image>(&snapshot.jobs[0].pages[0].content.value);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->image.get(), pic.get());
    // The owners are pic, the page in the list and the page in the snapshot.
    EXPECT_EQ(pic.use_count(), 3);
    EXPECT_EQ(PageContent{}.value.index(), 3u);  // a new content is blank
}

// At alpha 128, red 200 becomes floor(200 × 128 / 255) = 100 = 0x64, green 100 becomes 50 = 0x32
// and blue 50 becomes 25 = 0x19.
TEST(PageImage, StraightColoursBecomeThePremultipliedWordsTheDrawingLayerReads) {
    struct Case {
        std::array<std::uint8_t, 4> rgba;
        std::uint32_t word;  // 0xAARRGGBB
    };
    const Case cases[] = {
        {{200, 100, 50, 255}, 0xFFC86432u},  // opaque: the colour as it is
        {{200, 100, 50, 128}, 0x80643219u},  // floor(c × a / 255)
        {{255, 255, 255, 1}, 0x01010101u},
        {{90, 80, 70, 0}, 0x00000000u},  // transparent: no colour left
    };
    for (const Case& c : cases) {
        const auto pic = make_page_image(1, 1, {c.rgba.begin(), c.rgba.end()});
        ASSERT_EQ(pic->pixels.size(), 4u);
        std::uint32_t word = 0;
        // Reads the four bytes as one word in the machine's own byte order; memcpy avoids
        // alignment and aliasing trouble.
        std::memcpy(&word, pic->pixels.data(), 4);
        EXPECT_EQ(word, c.word) << int(c.rgba[3]);
    }
    // Pixels already in that form are taken as they are.
    const std::vector<std::uint8_t> words = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(make_premultiplied_page_image(2, 1, words)->pixels == words);
}

}  // namespace
}  // namespace qb
