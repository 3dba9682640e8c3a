/*
 * Checks how a text, a picture or the drawn pages of a PDF become a job in a JobList. Each test
 * calls one of the builders on a list and then reads the job it appended: its name, the page sizes
 * and identifiers, and the variant inside the page content. The builders share the list's
 * next_page_id, so the tests also look at that counter, and at what happens to the list when a
 * builder has nothing to add or refuses.
 */
#include "loaders/file_jobs.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

// Repeats a whole string, which the std::string fill constructor cannot do for a character of two
// bytes.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// std::get throws if the page holds no text, so a page of the wrong kind fails the test. The
// reference points into the page.
const PageContent::Text& text_of(const Page& page) {
    return std::get<PageContent::Text>(page.content.value);
}

// Lines are cut into pieces of 90 characters and pages after 60 lines. A tab becomes four spaces
// before the cut: 4 + 88 = 92 characters give pieces of 90 and 2. The two-byte character counts
// once, so 30 + 70 = 100 characters split into 90 and 10.
TEST(TextFileJob, LinesPiecesAndPages) {
    const std::string line200(200, 'x');
    std::string lines61;
    for (int i = 0; i < 61; ++i) lines61 += "line " + std::to_string(i) + "\n";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::vector<std::string>> pages;  // the lines of each Text page
    };
    const Case cases[] = {
        {"one line ending", "\n", {{""}}},
        {"CR LF and LF", "a\r\nb\n", {{"a", "b"}}},
        {"no final line ending", "a\n\nb", {{"a", "", "b"}}},
        {"a lone CR stays", "a\rb\r", {{"a\rb\r"}}},
        {"200 characters",
         line200,
         {{std::string(90, 'x'), std::string(90, 'x'), std::string(20, 'x')}}},
        {"tabs count four",
         "\t" + std::string(88, 'y'),
         {{"    " + std::string(86, 'y'), std::string(2, 'y')}}},
        {"scalar values, not bytes",
         std::string(30, 'a') + repeat("\xC3\xA9", 70),
         {{std::string(30, 'a') + repeat("\xC3\xA9", 60), repeat("\xC3\xA9", 10)}}},
    };
    for (const Case& c : cases) {
        JobList list;
        text_file_job(list, "/home/kim/notes.txt", c.text, PaperSize::Letter);
        ASSERT_EQ(list.jobs.size(), 1u) << c.what;
        const Job& job = list.jobs[0];
        EXPECT_EQ(job.name, "notes.txt");
        ASSERT_EQ(job.pages.size(), c.pages.size()) << c.what;
        for (std::size_t p = 0; p < c.pages.size(); ++p) {
            EXPECT_EQ(text_of(job.pages[p]).lines, c.pages[p]) << c.what;
            EXPECT_TRUE(text_of(job.pages[p]).mono);
        }
    }

    JobList list;
    text_file_job(list, "log.txt", lines61, PaperSize::A4);
    // Of 61 lines, 60 fill the first page and the last one goes to a second page.
    ASSERT_EQ(list.jobs[0].pages.size(), 2u);
    EXPECT_EQ(text_of(list.jobs[0].pages[0]).lines.size(), 60u);
    EXPECT_EQ(text_of(list.jobs[0].pages[1]).lines, std::vector<std::string>{"line 60"});
    EXPECT_EQ(list.jobs[0].pages[1].id, 2u);
    EXPECT_FLOAT_EQ(list.jobs[0].pages[1].w, 595.2756f);
}

TEST(TextFileJob, PagesAreBoundedAndCopiesShareTheirLines) {
    JobList list;
    // Each line feed ends one empty line, so this text fills the last permitted page exactly and
    // one more line feed needs another page.
    const std::string most(kMaxTextPages * kTextPageLines, '\n');
    ASSERT_TRUE(text_file_job(list, "most.txt", most, PaperSize::A4));
    ASSERT_EQ(list.jobs.size(), 1u);
    EXPECT_EQ(list.jobs[0].pages.size(), kMaxTextPages);
    // A copy, as an undo snapshot makes one, points at the same lines.
    const JobList copy = list;
    // Equal addresses show that the lines are shared and not copied along with the list.
    EXPECT_EQ(&text_of(copy.jobs[0].pages[7]).lines.get(),
              &text_of(list.jobs[0].pages[7]).lines.get());

    const std::uint64_t next = list.next_page_id;
    auto refused = text_file_job(list, "more.txt", most + "\n", PaperSize::A4);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the text makes more than 20000 pages");
    // A refusal must leave the list as it was, without a half-built job or used-up identifiers.
    EXPECT_EQ(list.jobs.size(), 1u);
    EXPECT_EQ(list.next_page_id, next);
}

