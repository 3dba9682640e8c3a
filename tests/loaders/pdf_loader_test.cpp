#include "loaders/pdf_loader.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "fixtures/pdf_fixture.h"
#include "loaders/file_jobs.h"
#include "platform/pdf_renderer.h"

namespace qb {
namespace {

using test::TempDir;

// `count` empty pages of `w` x `h` points, written by hand: a short text describes any number
// of pages of any size.
void write_empty_pages_pdf(const std::filesystem::path& path, int count, double w, double h) {
    std::string out = "%PDF-1.4\n";
    // Byte position of each object, in order of writing: entry 0 belongs to object 1. The table at
    // the end needs them.
    std::vector<std::size_t> offsets;
    // The position is noted before the text is added, so the size of the list is then the number
    // of the object being written.
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", offsets.size(), body);
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    // The catalog is object 1 and the page tree object 2, so the pages start at 3. The calls must
    // stay in this order, because the references between the objects are fixed numbers.
    std::string kids;
    for (int i = 0; i < count; ++i) kids += fmt::format("{} 0 R ", 3 + i);
    object(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, count));
    for (int i = 0; i < count; ++i) {
        object(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] >>", w, h));
    }
    const std::size_t xref = out.size();
    // One entry more than there are objects, since entry 0 is the head of the free list.
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
    // Each entry is exactly 20 bytes long, ten digits for the position included, because readers
    // find an entry by multiplying.
    for (std::size_t at : offsets) out += fmt::format("{:010} 00000 n \n", at);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                       offsets.size() + 1, xref);
    // Binary mode, so that no line ending is changed and the noted positions stay true.
    std::ofstream(path, std::ios::binary) << out;
}

// Sets the picture budget for one test.
struct BudgetOf {
    explicit BudgetOf(std::uint64_t bytes) { set_picture_budget_bytes(bytes); }
    // Runs even when a failed ASSERT leaves the test early, so the small budget does not reach the
    // next test.
    ~BudgetOf() { set_picture_budget_bytes(0); }
};

// Adds up the pixel bytes, to be compared with the budget and with the count the loader's side
// keeps.
std::uint64_t bytes_of(const std::vector<PdfPageImage>& pages) {
    std::uint64_t sum = 0;
    for (const PdfPageImage& p : pages) sum += p.image->pixels.size();
    return sum;
}

// For 5000 pages, 640 MiB leave about 134 KB a page, enough for a Letter page at some 19 dpi. 128
// MiB leave about 27 KB, some 8 dpi, and the document is refused. The resolution has to stay
// between kMinPdfDpi and the usual one for that number of pages.
TEST(PictureBudget, DocumentsBeyondItAreDrawnLowerOrRefused) {
    TempDir dir;
    const auto many = dir.path() / "many.pdf";
    const auto huge = dir.path() / "huge.pdf";
    write_empty_pages_pdf(many, 5000, 612, 792);         // 22 GB of pictures at 110 dpi
    write_empty_pages_pdf(huge, 4, 14400000, 14400000);  // four pages of 1 GiB each
    struct Case {
        const char* what;
        std::filesystem::path path;
        std::uint64_t budget;
        std::size_t pages;  // 0: refused
    };
    const Case cases[] = {
        {"5000 pages, refused", many, std::uint64_t{128} << 20, 0},
        {"5000 pages, lowered", many, std::uint64_t{640} << 20, 5000},
        {"huge pages, lowered", huge, std::uint64_t{256} << 20, 4},
    };
    for (const Case& c : cases) {
        // Declared before the loaded pages and so destroyed after them: each round gives its
        // pictures back before the next one begins, which the exact comparisons of bytes in use
        // rely on.
        BudgetOf budget(c.budget);
        auto loaded = load_pdf_pages(c.path);
        if (c.pages == 0) {
            ASSERT_FALSE(loaded) << c.what;
            // rfind from position 0 tests for the beginning of the text; the amounts that follow
            // are left open.
            EXPECT_EQ(loaded.error().rfind("the pictures of its pages would take ", 0), 0u)
                << loaded.error();
            EXPECT_EQ(picture_bytes_in_use(), 0u) << c.what;
            continue;
        }
        ASSERT_TRUE(loaded) << c.what << ": " << loaded.error();
        ASSERT_EQ(loaded->pages.size(), c.pages) << c.what;
        EXPECT_GE(loaded->lowered_dpi, kMinPdfDpi) << c.what;
        EXPECT_LT(loaded->lowered_dpi, pdf_load_dpi(c.pages)) << c.what;
        EXPECT_LE(bytes_of(loaded->pages), c.budget) << c.what;
        EXPECT_EQ(picture_bytes_in_use(), bytes_of(loaded->pages)) << c.what;
        // The pages keep the size the document declares.
        EXPECT_EQ(loaded->pages.back().w, c.path == huge ? 14400000.0f : 612.0f) << c.what;
    }
}

