/*
 * Holds the PDF writer to its output byte by byte, and tests the small functions behind it without
 * a file. A test hands sides to write_pdf, either as a span or as a SheetSource whose render
 * callback is asked by index, reads the file back with slurp and takes it apart with check_xref,
 * media_boxes and jpeg_streams. The expectations rest on one numbering: objects 1 to 3 are the
 * catalogue, the page tree and the info dictionary, and each written page adds a page, a contents
 * and an image object. So n pages give 3 + 3n objects. The failure tests look at the error text
 * and at what is left in the directory.
 */
#include "export/pdf_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>

#include "export/pdf_export.h"
#include "export_fixture.h"
#include "layout/imposition.h"
#include "platform/picture_encoders.h"

namespace qb {
namespace {

using namespace qb::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A side whose pixels do not matter, for tests of the file's structure.
RenderedSheet tiny_sheet(float w_pt, float h_pt, std::uint32_t seed = 1) {
    return synthetic_sheet(16, 16, w_pt, h_pt, seed);
}

// Reads the decimal number that starts exactly at pos and stops at the first character that is no
// digit, so "0000000015 00000 n" gives 15. With no digit at pos the result stays 0; from_chars
// does not skip blanks, so callers must pass the position of the digit itself.
std::uint64_t number_at(const std::string& s, std::size_t pos) {
    std::uint64_t v = 0;
    std::from_chars(s.data() + pos, s.data() + s.size(), v);
    return v;
}

// Checks the cross-reference table and the trailer against the file's actual bytes and
// returns the number of objects.
std::size_t check_xref(const std::string& file) {
    // Searches from the end because the JPEG data earlier in the file is arbitrary bytes, and the
    // last startxref is the one a reader uses. The 10 added below is the length of "startxref\n".
    const std::size_t sx = file.rfind("startxref\n");
    EXPECT_NE(sx, std::string::npos);
    const std::uint64_t xref = number_at(file, sx + 10);
    EXPECT_EQ(file.compare(xref, 5, "xref\n"), 0);
    const std::size_t count = number_at(file, xref + 7);  // "xref\n0 {}"
    // Entry 0 begins after the line "0 {count}"; it is the head of the free list, hence generation
    // 65535 and the letter f. Entries are exactly 20 bytes with the blank before the newline,
    // which is what lets the loop step by 20 instead of searching for line ends.
    std::size_t line = file.find('\n', xref + 7) + 1;
    EXPECT_EQ(file.substr(line, 20), "0000000000 65535 f \n");
    for (std::size_t k = 1; k < count; ++k) {
        line += 20;
        const std::string entry = file.substr(line, 20);
        EXPECT_THAT(entry, ::testing::MatchesRegex("[0-9]{10} 00000 n \n"));
        // The offset must land on the first byte of the object's own header: an entry of
        // 0000000015 for k = 1 means that "1 0 obj\n" starts at byte 15. An offset that is one
        // byte out, or two entries swapped, fails here.
        const std::uint64_t offset = number_at(entry, 0);
        const std::string head = std::to_string(k) + " 0 obj\n";
        EXPECT_EQ(file.compare(offset, head.size(), head), 0) << "object " << k;
    }
    const std::string trailer = "trailer\n<< /Size " + std::to_string(count) +
                                " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + std::to_string(xref) +
                                "\n%%EOF\n";
    // After the loop, line is still at the last entry, so the trailer starts 20 bytes on. The
    // substring runs to the end of the file, so extra bytes after %%EOF fail as well.
    EXPECT_EQ(file.substr(line + 20), trailer);
    // The count in the table includes the free entry 0, which is no object.
    return count - 1;
}

// Returns width and height of each page as the text written in the file, such as "595.28 841.89",
// in file order. Keeping them as text lets the tests see the rounding and the number of decimals,
// which parsed numbers would hide.
std::vector<std::string> media_boxes(const std::string& file) {
    std::vector<std::string> out;
    const std::string key = "/MediaBox [0 0 ";
    for (std::size_t at = file.find(key); at != std::string::npos; at = file.find(key, at + 1)) {
        const std::size_t from = at + key.size();
        out.push_back(file.substr(from, file.find(']', from) - from));
    }
    return out;
}

// The tests that count with files_in rely on the directory holding nothing but what they wrote
// themselves.
class PdfWriterTest : public ScratchDir {};

TEST_F(PdfWriterTest, OneA4SideIsLaidOutAsSixObjects) {
    const RenderedSheet sheet = synthetic_sheet(1654, 2339, 595.2756f, 841.88983f);
    const fs::path path = dir_ / "one.pdf";
    ASSERT_TRUE(write_pdf(std::span(&sheet, 1), path, "One"));
    const std::string f = slurp(path);

    // The second header line is a comment of four bytes above 127, which tells other programs that
    // the file is binary. The header is 9 + 6 = 15 bytes long, so object 1 starts at 15, the
    // offset its entry must show below.
    EXPECT_EQ(f.substr(0, 15), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    EXPECT_EQ(f.substr(15, 8), "1 0 obj\n");
    EXPECT_EQ(check_xref(f), 6u);
    EXPECT_THAT(f, HasSubstr("\n0000000015 00000 n \n"));
    EXPECT_THAT(f, HasSubstr("<< /Size 7 /Root 1 0 R /Info 3 0 R >>"));
    EXPECT_THAT(f, HasSubstr("2 0 obj\n<< /Type /Pages /Kids [4 0 R] /Count 1 >>\nendobj\n"));
    EXPECT_THAT(f, HasSubstr("4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] "
                             "/Resources << /XObject << /Im0 6 0 R >> >> /Contents 5 0 R >>\n"
                             "endobj\n"));
    // 36 counts the characters from "q" to "Q"; the newline before endstream is not part of the
    // stream. The cm matrix scales the unit square, in which PDF draws images, to the whole page,
    // so it must carry the same numbers as the MediaBox.
    EXPECT_THAT(f, HasSubstr("5 0 obj\n<< /Length 36 >>\nstream\n"
                             "q 595.28 0 0 841.89 0 0 cm /Im0 Do Q\nendstream\nendobj\n"));

    // Ends just before the length, which depends on the encoder and is read from the file. That
    // length is then proved by the bytes around it: the data must end in the JPEG end marker FF D9
    // and be followed directly by endstream.
    const std::string image_head =
        "6 0 obj\n<< /Type /XObject /Subtype /Image /Width 1654 /Height 2339 /ColorSpace "
        "/DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length ";
    const std::size_t at = f.find(image_head);
    ASSERT_NE(at, std::string::npos);
    const std::size_t length = number_at(f, at + image_head.size());
    const std::size_t data = f.find(">>\nstream\n", at) + 10;
    EXPECT_EQ(f.substr(data, 3), "\xFF\xD8\xFF");  // JPEG start of image
    EXPECT_EQ(f.substr(data + length - 2, 2), "\xFF\xD9");
    EXPECT_EQ(f.substr(data + length, 18), "\nendstream\nendobj\n");
    // Baseline (SOF0, no progressive SOF2) with three components of the side's size.
    const std::string jpeg = f.substr(data, length);
    // Compressed JPEG data follows a byte FF with a stuffed 00 or a restart marker, so FF C0 and
    // FF C2 do not turn up in it by chance.
    const std::size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    EXPECT_EQ(jpeg.find("\xFF\xC2"), std::string::npos);
    // Four bytes are skipped: the marker and the segment's length. Then come 8 bits per sample,
    // the height 0x0923 = 2339, the width 0x0676 = 1654 and 3 components. The explicit size 6
    // makes the string exactly these bytes.
    EXPECT_EQ(jpeg.substr(sof + 4, 6), std::string("\x08\x09\x23\x06\x76\x03", 6));
}

// The JPEG streams of the file, in order.
std::vector<std::string> jpeg_streams(const std::string& f) {
    std::vector<std::string> out;
    const std::string key = "/Filter /DCTDecode /Length ";
    // Takes each stream by its declared length and not by looking for endstream, since the picture
    // data may hold any bytes. The 10 is the length of ">>\nstream\n".
    for (std::size_t at = f.find(key); at != std::string::npos; at = f.find(key, at + 1)) {
        const std::size_t length = number_at(f, at + key.size());
        const std::size_t data = f.find(">>\nstream\n", at) + 10;
        out.push_back(f.substr(data, length));
    }
    return out;
}

// Opaque sides skip the compositing; both ways the picture is the JPEG of the composited
// pixels at quality 88.
TEST_F(PdfWriterTest, EachPageHoldsTheJpegOfTheCompositedSide) {
    RenderedSheet opaque = synthetic_sheet(300, 200, 108, 72, 4);
    // Alpha is the fourth byte of each pixel. Setting all of them to 255 makes the whole side
    // opaque; the second side keeps its translucent pixels, so the two take different paths
    // through the writer.
    for (std::size_t i = 3; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 255;
    const RenderedSheet translucent = synthetic_sheet(300, 200, 108, 72, 5);
    const std::vector<RenderedSheet> sheets = {opaque, translucent};
    ASSERT_TRUE(write_pdf(sheets, dir_ / "j.pdf", "J"));
    const std::vector<std::string> streams = jpeg_streams(slurp(dir_ / "j.pdf"));
    ASSERT_EQ(streams.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const std::vector<std::uint8_t> rgb = sheet_to_rgb(sheets[i]);
        // The expected stream comes from the same encoder, so the bytes can be compared exactly. A
        // change of the writer's JPEG quality has to be made here too.
        auto jpeg = encode_jpeg(RgbPicture{rgb, 300, 200}, 88);
        ASSERT_TRUE(jpeg);
        EXPECT_EQ(streams[i], std::string(jpeg->begin(), jpeg->end())) << "side " << i + 1;
    }
}

// Sides handed over in the rasteriser's pixmaps are encoded from Cairo's rows as they are;
// the file is byte for byte the one of the same pixels as RGBA bytes, for opaque sides (read
// straight by the encoder) and for sides that are not (composited first).
TEST_F(PdfWriterTest, PixmapSidesGiveTheFileOfTheirRgbaBytes) {
    RenderedSheet opaque = synthetic_sheet(301, 157, 108, 56, 2);  // odd width
    for (std::size_t i = 3; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 255;
    RenderedSheet a4 = synthetic_sheet(1654, 2339, 595.2756f, 841.88983f, 3);
    for (std::size_t i = 3; i < a4.pixels.size(); i += 4) a4.pixels[i] = 255;
    // Opaque but for its very last pixel, which is transparent black: white once composited.
    RenderedSheet last_clear = opaque;
    // Colour is cleared along with alpha because the pixels are premultiplied, where no colour may
    // exceed its alpha. An opacity check that stopped short of the last pixel would take this side
    // for opaque and encode black in place of white.
    last_clear.pixels.back() = 0;
    std::fill_n(last_clear.pixels.end() - 4, 3, 0);
    const std::vector<RenderedSheet> rgba = {opaque, synthetic_sheet(300, 200, 108, 72, 5), a4,
                                             last_clear, synthetic_sheet(17, 1, 10, 1, 6)};
    std::vector<RenderedSheet> pixmaps;
    for (const RenderedSheet& s : rgba) pixmaps.push_back(as_pixmap_sheet(s));

    ASSERT_TRUE(write_pdf(rgba, dir_ / "rgba.pdf", "Same"));
    const std::string reference = slurp(dir_ / "rgba.pdf");
    // Makes sure the reference holds a picture for every side; otherwise two files that both lack
    // a page would compare equal.
    ASSERT_EQ(jpeg_streams(reference).size(), rgba.size());
    ASSERT_TRUE(write_pdf(pixmaps, dir_ / "pixmaps.pdf", "Same"));
    EXPECT_EQ(slurp(dir_ / "pixmaps.pdf"), reference) << "sheets given at once";
    // The same pixmaps once more, now through the callback and on three threads, so that the order
    // in which sides get finished cannot show in the file either.
    SheetSource source;
    source.count = pixmaps.size();
    source.concurrent = true;
    source.threads = 3;
    source.render = [&](std::size_t i) { return std::optional<RenderedSheet>(pixmaps[i]); };
    ASSERT_TRUE(write_pdf(source, dir_ / "source.pdf", "Same"));
    EXPECT_EQ(slurp(dir_ / "source.pdf"), reference) << "sheets from a source";
}

// Both sides decline to render, which is no error: a valid file with an empty page tree is written
// and the count returned is 0.
TEST_F(PdfWriterTest, NoSidesGiveTheThreeFixedObjects) {
    const fs::path path = dir_ / "empty.pdf";
    SheetSource none;
    none.count = 2;
    none.render = [](std::size_t) { return std::optional<RenderedSheet>(); };
    auto written = write_pdf(none, path, "Empty");
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, 0u);
    // The offsets follow from the lengths: the header takes 15 bytes, object 1 takes 49, object 2
    // takes 52 and object 3 takes 57, which gives 15, 64, 116 and, for the table, 173. Any change
    // to the fixed text or to the title moves them.
    EXPECT_EQ(slurp(path),
              "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"
              "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
              "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
              "3 0 obj\n<< /Title (Empty) /Producer (bindloom) >>\nendobj\n"
              "xref\n0 4\n0000000000 65535 f \n"
              "0000000015 00000 n \n0000000064 00000 n \n0000000116 00000 n \n"
              "trailer\n<< /Size 4 /Root 1 0 R /Info 3 0 R >>\nstartxref\n173\n%%EOF\n");
}

// Parentheses delimit a PDF string and a backslash escapes within it, so a title written as it
// stands could end the string early. The accented letters go too, as both of their UTF-8 bytes lie
// outside ASCII.
TEST_F(PdfWriterTest, TheTitleIsMadeSafe) {
    const fs::path path = dir_ / "t.pdf";
    ASSERT_TRUE(write_pdf(std::span<const RenderedSheet>(), path, "R\xC3\xA9sum\xC3\xA9 (Q4)"));
    EXPECT_THAT(slurp(path), HasSubstr("3 0 obj\n<< /Title (Rsum Q4) /Producer (bindloom) >>"));
}

TEST(ExportSidesInFlight, KeepsThePeakNearTheOneSidePeakOrWithinTheFloor) {
    constexpr std::uint64_t MB = 1 << 20;
    struct Case {
        std::uint64_t side, held;
        unsigned sides;
    };
    // Each row gives the bytes of one side, the bytes held besides, and the sides expected at
    // once. In the third row 1.1 x (450 + 20) = 517 MB, less the 450 held, leaves 67 MB, enough
    // for three sides of 20. The last two rows bracket the floor: 5 x 50 = 250 MB has to fit under
    // it, while 100 + 8 x 20 = 260 MB must not.
    const Case cases[] = {
        {400 * MB, 0, 1},          // heavy sides, nothing else held: one at a time
        {300 * MB, 300 * MB, 1},   // 1.1 x (300 + 300) leaves no room for a second
        {20 * MB, 450 * MB, 3},    // a long PDF's sides: 20 + 47 = 67 for sides in flight
        {100 * MB, 1000 * MB, 2},  // lighter sides next to large pictures
        {1 * MB, 1000 * MB, 8},    // never more than the pool's threads
        {0, 1000 * MB, 8},        {4000 * MB, 0, 1},  // always at least one
        {50 * MB, 0, 5},                              // light sides may share the floor
        {20 * MB, 100 * MB, 7},                       // what the floor leaves beside pictures
    };
    for (const Case& c : cases) {
        const unsigned n = export_sides_in_flight(c.side, c.held);
        EXPECT_EQ(n, c.sides) << c.side << " " << c.held;
        // The 10 percent bound applies only where there was a choice: a single side is allowed
        // whatever its size, and a total within the floor needs no further justification. A side
        // of 0 bytes adds nothing to the peak.
        if (c.side > 0 && n > 1 && c.held + n * c.side > kExportSidesFloorBytes) {
            EXPECT_LE(double(c.held + n * c.side), 1.1 * double(c.held + c.side));
        }
    }
}

// Only backslash, parentheses and bytes outside ASCII are dropped; newline and tab stay. The
// Japanese and emoji example shrinks to the single blank between them, so a title that was not
// empty can come out as good as empty.
TEST(PdfSafeText, KeepsAsciiWithoutBackslashAndParentheses) {
    EXPECT_EQ(pdf_safe_text("R\xC3\xA9sum\xC3\xA9 (Q4)"), "Rsum Q4");
    EXPECT_EQ(pdf_safe_text("a\\b(c)d"), "abcd");
    EXPECT_EQ(pdf_safe_text("two\nlines\t!"), "two\nlines\t!");
    EXPECT_EQ(pdf_safe_text("\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x84"), " ");
    EXPECT_EQ(pdf_safe_text(""), "");
}

// The range is half open and counts pages from 0; page i is object 4 + 3i, so the range 2 to 4
// gives 4 + 6 = 10 and 4 + 9 = 13. A range whose end lies at or before its start gives no
// references.
TEST(PageRefs, NumbersThePageObjects) {
    EXPECT_THAT(page_refs(0, 3), ElementsAre("4 0 R", "7 0 R", "10 0 R"));
    EXPECT_THAT(page_refs(2, 4), ElementsAre("10 0 R", "13 0 R"));
    EXPECT_TRUE(page_refs(3, 3).empty());
    EXPECT_TRUE(page_refs(5, 2).empty());
}

TEST_F(PdfWriterTest, SizesHaveTwoDecimalsRoundedFromTheFloatTiesToEven) {
    struct Case {
        float value;
        const char* text;
    };
    // 0.125 and 0.375 are exact in binary, so they are true ties: they go to the even digit, 0.12
    // down and 0.38 up. Rounding halves up would give 0.13 for the first and pass the second,
    // hence both are here.
    const Case cases[] =
        {
            {612.0f, "612.00"},      {595.2756f, "595.28"},  {841.88983f, "841.89"},
            {0.125f, "0.12"},        {0.375f, "0.38"},       {2.5f, "2.50"},
            {1.005f, "1.00"},  // the float is just below 1.005
            {1190.5511f, "1190.55"}, {419.52756f, "419.53"},
        };
    std::vector<RenderedSheet> sheets;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        sheets.push_back(tiny_sheet(c.value, 100.0f));
        expected.push_back(std::string(c.text) + " 100.00");
    }
    const fs::path path = dir_ / "sizes.pdf";
    ASSERT_TRUE(write_pdf(sheets, path, "Sizes"));
    const std::string f = slurp(path);
    EXPECT_EQ(media_boxes(f), expected);
    EXPECT_EQ(check_xref(f), 3 + 3 * std::size(cases));
}

TEST_F(PdfWriterTest, BypassPagesKeepTheirOwnSizes) {
    JobList list;
    Job job{"Mixed", {}};
    // The ids come from the list itself, as impose works on pages that belong to a JobList.
    // Rotation counts quarter turns, so a value of 1 swaps the sides of the Letter page: 612 x 792
    // has to come out as 792 x 612.
    auto add = [&](float w, float h, std::uint8_t rotation) {
        Page p;
        p.id = list.issue_page_id();
        p.w = w;
        p.h = h;
        p.rotation = rotation;
        job.pages.push_back(p);
    };
    add(595.2756f, 841.88983f, 0);  // A4
    add(612.0f, 792.0f, 1);         // Letter turned a quarter
    add(419.52756f, 595.2756f, 0);  // A5
    list.jobs.push_back(job);
    LayoutSettings settings;
    settings.bypass = true;
    settings.layout = LayoutMode::FourUp;  // bypass ignores the layout
    const std::vector<SheetSide> sides = impose(list, settings, {});
    ASSERT_EQ(sides.size(), 3u);

    std::vector<RenderedSheet> sheets;
    for (const SheetSide& side : sides) sheets.push_back(tiny_sheet(side.width, side.height));
    const fs::path path = dir_ / "bypass.pdf";
    ASSERT_TRUE(write_pdf(sheets, path, "Mixed"));
    const std::string f = slurp(path);
    EXPECT_THAT(media_boxes(f), ElementsAre("595.28 841.89", "792.00 612.00", "419.53 595.28"));
    EXPECT_THAT(f, HasSubstr("/Kids [4 0 R 7 0 R 10 0 R] /Count 3"));
    EXPECT_EQ(check_xref(f), 12u);
}

// Object numbers follow the pages written and not the source's indices: sides 0, 2 and 4 become
// objects 4, 7 and 10 without a gap. The widths 100, 102 and 104 show which sides were kept.
TEST_F(PdfWriterTest, SidesThatCannotBeRenderedAreLeftOut) {
    SheetSource source;
    source.count = 5;
    source.render = [](std::size_t i) -> std::optional<RenderedSheet> {
        if (i == 1 || i == 3) return std::nullopt;
        return tiny_sheet(100.0f + static_cast<float>(i), 200.0f);
    };
    const fs::path path = dir_ / "gaps.pdf";
    auto written = write_pdf(source, path, "Gaps");
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, 3u);
    const std::string f = slurp(path);
    EXPECT_THAT(media_boxes(f), ElementsAre("100.00 200.00", "102.00 200.00", "104.00 200.00"));
    EXPECT_THAT(f, HasSubstr("/Kids [4 0 R 7 0 R 10 0 R] /Count 3"));
    EXPECT_EQ(check_xref(f), 12u);
}

// The threads only share out the work: the bytes are those of encoding in order, and a
// source that is not safe on several threads is still called one index at a time, in order.
TEST_F(PdfWriterTest, TheFileIsTheSameOnAnyNumberOfThreads) {
    std::vector<RenderedSheet> sheets;
    // Every side differs in width, page size and seed, so two pages that changed places would
    // change the file.
    for (std::uint32_t i = 0; i < 9; ++i) {
        sheets.push_back(
            synthetic_sheet(200 + 10 * i, 300, 72.0f + static_cast<float>(i), 108.0f, i + 1));
    }
    // Set by the first run, one thread with a source that is not concurrent; every later
    // combination is compared with it.
    std::string reference;
    for (unsigned threads : {1u, 3u, 8u}) {
        for (bool concurrent : {false, true}) {
            std::atomic<int> inside{0};
            std::atomic<bool> overlapped{false};
            std::vector<std::size_t> order;
            SheetSource source;
            source.count = sheets.size();
            source.threads = threads;
            source.concurrent = concurrent;
            source.render = [&](std::size_t i) -> std::optional<RenderedSheet> {
                // fetch_add returns the count before the call, so anything but 0 means that
                // another call is still inside.
                if (inside.fetch_add(1) != 0) overlapped = true;
                // The vector has no lock, so it may be filled only when the calls are promised not
                // to overlap. With concurrent set, overlapping is allowed and neither the order
                // nor the flag is checked.
                if (!concurrent) order.push_back(i);
                inside.fetch_sub(1);
                return sheets[i];
            };
            const fs::path path = dir_ / "threads.pdf";
            ASSERT_TRUE(write_pdf(source, path, "Threads"));
            const std::string f = slurp(path);
            if (reference.empty()) reference = f;
            EXPECT_EQ(f, reference) << threads << " threads";
            if (!concurrent) {
                EXPECT_FALSE(overlapped);
                EXPECT_THAT(order, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8));
            }
        }
    }
    ASSERT_TRUE(write_pdf(sheets, dir_ / "span.pdf", "Threads"));
    EXPECT_EQ(slurp(dir_ / "span.pdf"), reference);
    EXPECT_EQ(check_xref(reference), 30u);
}

// An old file stands at the path before each failing export and must survive it byte for byte. The
// file count of 1 shows that no half-written file stays beside it.
TEST_F(PdfWriterTest, AFailedExportKeepsThePreviousFile) {
    const fs::path path = dir_ / "keep.pdf";
    ASSERT_TRUE(write_pdf(std::span<const RenderedSheet>(), path, "Old"));
    const std::string old = slurp(path);

    struct Case {
        const char* what;
        RenderedSheet bad;
    };
    RenderedSheet short_pixels = tiny_sheet(100, 100);
    // One pixel short: 1020 bytes in place of 16 x 16 x 4 = 1024.
    short_pixels.pixels.resize(short_pixels.pixels.size() - 4);
    RenderedSheet no_pixels;
    no_pixels.width_pt = no_pixels.height_pt = 10;
    RenderedSheet infinite = tiny_sheet(std::numeric_limits<float>::infinity(), 100);
    RenderedSheet too_wide = synthetic_sheet(70000, 1, 100, 100);  // beyond JPEG's limit
    RenderedSheet pixmap_too_small = as_pixmap_sheet(tiny_sheet(100, 100));
    // The side now claims 17 pixels a row while its pixmap still has 16. The copy below gets RGBA
    // bytes of the full 17 x 16 as well, which must not make up for the wrong pixmap.
    pixmap_too_small.width += 1;
    RenderedSheet pixmap_with_bytes = pixmap_too_small;  // the pixmap counts, not the bytes
    pixmap_with_bytes.pixels.resize(std::size_t{pixmap_with_bytes.width} *
                                    pixmap_with_bytes.height * 4);
    std::vector<Case> cases;
    cases.push_back({"short pixels", short_pixels});
    cases.push_back({"no pixels", no_pixels});
    cases.push_back({"infinite size", infinite});
    cases.push_back({"too wide", too_wide});
    cases.push_back({"pixmap of another size", pixmap_too_small});
    cases.push_back({"pixmap of another size beside whole bytes", pixmap_with_bytes});
    for (const Case& c : cases) {
        // The broken side stands between two good ones, so the export has to fail although its
        // first and last side are fine.
        std::vector<RenderedSheet> sheets = {tiny_sheet(10, 10), c.bad, tiny_sheet(10, 10)};
        auto r = write_pdf(sheets, path, "New");
        ASSERT_FALSE(r) << c.what;
        EXPECT_FALSE(r.error().empty()) << c.what;
        EXPECT_EQ(slurp(path), old) << c.what;
        EXPECT_EQ(files_in(dir_), 1u) << c.what;
    }
}

TEST_F(PdfWriterTest, TheFirstFailingSideGivesTheError) {
    SheetSource source;
    source.count = 12;
    source.threads = 4;
    // With four threads several broken sides can be in work at once, and a later one may fail
    // first. The error must still name the lowest, index 5, which the message counts from 1 as
    // side 6.
    source.render = [](std::size_t i) -> std::optional<RenderedSheet> {
        RenderedSheet s = tiny_sheet(10, 10);
        if (i >= 5) s.pixels.clear();  // every side from the sixth on is broken
        return s;
    };
    auto r = write_pdf(source, dir_ / "x.pdf", "X");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the picture of side 6 is incomplete");
    EXPECT_EQ(files_in(dir_), 0u);
}

// The parent directory does not exist and write_pdf does not create it; the caller gets the
// system's own message with its error number.
TEST_F(PdfWriterTest, FileErrorsCarryTheSystemText) {
    auto r = write_pdf(std::span<const RenderedSheet>(), dir_ / "missing" / "a.pdf", "A");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

TEST(SheetToRgb, CompositesOverWhite) {
    RenderedSheet s;
    s.width = 5;
    s.height = 1;
    s.pixels = {0,   0,  0,  0,    // transparent: white
                255, 0,  0,  255,  // opaque red
                64,  32, 0,  128,  // half covered
                200, 0,  0,  100,  // colour above alpha: clamped
                10,  20, 30, 255};
    // Colours are premultiplied, so over white each channel becomes c + 255 - alpha, at most 255.
    // The half covered pixel gives 64 + 127 = 191, 32 + 127 = 159 and 127; the one with colour
    // above its alpha gives 200 + 155 = 355, cut to 255, and not a wrapped 99.
    const std::vector<std::uint8_t> expected = {255, 255, 255, 255, 0,  0,  191, 159,
                                                127, 255, 155, 155, 10, 20, 30};
    EXPECT_EQ(sheet_to_rgb(s), expected);
    // A temporary selects the overload that may reuse the side's own buffer; it must agree with
    // the one that leaves its argument untouched.
    EXPECT_EQ(sheet_to_rgb(RenderedSheet(s)), expected);  // in place

    RenderedSheet held = as_pixmap_sheet(s);
    EXPECT_TRUE(has_whole_picture(held));
    EXPECT_FALSE(is_opaque(held));
    EXPECT_EQ(sheet_to_rgb(held), expected);
    // The moved-from side is looked at on purpose: releasing the pixmap as soon as it is read
    // keeps pixmap and RGB bytes from being held together any longer than needed.
    EXPECT_EQ(sheet_to_rgb(std::move(held)), expected);
    EXPECT_EQ(held.pixmap, nullptr) << "the pixmap is let go of once read";

    // A pixmap of another size gives its pixels in row order and white after them, as
    // bytes of that length do.
    RenderedSheet wider = s;
    // Five pixels for a width of 7 leave two without data. Those come out white, and
    // has_whole_picture is what tells such a side from a complete one.
    wider.width = 7;
    RenderedSheet wider_held = as_pixmap_sheet(s);
    wider_held.width = 7;
    EXPECT_FALSE(has_whole_picture(wider_held));
    EXPECT_EQ(sheet_to_rgb(wider_held), sheet_to_rgb(wider));
    EXPECT_EQ(sheet_to_rgb(std::move(wider_held)), sheet_to_rgb(std::move(wider)));
}

TEST(SuggestedPdfName, DropsPathSeparatorsAndControlCharacters) {
    struct Case {
        const char* title;
        const char* name;
    };
    const Case cases[] = {
        {"R\xC3\xA9sum\xC3\xA9 (Q4)", "R\xC3\xA9sum\xC3\xA9 (Q4).pdf"},  // otherwise unchanged
        {"../../.ssh/authorized_keys", ".....sshauthorized_keys.pdf"},
        {"C:\\Users\\x\\report", "C:Usersxreport.pdf"},
        {"two\nlines\r\tand\x1b[31m", "twolinesand[31m.pdf"},
        {"del\x7f and next line\xC2\x85!", "del and next line!.pdf"},
        {"\xC2\xA9 2024", "\xC2\xA9 2024.pdf"},  // a C2 lead byte that is no control stays
        {"", ".pdf"},
    };
    for (const Case& c : cases) EXPECT_EQ(suggested_pdf_name(c.title), c.name) << c.title;
}

// An empty list gives an empty title. The first job decides even when it has no pages and
// therefore contributes nothing to the file.
TEST(PdfTitle, IsTheFirstJobsNameEvenWithoutPages) {
    JobList list;
    EXPECT_EQ(pdf_title(list), "");
    list.jobs.push_back(Job{"First (empty)", {}});
    Page p;
    p.id = 1;
    list.jobs.push_back(Job{"Second", {p}});
    EXPECT_EQ(pdf_title(list), "First (empty)");
}

}  // namespace
}  // namespace qb