// The job keeps one page, so even an empty file can be seen. The counter holds the last identifier
// given out: from 9, the new page gets 10. A path with a slash at its end still gives a name.
TEST(TextFileJob, EmptyTextGivesOneBlankPage) {
    JobList list;
    list.next_page_id = 9;
    text_file_job(list, "/tmp/", "", PaperSize::Letter);
    ASSERT_EQ(list.jobs.size(), 1u);
    EXPECT_EQ(list.jobs[0].name, "tmp");
    ASSERT_EQ(list.jobs[0].pages.size(), 1u);
    const Page& page = list.jobs[0].pages[0];
    EXPECT_TRUE(std::holds_alternative<PageContent::Blank>(page.content.value));
    EXPECT_EQ(page.id, 10u);
    EXPECT_EQ(page.w, 612.0f);
    EXPECT_EQ(page.h, 792.0f);
    EXPECT_EQ(page.rotation, 0);
    EXPECT_TRUE(page.notes.empty());
}

// Landscape swaps the page's width and height and leaves rotation at 0. A square picture counts as
// portrait.
TEST(PictureJob, LandscapeOnlyWhenWiderThanTall) {
    struct Case {
        std::uint32_t w, h;
        float page_w, page_h;
    };
    const Case cases[] = {
        {800, 600, 841.8898315f, 595.2755737f},
        {600, 800, 595.2755737f, 841.8898315f},
        {500, 500, 595.2755737f, 841.8898315f},
    };
    for (const Case& c : cases) {
        JobList list;
        auto picture = make_page_image(c.w, c.h, std::vector<std::uint8_t>(c.w * c.h * 4, 0));
        picture_job(list, "/pics/cat.png", picture, PaperSize::A4);
        ASSERT_EQ(list.jobs.size(), 1u);
        EXPECT_EQ(list.jobs[0].name, "cat.png");
        const Page& page = list.jobs[0].pages.at(0);
        EXPECT_EQ(page.w, c.page_w) << c.w << "x" << c.h;
        EXPECT_EQ(page.h, c.page_h) << c.w << "x" << c.h;
        EXPECT_EQ(page.rotation, 0);
        const auto& image = std::get<PageContent::Image>(page.content.value);
        EXPECT_EQ(image.path, "/pics/cat.png");
        // A picture file has no page index; pages of a PDF do.
        EXPECT_FALSE(image.index.has_value());
        EXPECT_EQ(image.image, picture);
    }
}

TEST(PdfJob, PagesNameTheirOwnPageOfTheDocument) {
    auto pic = make_page_image(1, 1, {255, 255, 255, 255});
    JobList list;
    // The page 1 of the document could not be drawn and is missing.
    pdf_job(list, "Report", "/docs/r.pdf",
            {PdfPageImage{612, 792, pic, 0}, PdfPageImage{842, 595, pic, 2},
             PdfPageImage{100, 200, pic, 3}});
    ASSERT_EQ(list.jobs.size(), 1u);
    const Job& job = list.jobs[0];
    EXPECT_EQ(job.name, "Report");
    ASSERT_EQ(job.pages.size(), 3u);
    // The index is the page's place in the document, counted from 0, with the gap kept. The
    // identifiers count the pages that are there: 1, 2, 3.
    const std::uint32_t want_index[] = {0, 2, 3};
    const float want_w[] = {612, 842, 100};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& image = std::get<PageContent::Image>(job.pages[i].content.value);
        EXPECT_EQ(image.index, want_index[i]);
        EXPECT_EQ(image.path, "/docs/r.pdf");
        EXPECT_EQ(job.pages[i].w, want_w[i]);
        EXPECT_EQ(job.pages[i].id, i + 1);
    }

    pdf_job(list, "Nothing", "/docs/empty.pdf", {});
    // No pages means no job, and no identifier is used up.
    EXPECT_EQ(list.jobs.size(), 1u);
    EXPECT_EQ(list.next_page_id, 3u);
}

}  // namespace
}  // namespace qb