TEST(PictureBudget, PagesDrawnAgainShareIt) {
    TempDir dir;
    const auto path = dir.path() / "letter.pdf";
    write_empty_pages_pdf(path, 3, 612, 792);
    auto doc = PdfDocument::open_file(path);
    ASSERT_TRUE(doc) << doc.error();
    // The document has three pages, so index 7 does not exist. It gives an empty entry in its
    // place and does not fail the other pages.
    const std::uint32_t indices[] = {0, 2, 7};
    {
        // The inner block frees these two pictures before the budget of the next block is set;
        // they would count against it otherwise.
        auto full = render_pdf_pages_in_budget(*doc, indices, 150);
        ASSERT_TRUE(full) << full.error();
        ASSERT_TRUE((*full)[0]);
        EXPECT_EQ((*full)[0]->width, 1275u);
        EXPECT_FALSE((*full)[2]);  // no such page
    }
    {
        // Room for about a third of two Letter pages at 150 dpi.
        BudgetOf budget(std::uint64_t{6} << 20);
        // A Letter page at 150 dpi is 1275 x 1650 pixels of 4 bytes, about 8.4 MB, and two are
        // 16.8 MB. Only 6 MiB are there, so both are drawn smaller.
        auto lowered = render_pdf_pages_in_budget(*doc, indices, 150);
        ASSERT_TRUE(lowered) << lowered.error();
        ASSERT_TRUE((*lowered)[0] && (*lowered)[1]);
        EXPECT_LT((*lowered)[0]->width, 1275u);
        EXPECT_LE((*lowered)[0]->pixels.size() + (*lowered)[1]->pixels.size(), 6u << 20);
        // A page already held leaves less for the next.
        EXPECT_FALSE(render_pdf_pages_in_budget(*doc, indices, 150));
        // Drawing a single page goes through the same budget, which the two pictures still held
        // have nearly used up.
        EXPECT_FALSE(render_pdf_page(path, 0, 150));
    }
}

TEST(PdfPixelSize, RoundingAndResolutionRule) {
    EXPECT_EQ(pdf_load_dpi(40), 150.0f);
    EXPECT_EQ(pdf_load_dpi(41), 110.0f);
    struct Case {
        float inches;
        float dpi;
        std::uint32_t px;
    };
    const Case cases[] = {
        {612.0f / 72.0f, 150, 1275},  // US Letter
        {612.0f / 72.0f, 110, 935},
        {595.2756f / 72.0f, 150, 1240},  // A4
        {0.5f / 150.0f, 150, 1},         // a half pixel rounds away from zero
        {0.0f, 150, 1},                  // never less than one pixel
        {1e30f, 150, UINT32_MAX},        // saturated
    };
    for (const Case& c : cases) EXPECT_EQ(pdf_pixel_width(c.inches, c.dpi), c.px) << c.inches;
}

// The height follows from the width and the shape of the page, and both shrink together at a cap.
// The strip of 208 pixels would be 208 * 144 = 29952 high; 20000 / 144 is 138.9, cut to 138, and
// 138 * 144 = 19872. Cutting the width and not rounding it keeps the longer side under the cap.
TEST(PdfPixelSize, HugePagesAreDrawnAtALowerResolution) {
    struct Case {
        std::uint32_t width_px;
        double w_pt, h_pt;
        std::uint32_t w, h;
    };
    const Case cases[] = {
        {1275, 612, 792, 1275, 1650},  // within the caps: the page's shape
        {935, 612, 792, 935, 1210},
        {4967, 2383.94, 3370.39, 4967, 7022},  // A0 at 150 dpi stays whole
        {30000, 14400, 14400, 8192, 8192},     // 2^26 pixels in all
        {208, 100, 14400, 138, 19872},         // 20,000 on the longer side
        {40000, 14400, 100, 20000, 139},
        {UINT32_MAX, 612, 792, 7201, 9319},
    };
    for (const Case& c : cases) {
        const PixelSize px = capped_pixel_size(c.width_px, c.w_pt, c.h_pt);
        EXPECT_EQ(px.w, c.w) << c.width_px;
        EXPECT_EQ(px.h, c.h) << c.width_px;
        EXPECT_LE(std::max(px.w, px.h), kMaxPageSidePx);
        // Widened first, as a product of two 32-bit numbers could wrap and pass the check.
        EXPECT_LE(std::uint64_t(px.w) * px.h, kMaxPagePixels);
    }
}

