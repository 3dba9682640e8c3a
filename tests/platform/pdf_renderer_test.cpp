#include "platform/pdf_renderer.h"

#include <gtest/gtest.h>

#include "fixtures/pdf_fixture.h"

namespace qb {
namespace {

using test::FixturePage;
using test::TempDir;

// Colour of the pixel at (x, y), as red, green, blue, alpha.
std::array<int, 4> pixel(const PdfRaster& r, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &r.rgba[(std::size_t(y) * r.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(PdfDocument, PagesSizesTitleAndChannelOrder) {
    TempDir dir;
    test::write_pdf(dir / "a.pdf", {{612, 792}, {300, 200}}, "Quarterly report");
    auto doc = PdfDocument::open_file(dir / "a.pdf");
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->page_count(), 2);
    EXPECT_EQ(doc->title(), "Quarterly report");
    auto size = doc->page_size(1);
    ASSERT_TRUE(size);
    EXPECT_DOUBLE_EQ(size->w, 300);
    EXPECT_DOUBLE_EQ(size->h, 200);

    auto r = doc->render_page(1, 300, 200);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->width, 300u);
    ASSERT_EQ(r->height, 200u);
    ASSERT_EQ(r->rgba.size(), 300u * 200u * 4u);
    // Unit is 20 px: black square at the top left, red band from 40 to 60, white elsewhere.
    EXPECT_EQ(pixel(*r, 5, 5), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(*r, 150, 50), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*r, 290, 190), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(PdfDocument, QuarterTurnedPageAsAViewerShowsIt) {
    TempDir dir;
    test::write_pdf(dir / "a.pdf", {{400, 200}});
    ASSERT_TRUE(test::rotate_pdf(dir / "a.pdf", dir / "r.pdf"));
    auto doc = PdfDocument::open_file(dir / "r.pdf");
    ASSERT_TRUE(doc) << doc.error();
    auto size = doc->page_size(0);
    ASSERT_TRUE(size);
    EXPECT_DOUBLE_EQ(size->w, 200);
    EXPECT_DOUBLE_EQ(size->h, 400);
    auto r = doc->render_page(0, 200, 400);
    ASSERT_TRUE(r) << r.error();
    // Turned clockwise, the top-left square is now at the top right, the band runs down.
    EXPECT_EQ(pixel(*r, 195, 5), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(*r, 5, 5)[1], 255);
    EXPECT_EQ(pixel(*r, 150, 300), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST(PdfDocument, ReopenedDocumentDrawsTheSamePixels) {
    TempDir dir;
    test::write_pdf(dir / "a.pdf", test::letter_pages(2));
    auto doc = PdfDocument::open_file(dir / "a.pdf");
    ASSERT_TRUE(doc);
    auto again = doc->reopen();
    ASSERT_TRUE(again);
    auto a = doc->render_page(1, 200, 259);
    auto b = again->render_page(1, 200, 259);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->rgba, b->rgba);
}

TEST(PdfDocument, FilesThatAreNoReadablePdf) {
    TempDir dir;
    test::write_pdf(dir / "good.pdf", test::letter_pages(3));
    const std::string good = test::read_bytes(dir / "good.pdf");
    test::write_bytes(dir / "empty.pdf", "");
    test::write_bytes(dir / "words.pdf", "Dear reader, this is no PDF.\n");
    test::write_bytes(dir / "head.pdf", good.substr(0, 20));
    test::write_bytes(dir / "garbage.pdf", "%PDF-1.5\n" + std::string(500, 'x'));
    struct Case {
        const char* file;
        const char* error;
    };
    const Case cases[] = {
        {"missing.pdf", "No such file or directory (os error 2)"},
        {"empty.pdf", "the file is empty"},
        {"words.pdf", "the file is not a PDF document"},
        {"head.pdf", "the PDF document is damaged and cannot be read"},
        {"garbage.pdf", "the PDF document is damaged and cannot be read"},
        {".", "Is a directory (os error 21)"},
    };
    for (const Case& c : cases) {
        auto doc = PdfDocument::open_file(dir / c.file);
        ASSERT_FALSE(doc) << c.file;
        EXPECT_EQ(doc.error(), c.error) << c.file;
    }
}

}  // namespace
}  // namespace qb
