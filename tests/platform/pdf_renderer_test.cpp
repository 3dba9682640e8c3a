/*
 * Writes small PDFs into a temporary directory, opens them through PdfDocument and checks page
 * sizes, title, error texts and drawn pixels. Pages are named by an index that starts at zero, and
 * a raster's size is asked for in pixels, apart from the page's own size in points. Simple pages
 * are probed at single points with pixel(); reopened documents and text pages are compared raster
 * against raster, the latter with poppler used directly as the reference. Results are tested with
 * ASSERT before they are dereferenced, since a failed open or render holds an error and no value.
 */
#include "platform/pdf_renderer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <memory>

#include "fixtures/pdf_fixture.h"

namespace qb {
namespace {

using test::FixturePage;
using test::TempDir;

// Colour of the pixel at (x, y), as red, green, blue, alpha.
std::array<int, 4> pixel(const PdfRaster& r, std::uint32_t x, std::uint32_t y) {
    // Blue, green, red, alpha bytes, all opaque here.
    const std::uint8_t* p = &r.pixels[(std::size_t(y) * r.width + x) * 4];
    // In a raster 300 wide, (150, 50) starts at byte (50 * 300 + 150) * 4 = 60600. Swapping the
    // first and third byte lets the tests write colours as red, green, blue. The index is not
    // checked against the raster, so callers must stay inside its size.
    return {p[2], p[1], p[0], p[3]};
}

// The second page is drawn at 300 by 200 pixels, its size in points, so one pixel is one point and
// fixture coordinates can be used as they are.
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
    // Four bytes a pixel with no padding between rows; pixel() relies on this when it multiplies
    // by the width.
    ASSERT_EQ(r->pixels.size(), 300u * 200u * 4u);
    // Unit is 20 px: black square at the top left, red band from 40 to 60, white elsewhere.
    EXPECT_EQ(pixel(*r, 5, 5), (std::array<int, 4>{0, 0, 0, 255}));
    // Red is the sample that proves the channel order: black and white look the same with red and
    // blue swapped.
    EXPECT_EQ(pixel(*r, 150, 50), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*r, 290, 190), (std::array<int, 4>{255, 255, 255, 255}));
}

// The quarter turn swaps the reported width and height, and a point (x, y) of the 200-high page
// moves to (200 - y, x). The square's (5, 5) thus lands at (195, 5), and (300, 50) in the band
// lands at (150, 300).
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
    // Green at 255 rules out both the black square and the red band, so the corner has really been
    // vacated.
    EXPECT_EQ(pixel(*r, 5, 5)[1], 255);
    EXPECT_EQ(pixel(*r, 150, 300), (std::array<int, 4>{255, 0, 0, 255}));
}

// Page 1 is drawn from both documents while both are open. The height 259 is 792 * 200 / 612
// rounded, which keeps the Letter shape at 200 pixels wide.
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
    EXPECT_EQ(a->pixels, b->pixels);
}

// Covers each stage at which opening can fail: the path, an empty file, a missing PDF header, and
// a header with nothing usable behind it.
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
    // The texts are compared whole, so a change of wording must be made here too. The numbers are
    // the Linux errno values for a missing file and a directory; "." names the temporary directory
    // itself.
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

// The document is the file as it was opened: another file renamed over its path changes
// nothing, and a file cut short later reads as damaged pages, never past its end.
TEST(PdfDocument, FileReplacedOrCutAfterOpening) {
    TempDir dir;
    test::write_pdf(dir / "a.pdf", test::letter_pages(3));
    test::write_pdf(dir / "other.pdf", test::letter_pages(1));
    auto doc = PdfDocument::open_file(dir / "a.pdf");
    ASSERT_TRUE(doc) << doc.error();
    auto before = doc->render_page(2, 100, 129);
    ASSERT_TRUE(before);
    // On POSIX systems a rename moves a name and leaves the opened file intact. The replacement
    // has one page, so the count of three below shows that reopen() did not go back to the path.
    std::filesystem::rename(dir / "other.pdf", dir / "a.pdf");
    auto again = doc->reopen();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->page_count(), 3);
    auto after = again->render_page(2, 100, 129);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->pixels, before->pixels);

    test::write_pdf(dir / "cut.pdf", test::letter_pages(3));
    auto cut = PdfDocument::open_file(dir / "cut.pdf");
    ASSERT_TRUE(cut) << cut.error();
    // Unlike the rename, this shortens the very file that is open.
    std::filesystem::resize_file(dir / "cut.pdf", 100);
    for (int i = 0; i < 3; ++i) (void)cut->render_page(i, 100, 129);  // drawn or not, no crash
    // Reopening a cut file may fail or succeed, and the page count may no longer be 3, so the loop
    // asks for it again.
    if (auto reopened = cut->reopen()) {
        for (int i = 0; i < reopened->page_count(); ++i) (void)reopened->render_page(i, 100, 129);
    }
}