// The rows at 40 and 41 pages stand on both sides of the change in resolution. The page size in
// points has to be the declared one, narrowed to float, whatever resolution the picture has.
TEST(LoadPdfPages, SizesResolutionAndPageNumbers) {
    TempDir dir;
    struct Case {
        const char* what;
        std::vector<test::FixturePage> pages;
        std::uint32_t first_width_px;
        std::uint32_t first_height_px;
    };
    const Case cases[] = {
        {"one Letter page", test::letter_pages(1), 1275, 1650},
        {"40 pages at 150 dpi", test::letter_pages(40), 1275, 1650},
        {"41 pages at 110 dpi", test::letter_pages(41), 935, 1210},
        {"mixed sizes", {{612, 792}, {841.89, 595.28}, {300, 200}}, 1275, 1650},
    };
    for (const Case& c : cases) {
        const auto file = dir / "doc.pdf";
        test::write_pdf(file, c.pages, "Title of the document");
        auto loaded = load_pdf_pages(file);
        ASSERT_TRUE(loaded) << c.what << ": " << loaded.error();
        EXPECT_EQ(loaded->title, "Title of the document");
        EXPECT_EQ(loaded->skipped_pages, 0u);
        ASSERT_EQ(loaded->pages.size(), c.pages.size()) << c.what;
        // One resolution for the whole document, chosen by its number of pages and not by their
        // sizes.
        const float dpi = pdf_load_dpi(c.pages.size());
        for (std::size_t i = 0; i < c.pages.size(); ++i) {
            const PdfPageImage& page = loaded->pages[i];
            EXPECT_EQ(page.page_number, i) << c.what;
            EXPECT_EQ(page.w, float(c.pages[i].w)) << c.what;
            EXPECT_EQ(page.h, float(c.pages[i].h)) << c.what;
            EXPECT_EQ(page.image->width, pdf_pixel_width(page.w / 72.0f, dpi)) << c.what;
            EXPECT_EQ(page.image->pixels.size(),
                      std::size_t(page.image->width) * page.image->height * 4);
        }
        EXPECT_EQ(loaded->pages[0].image->width, c.first_width_px) << c.what;
        EXPECT_EQ(loaded->pages[0].image->height, c.first_height_px) << c.what;
    }
}

// Draws each page again through PdfDocument and compares the pixels with the loader's. Pages 5 and
// 17 have sizes of their own, so a picture that ended up at the wrong place would show in its
// width and height.
TEST(LoadPdfPages, PicturesMatchDrawingThePagesInOrder) {
    TempDir dir;
    std::vector<test::FixturePage> pages = test::letter_pages(23);
    pages[5] = {300, 500};
    pages[17] = {841.89, 595.28};
    test::write_pdf(dir / "doc.pdf", pages);
    auto loaded = load_pdf_pages(dir / "doc.pdf");
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->pages.size(), pages.size());

    auto doc = PdfDocument::open_file(dir / "doc.pdf");
    ASSERT_TRUE(doc);
    for (int i = 0; i < int(pages.size()); ++i) {
        auto size = doc->page_size(i);
        ASSERT_TRUE(size);
        // 23 pages are below the limit of 40, so the loader worked at 150 dpi as well.
        const PixelSize px =
            capped_pixel_size(pdf_pixel_width(float(size->w) / 72.0f, 150.0f), size->w, size->h);
        auto raster = doc->render_page(i, px.w, px.h);
        ASSERT_TRUE(raster);
        const PageImage& got = *loaded->pages[std::size_t(i)].image;
        EXPECT_EQ(got.width, raster->width) << i;
        EXPECT_EQ(got.height, raster->height) << i;
        EXPECT_TRUE(got.pixels == raster->pixels) << "page " << i << " differs";
    }
}

