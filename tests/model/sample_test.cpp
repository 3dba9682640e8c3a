/*
 * Fills fresh job lists with the start documents and with single sample jobs, then reads the jobs
 * and pages back. Page identifiers count up within one list, so the numbers expected depend on
 * what was added to that list before.
 */
#include "model/sample.h"

#include <gtest/gtest.h>

#include "model/letterhead.h"

namespace qb {
namespace {

TEST(SampleJobs, StartDocumentsTakeIdentifiersOneToNine) {
    JobList list;
    add_start_samples(list);
    ASSERT_EQ(list.jobs.size(), 2u);
    struct Expect {
        const char* title;
        std::size_t pages;
        std::uint32_t seed;
        std::uint64_t first_id;
    };
    const Expect expect[] = {{"Quarterly Report", 6, 11, 1}, {"Meeting Notes", 3, 29, 7}};
    for (std::size_t j = 0; j < 2; ++j) {
        const Job& job = list.jobs[j];
        EXPECT_EQ(job.name, expect[j].title);
        ASSERT_EQ(job.pages.size(), expect[j].pages);
        for (std::size_t k = 0; k < job.pages.size(); ++k) {
            const Page& p = job.pages[k];
            // The first job's six pages take 1 to 6, so the second job begins at 7 and ends at 9.
            EXPECT_EQ(p.id, expect[j].first_id + k);
            EXPECT_EQ(p.w, 595.2755737f);
            EXPECT_EQ(p.h, 841.8898315f);
            EXPECT_EQ(p.rotation, 0);
            EXPECT_TRUE(p.notes.empty());
            const auto* s = std::get_if<PageContent::Sample>(&p.content.value);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->title, expect[j].title);
            EXPECT_EQ(s->page, k + 1);
            EXPECT_EQ(s->seed, expect[j].seed);
        }
    }
    // Asking for the letterhead takes the next identifier after 9.
    EXPECT_EQ(builtin_letterhead(list).page.id, 10u);
}

TEST(SampleJobs, ZeroPagesGiveAnEmptyJobAndPaperSetsTheSize) {
    JobList list;
    sample_job(list, "Empty", 0, 1, PaperSize::A4);
    sample_job(list, "Letter", 1, 1, PaperSize::Letter);
    ASSERT_EQ(list.jobs.size(), 2u);
    EXPECT_TRUE(list.jobs[0].pages.empty());
    EXPECT_EQ(list.jobs[1].pages[0].w, 612.0f);
    // The empty job used up no identifier, so this page is still number 1.
    EXPECT_EQ(list.jobs[1].pages[0].id, 1u);
}

}  // namespace
}  // namespace qb