// Pages of text in two fonts with a grey picture, drawn with cairo.
void write_text_pdf(const std::filesystem::path& path, int pages) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 300, 400);
    cairo_t* cr = cairo_create(surface);
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 16, 16);
    for (int p = 0; p < pages; ++p) {
        for (int l = 0; l < 20; ++l) {
            cairo_select_font_face(cr, l % 2 ? "serif" : "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                                   CAIRO_FONT_WEIGHT_NORMAL);
            // Sizes run from 7 to 11 and shift by one with each page, so the same line has another
            // glyph size on the next page.
            cairo_set_font_size(cr, 7 + (l + p) % 5);
            cairo_move_to(cr, 10 + p, 20 + l * 15);
            cairo_show_text(cr, "The quick brown fox, page and line 0123456789.");
        }
        // A new cairo image surface is all zero, which is black here; painted at half opacity on
        // white it gives the grey.
        cairo_set_source_surface(cr, picture, 200, 300 + p);
        cairo_paint_with_alpha(cr, 0.5);
        // The picture would otherwise stay the source and the next page's text would be painted
        // with it.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_show_page(cr);
    }
    cairo_surface_destroy(picture);
    cairo_destroy(cr);
    // Finishing writes out the remainder of the PDF, so the file is complete when the function
    // returns.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// One device draws all pages of a document: each page, in any order and again, has the
// pixels that a renderer made afresh for that page alone gives.
TEST(PdfDocument, PagesDrawnOneAfterAnotherAsEachAlone) {
    TempDir dir;
    write_text_pdf(dir / "t.pdf", 3);
    auto doc = PdfDocument::open_file(dir / "t.pdf");
    ASSERT_TRUE(doc) << doc.error();
    // Poppler does not copy raw data, so these bytes must outlive the document; being declared
    // first, they are destroyed last.
    const std::string bytes = test::read_bytes(dir / "t.pdf");
    std::unique_ptr<poppler::document> alone(
        poppler::document::load_from_raw_data(bytes.data(), int(bytes.size())));
    ASSERT_TRUE(alone);
    // Going forward and then back draws pages 0 and 1 a second time, after other pages have used
    // the device.
    for (int index : {0, 1, 2, 1, 0}) {
        SCOPED_TRACE(index);
        // Widths of 250, 257 and 264 give each page its own scale, so state kept from the page
        // before would show.
        const std::uint32_t w = 250 + std::uint32_t(index) * 7, h = 333;
        auto ours = doc->render_page(index, w, h);
        ASSERT_TRUE(ours) << ours.error();
        std::unique_ptr<poppler::page> page(alone->create_page(index));
        // A new renderer on each turn carries nothing over from the last page.
        poppler::page_renderer renderer;
        renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
        renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
        renderer.set_paper_color(0xffffffff);
        renderer.set_image_format(poppler::image::format_argb32);
        // Resolution is pixels per 72 points: 250 pixels over 300 points is 60 dpi across, 333
        // over 400 is 59.94 dpi down.
        const poppler::image img =
            renderer.render_page(page.get(), w * 72.0 / 300, h * 72.0 / 400, 0, 0, int(w), int(h));
        ASSERT_EQ(img.width(), int(w));
        ASSERT_EQ(img.height(), int(h));
        std::vector<std::uint8_t> want;
        // Rows are copied one by one because an image row may be longer than its visible pixels.
        for (std::uint32_t y = 0; y < h; ++y) {
            const auto* row =
                reinterpret_cast<const std::uint8_t*>(img.const_data() + y * img.bytes_per_row());
            for (std::uint32_t x = 0; x < w; ++x, row += 4) {
                ASSERT_EQ(row[3], 255);  // on white paper
                want.insert(want.end(), row, row + 4);
            }
        }
        EXPECT_TRUE(ours->pixels == want);
    }
}

}  // namespace
}  // namespace qb