// 100 points at 150 dpi are 208 pixels, and the height would be 29952, above the cap of 20000. The
// picture shrinks to 138 x 19872, while w and h keep the size in points.
TEST(LoadPdfPages, PageBeyondTheSideCapIsDrawnSmaller) {
    TempDir dir;
    test::write_pdf(dir / "strip.pdf", {{100, 14400}, {612, 792}});
    auto loaded = load_pdf_pages(dir / "strip.pdf");
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->pages.size(), 2u);
    EXPECT_EQ(loaded->pages[0].w, 100.0f);
    EXPECT_EQ(loaded->pages[0].h, 14400.0f);
    EXPECT_EQ(loaded->pages[0].image->width, 138u);
    EXPECT_EQ(loaded->pages[0].image->height, 19872u);
    // Only that page is lowered.
    EXPECT_EQ(loaded->pages[1].image->width, 1275u);
}

// Size and picture both have to be those of the turned page: 612 x 792 becomes 792 x 612 points,
// and 1275 x 1650 becomes 1650 x 1275 pixels.
TEST(LoadPdfPages, QuarterTurnedPage) {
    TempDir dir;
    test::write_pdf(dir / "a.pdf", test::letter_pages(1));
    ASSERT_TRUE(test::rotate_pdf(dir / "a.pdf", dir / "turned.pdf"));
    auto loaded = load_pdf_pages(dir / "turned.pdf");
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->pages.size(), 1u);
    const PdfPageImage& page = loaded->pages[0];
    EXPECT_EQ(page.w, 792.0f);
    EXPECT_EQ(page.h, 612.0f);
    EXPECT_EQ(page.image->width, 1650u);
    EXPECT_EQ(page.image->height, 1275u);
    // The black square of the top-left corner is now at the top right.
    const std::uint8_t* top_right = &page.image->pixels[(10 * 1650 + 1640) * 4];
    EXPECT_EQ(top_right[0], 0);
    EXPECT_EQ(top_right[3], 255);
}

// Both ways of opening a file must give the same text for the same fault. The first 40 bytes of a
// good file still begin like a PDF, so that file counts as damaged, while plain words are no PDF
// at all.
TEST(LoadPdfPages, ErrorTexts) {
    TempDir dir;
    test::write_pdf(dir / "good.pdf", test::letter_pages(3));
    const std::string good = test::read_bytes(dir / "good.pdf");
    test::write_bytes(dir / "empty.pdf", "");
    test::write_bytes(dir / "words.pdf", "Dear reader, this is no PDF.\n");
    test::write_bytes(dir / "head.pdf", good.substr(0, 40));
    struct Case {
        const char* file;
        const char* error;
    };
    const Case cases[] = {
        {"missing.pdf", "No such file or directory (os error 2)"},
        {"no/such/folder/a.pdf", "No such file or directory (os error 2)"},
        {"empty.pdf", "the file is empty"},
        {"words.pdf", "the file is not a PDF document"},
        {"head.pdf", "the PDF document is damaged and cannot be read"},
    };
    for (const Case& c : cases) {
        auto loaded = load_pdf_pages(dir / c.file);
        ASSERT_FALSE(loaded) << c.file;
        EXPECT_EQ(loaded.error(), c.error) << c.file;
        auto one = render_pdf_page(dir / c.file, 0, 150);
        ASSERT_FALSE(one) << c.file;
        EXPECT_EQ(one.error(), c.error) << c.file;
    }
}

TEST(LoadPdfPages, TruncatedFileNeverCrashes) {
    TempDir dir;
    test::write_pdf(dir / "good.pdf", test::letter_pages(6));
    const std::string good = test::read_bytes(dir / "good.pdf");
    // Cuts in the first quarter, in the middle and just before the end, where only the last 30
    // bytes with the end of the trailer are lost.
    for (std::size_t cut : {good.size() / 4, good.size() / 2, good.size() - 30}) {
        const auto file = dir / ("cut" + std::to_string(cut) + ".pdf");
        test::write_bytes(file, good.substr(0, cut));
        // Damaged files are either read as far as they go or refused with a text.
        auto loaded = load_pdf_pages(file);
        if (loaded) {
            // Pages that cannot be drawn are counted as skipped, and both counts together cannot
            // exceed the six pages written. The pages that remain keep their document order.
            EXPECT_LE(loaded->pages.size() + loaded->skipped_pages, 6u);
            for (std::size_t i = 1; i < loaded->pages.size(); ++i) {
                EXPECT_GT(loaded->pages[i].page_number, loaded->pages[i - 1].page_number);
            }
        } else {
            EXPECT_FALSE(loaded.error().empty());
        }
    }
}

// The resolution is the caller's choice here and does not depend on the length of the document:
// 612 points at 300 dpi are 2550 pixels.
TEST(RenderPdfPage, ResolutionAndPageChecks) {
    TempDir dir;
    test::write_pdf(dir / "doc.pdf", {{612, 792}, {300, 200}, {612, 792}});
    struct Case {
        std::uint32_t index;
        float dpi;
        std::uint32_t w, h;
    };
    const Case cases[] = {
        {0, 150, 1275, 1650},
        {0, 300, 2550, 3300},
        {1, 72, 300, 200},
        {2, 110, 935, 1210},
    };
    for (const Case& c : cases) {
        auto image = render_pdf_page(dir / "doc.pdf", c.index, c.dpi);
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ((*image)->width, c.w) << c.index << " at " << c.dpi;
        EXPECT_EQ((*image)->height, c.h) << c.index << " at " << c.dpi;
    }
    // Index 3 is the first one past the end; 4000000000 does not fit a signed 32-bit number and
    // must not turn into a negative page. The message counts pages from 1, so index 3 is reported
    // as page 4.
    for (std::uint32_t index : {3u, 4000000000u}) {
        auto beyond = render_pdf_page(dir / "doc.pdf", index, 150);
        ASSERT_FALSE(beyond);
        EXPECT_EQ(beyond.error(),
                  "the document has no page " + std::to_string(index + 1ull) + " (it has 3 pages)");
    }
}

// Two pages are loaded at 150 dpi, the resolution asked for here, so the pixels can be compared
// directly.
TEST(RenderPdfPage, SameDrawingAsTheLoader) {
    TempDir dir;
    test::write_pdf(dir / "doc.pdf", test::letter_pages(2));
    auto loaded = load_pdf_pages(dir / "doc.pdf");
    auto one = render_pdf_page(dir / "doc.pdf", 1, 150);
    ASSERT_TRUE(loaded && one);
    EXPECT_TRUE(loaded->pages[1].image->pixels == (*one)->pixels);
}

// A plain int is enough: the calls come from the test's own thread, or from a worker that is
// joined before the count is read.
struct CountingRedraw : RedrawRequester {
    int calls = 0;
    void request_redraw() override { ++calls; }
};

TEST(LoadDocumentThread, ReportsTheJobOrTheError) {
    TempDir dir;
    test::write_pdf(dir / "Invoice March.pdf", test::letter_pages(2), "Invoice 2024-03");
    test::write_bytes(dir / "blank.pdf", "");
    auto redraw = std::make_shared<CountingRedraw>();
    auto [sender, receiver] = worker_channel();

    load_document_thread(sender, dir / "Invoice March.pdf", redraw);
    load_document_thread(sender, dir / "missing.pdf", redraw);
    load_document_thread(sender, dir / "blank.pdf", redraw);
    EXPECT_EQ(redraw->calls, 3);

    auto got = receiver.drain();
    ASSERT_EQ(got.size(), 3u);
    const auto& job = std::get<NewJob>(got[0]);
    EXPECT_EQ(job.name, "Invoice March.pdf");
    EXPECT_EQ(job.path, dir / "Invoice March.pdf");
    EXPECT_EQ(job.pages.size(), 2u);
    EXPECT_EQ(job.skipped_pages, 0u);
    EXPECT_EQ(std::get<Status>(got[1]).text, "Unable to open file \"" +
                                                 (dir / "missing.pdf").string() +
                                                 "\" (No such file or directory, os error 2).");
    EXPECT_EQ(std::get<Status>(got[2]).text,
              "Unable to open file \"" + (dir / "blank.pdf").string() + "\" (the file is empty).");

    // The job the handler builds from the message.
    JobList list;
    NewJob arrived = std::get<NewJob>(std::move(got[0]));
    pdf_job(list, arrived.name, arrived.path, std::move(arrived.pages));
    ASSERT_EQ(list.jobs.size(), 1u);
    EXPECT_EQ(std::get<PageContent::Image>(list.jobs[0].pages[1].content.value).index, 1u);
}

// With the receiver gone the message cannot be delivered. The worker has to end quietly and must
// not ask a closed window for a redraw.
TEST(LoadDocumentThread, FinishingAfterTheWindowClosed) {
    TempDir dir;
    test::write_pdf(dir / "a.pdf", test::letter_pages(1));
    auto redraw = std::make_shared<CountingRedraw>();
    auto channel = worker_channel();
    WorkerSender sender = channel.first;
    { WorkerReceiver gone = std::move(channel.second); }
    std::thread worker(load_document_thread, sender, dir / "a.pdf", redraw);
    // Joined before the count is read, so the worker can no longer change it.
    worker.join();
    EXPECT_EQ(redraw->calls, 0);
}

}  // namespace
}  // namespace qb
