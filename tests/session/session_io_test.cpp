/*
 * Checks saving a job list to a session file and opening it again, using real pictures, PDFs,
 * pipes and links in a temporary folder. The round-trip tests build a JobList with page(), write
 * it with save_session, read it into another list with load_session and compare the jobs with
 * expect_same_document. Loading appends to the list it is given and takes page identifiers from
 * that list's counter, so some tests start from a list that already holds a job. Other tests feed
 * in hand-written or unusable files, and check that a failed save or load changes nothing.
 */
#include "session/session_io.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.h"
#include "fixtures/pdf_fixture.h"
#include "loaders/file_jobs.h"
#include "loaders/pdf_loader.h"
#include "platform/codecs.h"
#include "platform/pdf_renderer.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

// A picture with a gradient, so that every pixel tells where it came from.
std::vector<std::uint8_t> gradient(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(std::size_t{y} * w + x) * 4];
            // Values wrap at 256: column 40 gives 280, stored as 24. Because 7 and 5 are odd, the
            // first 256 columns have distinct reds and the first 256 rows distinct greens; a
            // larger picture would repeat.
            p[0] = std::uint8_t(x * 7), p[1] = std::uint8_t(y * 5), p[2] = 128, p[3] = 255;
        }
    }
    return px;
}

void write_png(const fs::path& path, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> px = gradient(w, h);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr), 0);
}

PageImageRef picture_of(const fs::path& path) {
    std::string bytes = read_bytes(path);
    auto d = decode_picture(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(d.has_value());
    return make_page_image(d->width, d->height, std::move(d->rgba));
}

Note note(NoteKind kind, std::string text, float x) {
    Note n;
    n.kind = kind;
    n.text = std::move(text);
    n.x = x, n.y = 20.5f, n.w = 100, n.h = 40, n.angle = -45;
    n.color = {200, 10, 30};
    return n;
}

Page page(JobList& list, float w, float h, std::uint8_t rotation, PageContent content,
          std::vector<Note> notes = {}) {
    Page p;
    p.id = list.issue_page_id();
    p.w = w, p.h = h, p.rotation = rotation;
    p.content = std::move(content);
    p.notes = std::move(notes);
    return p;
}

// Everything but the identifiers and the pixels; pictures compare by their pixels.
void expect_same_document(const Job& want, const Job& got) {
    EXPECT_EQ(got.name, want.name);
    ASSERT_EQ(got.pages.size(), want.pages.size());
    for (std::size_t k = 0; k < want.pages.size(); ++k) {
        SCOPED_TRACE("page " + std::to_string(k));
        const Page& a = want.pages[k];
        const Page& b = got.pages[k];
        EXPECT_EQ(b.w, a.w);
        EXPECT_EQ(b.h, a.h);
        EXPECT_EQ(b.rotation, a.rotation);
        EXPECT_EQ(b.notes, a.notes);
        ASSERT_EQ(b.content.value.index(), a.content.value.index());
        if (auto* im = std::get_if<PageContent::Image>(&a.content.value)) {
            auto& gm = std::get<PageContent::Image>(b.content.value);
            EXPECT_EQ(gm.path, im->path);
            EXPECT_EQ(gm.index, im->index);
            ASSERT_TRUE(gm.image);
            EXPECT_EQ(gm.image->width, im->image->width);
            EXPECT_EQ(gm.image->height, im->image->height);
            EXPECT_TRUE(gm.image->pixels == im->image->pixels);
        }
    }
    // std::span(&want, 1) views one job as a list of one. The loop above checks just the kind of
    // text, sample and letterhead pages, so their contents are compared here, through the saved
    // form.
    std::vector<SavedJob> sa = to_saved_jobs(std::span(&want, 1));
    std::vector<SavedJob> sb = to_saved_jobs(std::span(&got, 1));
    EXPECT_EQ(sa, sb);
}

class SessionIo : public ::testing::Test {
  protected:
    TempDir dir;
};

TEST_F(SessionIo, RealDocumentRoundTrip) {
    const fs::path pdf = dir / "report.pdf";
    // The three sizes differ, and pages 0 and 2 are used. PDF page 2 becomes the second page of
    // the job, so mixing up the index in the PDF with the position in the job would show.
    test::write_pdf(pdf, {{612, 792}, {595.2756, 841.8898}, {792, 612}});
    const fs::path wide = dir / "wide.png";
    const fs::path tall = dir / "tall picture é.png";
    write_png(wide, 60, 40);
    write_png(tall, 30, 50);

    JobList doc;
    SizePt a4 = paper_size(PaperSize::A4);
    Job mixed{"Mixed \"job\"", {}};
    // The 150 has to match what load_session draws with, because the loaded pixels are later
    // compared with these for exact equality.
    auto pdf0 = render_pdf_page(pdf, 0, 150);
    auto pdf2 = render_pdf_page(pdf, 2, 150);
    ASSERT_TRUE(pdf0 && pdf2);
    mixed.pages.push_back(page(doc, 612, 792, 0, PageContent::Image{pdf.string(), 0, *pdf0},
                               {note(NoteKind::Sticky, "Check\tthis", 30)}));
    mixed.pages.push_back(page(doc, 792, 612, 3, PageContent::Image{pdf.string(), 2, *pdf2}));
    // The four pages of this job cover rotations 0, 3, 1 and 2. std::nullopt stands where a
    // picture has no page index, unlike a PDF page.
    mixed.pages.push_back(page(doc, a4.h, a4.w, 1,
                               PageContent::Image{wide.string(), std::nullopt, picture_of(wide)}));
    mixed.pages.push_back(
        page(doc, a4.w, a4.h, 2, PageContent::Image{tall.string(), std::nullopt, picture_of(tall)},
             {note(NoteKind::Highlight, "", 1), note(NoteKind::Ellipse, "o", 2)}));
    Job other{"Other", {}};
    other.pages.push_back(page(doc, a4.w, a4.h, 0, PageContent::Sample{"Meeting Notes", 2, 29}));
    other.pages.push_back(page(doc, 612, 1008, 0, PageContent::Text{{"line 1", "", "é"}, true}));
    other.pages.push_back(page(doc, 522, 756, 0, PageContent::Blank{}));
    other.pages.push_back(
        page(doc, 612, 792, 0, PageContent::Letterhead{"Your Company", {1, 2, 3}}));
    doc.jobs = {mixed, other, Job{"empty", {}}};

    LayoutSettings settings = LayoutSettings::with_printer("Office printer");
    settings.paper = PaperSize::Legal;
    settings.copies = 3;
    settings.layout = LayoutMode::Booklet;
    settings.gutter_in = 0.25f;
    settings.enlarge = 0;
    settings.letterhead = 7;

    const fs::path file = dir / "session.qbs";
    auto saved = save_session(doc, settings, file);
    ASSERT_TRUE(saved.has_value()) << saved.error();

    JobList loaded;
    // The list already has a job and a counter of 9. Loading must keep that job, append after it
    // and give the first new page identifier 10.
    loaded.jobs.push_back(Job{"already open", {}});
    loaded.next_page_id = 9;
    auto result = load_session(loaded, file);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->settings, settings);
    EXPECT_EQ(result->pages_not_loaded, 0u);
    ASSERT_EQ(loaded.jobs.size(), 4u);
    EXPECT_EQ(loaded.jobs[0].name, "already open");
    for (std::size_t j = 0; j < doc.jobs.size(); ++j) {
        expect_same_document(doc.jobs[j], loaded.jobs[j + 1]);
    }
    // Identifiers continue from the list's counter, in file order.
    std::uint64_t id = 9;
    for (const Job& job : loaded.jobs) {
        for (const Page& p : job.pages) EXPECT_EQ(p.id, ++id);
    }
    // The counter holds the last identifier handed out: four pages in each of the first two saved
    // jobs and none in the third make eight, and 9 + 8 = 17.
    EXPECT_EQ(loaded.next_page_id, 17u);

    // Opening the same file again appends a second copy with new identifiers.
    ASSERT_TRUE(load_session(loaded, file).has_value());
    ASSERT_EQ(loaded.jobs.size(), 7u);
    EXPECT_EQ(loaded.jobs[4].pages.front().id, 18u);
    expect_same_document(doc.jobs[0], loaded.jobs[4]);

    // Saving what was loaded writes the same bytes.
    const fs::path again = dir / "again.qbs";
    JobList copy;
    // Takes indexes 1 to 3, the first loaded copy. The job that was open before and the second
    // copy stay out, since the result must match the first file byte for byte.
    copy.jobs.assign(loaded.jobs.begin() + 1, loaded.jobs.begin() + 4);
    ASSERT_TRUE(save_session(copy, result->settings, again).has_value());
    EXPECT_EQ(read_bytes(again), read_bytes(file));

    // No temporary file is left beside the session.
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 5u);  // pdf, two pictures, two sessions
}

TEST_F(SessionIo, PagesThatCannotBeLoadedBecomeBlankWithTheirNotes) {
    const fs::path pdf = dir / "two.pdf";
    test::write_pdf(pdf, test::letter_pages(2));
    const fs::path gone = dir / "gone.png";
    write_png(gone, 10, 10);
    const fs::path fifo = dir / "pipe.png";
    // Opening a pipe for reading normally waits until something opens it for writing. Nothing does
    // here, so a loader that simply opened the path would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    JobList doc;
    Job job{"j", {}};
    std::vector<Note> notes = {note(NoteKind::Stamp, "APPROVED", 5)};
    job.pages.push_back(page(doc, 100, 200, 1,
                             PageContent::Image{gone.string(), std::nullopt, picture_of(gone)},
                             notes));
    // The PDF has two pages, so index 5 does not exist, while index 1 on the next page does.
    // Saving works with null images: the session names the source, and loading reads the picture
    // anew.
    job.pages.push_back(page(doc, 612, 792, 0, PageContent::Image{pdf.string(), 5, nullptr}));
    job.pages.push_back(page(doc, 612, 792, 0, PageContent::Image{pdf.string(), 1, nullptr}));
    job.pages.push_back(
        page(doc, 50, 60, 0, PageContent::Image{fifo.string(), std::nullopt, nullptr}, notes));
    job.pages.push_back(
        page(doc, 50, 60, 0, PageContent::Image{"/dev/zero", std::nullopt, nullptr}));
    job.pages.push_back(page(doc, 50, 60, 0, PageContent::Image{dir.path().string(), 0, nullptr}));
    doc.jobs.push_back(job);
    const fs::path file = dir / "s.qbs";
    ASSERT_TRUE(save_session(doc, LayoutSettings{}, file).has_value());
    fs::remove(gone);

    JobList loaded;
    auto result = load_session(loaded, file);
    ASSERT_TRUE(result.has_value()) << result.error();
    // Five of the six fail: the removed picture, PDF index 5, the pipe, the endless device and the
    // folder. The load as a whole still succeeds, and each failed page becomes blank at its old
    // place.
    EXPECT_EQ(result->pages_not_loaded, 5u);
    const auto& pages = loaded.jobs.at(0).pages;
    ASSERT_EQ(pages.size(), 6u);
    for (std::size_t k : {0, 1, 3, 4, 5}) {
        EXPECT_TRUE(std::holds_alternative<PageContent::Blank>(pages[k].content.value)) << k;
    }
    EXPECT_EQ(pages[0].w, 100.0f);
    EXPECT_EQ(pages[0].h, 200.0f);
    EXPECT_EQ(pages[0].rotation, 1);
    EXPECT_EQ(pages[0].notes, notes);
    EXPECT_EQ(pages[3].notes, notes);
    auto& good = std::get<PageContent::Image>(pages[2].content.value);
    auto direct = render_pdf_page(pdf, 1, 150);
    ASSERT_TRUE(good.image && direct);
    EXPECT_TRUE(good.image->pixels == (*direct)->pixels);  // same pixels as drawn alone

    EXPECT_EQ(opened_session_status("s.qbs", 0), "Opened s.qbs");
    EXPECT_EQ(opened_session_status("s.qbs", 1),
              "Opened s.qbs (1 page could not be loaded and is blank)");
    EXPECT_EQ(opened_session_status("s.qbs", 5),
              "Opened s.qbs (5 pages could not be loaded and are blank)");
}

TEST_F(SessionIo, OnePictureNamedTwiceIsReadOnce) {
    const fs::path pic = dir / "p.png";
    write_png(pic, 8, 8);
    JobList doc;
    Job job{"j", {}};
    for (int k = 0; k < 2; ++k) {
        job.pages.push_back(
            page(doc, 10, 10, 0, PageContent::Image{pic.string(), std::nullopt, nullptr}));
    }
    doc.jobs.push_back(job);
    ASSERT_TRUE(save_session(doc, LayoutSettings{}, dir / "s.qbs").has_value());
    JobList loaded;
    ASSERT_TRUE(load_session(loaded, dir / "s.qbs").has_value());
    auto& a = std::get<PageContent::Image>(loaded.jobs[0].pages[0].content.value);
    auto& b = std::get<PageContent::Image>(loaded.jobs[0].pages[1].content.value);
    EXPECT_TRUE(a.image && a.image == b.image);
}

// Pictures and PDF pages are shared by the file, not by the text of its name: one file
// named six ways is read once, and each of its PDF pages drawn once.
TEST_F(SessionIo, OneFileNamedManyWaysIsReadOnce) {
    fs::create_directories(dir / "d");
    write_png(dir / "d" / "big.png", 8, 8);
    test::write_pdf(dir / "d" / "doc.pdf", {{612, 792}});
    // A relative link target is resolved from the folder that holds the link, so these work
    // whatever the current folder is.
    fs::create_symlink("d/big.png", dir / "link.png");
    fs::create_symlink("d/doc.pdf", dir / "link.pdf");
    const fs::path cwd = fs::current_path();
    // Gives six spellings of one file: the plain path, a dot step, doubled slashes, a step up and
    // back, a symbolic link, and a path relative to the current folder. The last resolves only
    // while the current folder stays the same, so nothing may change it before the load.
    auto spellings = [&](const std::string& name, const std::string& link) {
        const std::string d = dir.path().string();
        return std::vector<std::string>{
            d + "/d/" + name,   d + "/d/./" + name,
            d + "//d//" + name, d + "/d/../d/" + name,
            d + "/" + link,     fs::relative(dir / "d" / name, cwd).string()};
    };
    JobList doc;
    Job job{"j", {}};
    for (const std::string& path : spellings("big.png", "link.png")) {
        job.pages.push_back(page(doc, 10, 10, 0, PageContent::Image{path, std::nullopt, nullptr}));
    }
    for (const std::string& path : spellings("doc.pdf", "link.pdf")) {
        job.pages.push_back(page(doc, 612, 792, 0, PageContent::Image{path, 0, nullptr}));
    }
    doc.jobs.push_back(job);
    ASSERT_TRUE(save_session(doc, LayoutSettings{}, dir / "s.qbs").has_value());

    JobList loaded;
    auto r = load_session(loaded, dir / "s.qbs");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->pages_not_loaded, 0u);
    std::set<const PageImage*> pictures, pdf_pages;
    // Pages 0 to 5 name the picture and 6 to 11 the PDF page. The sets hold addresses, so a single
    // element means that six pages share one image, while each page must still keep its own
    // spelling of the path.
    for (std::size_t k = 0; k < 12; ++k) {
        auto& im = std::get<PageContent::Image>(loaded.jobs[0].pages[k].content.value);
        EXPECT_EQ(im.path, std::get<PageContent::Image>(job.pages[k].content.value).path);
        (k < 6 ? pictures : pdf_pages).insert(im.image.get());
    }
    EXPECT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pdf_pages.size(), 1u);
}

TEST_F(SessionIo, ValuesTheInterfaceNeverMakesAreBroughtIntoRange) {
    // Writes the session by hand instead of through save_session. The numbers are pasted in as
    // text, so a case can hold values that saving would not normally produce.
    auto load = [&](const std::string& settings, const std::string& w, const std::string& h) {
        std::string text = R"({"format": "quirebind-session-1", "jobs": [{"name": "j", "pages": [)"
                           R"({"w": )" +
                           w + R"(, "h": )" + h +
                           R"(, "content": "Blank", "rotation": 7, "notes": []}]}], "settings": )" +
                           settings + "}";
        write_bytes(dir / "s.qbs", text);
        JobList list;
        auto r = load_session(list, dir / "s.qbs");
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
        return std::pair{r.value_or(LoadedSession{}), list};
    };
    // 4000000000 fits an unsigned 32-bit number but not a signed one; it must come down to 999
    // rather than be refused. A width of 0 and a height of -5 both become 1, while the other
    // settings given here come back as written.
    auto [huge, list1] = load(R"({"copies": 4000000000, "enlarge": 0, "letterhead": 99,
                                  "lightness": 4000, "sub_booklet_sheets": 0})",
                              "0", "-5");
    EXPECT_EQ(huge.settings.copies, 999u);
    EXPECT_EQ(huge.settings.enlarge, 0u);  // kept: an out-of-range value the readers expect
    EXPECT_EQ(huge.settings.letterhead, 99u);
    EXPECT_EQ(huge.settings.lightness, 4000u);
    EXPECT_EQ(huge.settings.sub_booklet_sheets, 0u);
    EXPECT_EQ(list1.jobs[0].pages[0].w, 1.0f);
    EXPECT_EQ(list1.jobs[0].pages[0].h, 1.0f);
    EXPECT_EQ(list1.jobs[0].pages[0].rotation, 7);  // no check of the rotation's range

    // Settings that name a single field are accepted. Zero copies go up to 1, and 3e38 lies just
    // below the largest float, about 3.4e38, so it is still finite.
    auto [zero, list2] = load(R"({"copies": 0})", "3e38", "612.5");
    EXPECT_EQ(zero.settings.copies, 1u);
    EXPECT_EQ(list2.jobs[0].pages[0].w, 3e38f);  // kept, as a PDF page would keep it
    EXPECT_EQ(list2.jobs[0].pages[0].h, 612.5f);
}

// The jobs of `doc` saved as a session and opened again into an empty list, or none when
// that fails; every picture and PDF page must have been read again.
std::optional<JobList> reopened(const JobList& doc, const fs::path& file) {
    if (!save_session(doc, LayoutSettings{}, file)) return std::nullopt;
    JobList loaded;
    auto r = load_session(loaded, file);
    if (!r || r->pages_not_loaded != 0) return std::nullopt;
    return loaded;
}

// The job of a PDF as opening the file makes it.
JobList opened_pdf(const fs::path& pdf) {
    JobList doc;
    auto opened = load_pdf_pages(pdf);
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error());
    // When the PDF cannot be read the list stays without jobs, which is why the callers assert the
    // number of jobs before they index into it.
    if (opened) pdf_job(doc, file_name_text(pdf), pdf, std::move(opened->pages));
    return doc;
}

// A page reopens with the shape it was saved with, however long or wide: a PDF page as
// its document declares it, drawn again as when the document was opened.
TEST_F(SessionIo, ReopenedPagesKeepTheirShape) {
    const fs::path pdf = dir / "strip.pdf";
    test::write_pdf(pdf, {{100, 20000}, {20000, 100}});
    JobList doc = opened_pdf(pdf);
    ASSERT_EQ(doc.jobs.size(), 1u);
    ASSERT_EQ(doc.jobs[0].pages.size(), 2u);
    // This size and the next must come back unchanged. A width of 0.25 is kept because it is
    // positive, although a width of 0 is raised to 1 on load.
    doc.jobs[0].pages.push_back(page(doc, 14400.5f, 3, 0, PageContent::Blank{}));
    doc.jobs[0].pages.push_back(page(doc, 0.25f, 1e7f, 1, PageContent::Blank{}));
    auto loaded = reopened(doc, dir / "s.qbs");
    ASSERT_TRUE(loaded.has_value());
    expect_same_document(doc.jobs[0], loaded->jobs[0]);
    // The comparison above would also pass if opening and reopening both altered the size in the
    // same way, so the literal numbers are checked too.
    EXPECT_EQ(loaded->jobs[0].pages[0].w, 100.0f);
    EXPECT_EQ(loaded->jobs[0].pages[0].h, 20000.0f);
}

// A one-page PDF of `size` bytes, most of them a stream of zeros that nothing reads: the
// file is sparse, so it costs no disk, and the stream keeps the reader from scanning them.
void write_padded_pdf(const fs::path& path, std::uint64_t size) {
    // Objects 1 to 3 describe the page. The padding stream becomes object 4, which the table
    // below, made for objects 0 to 3, does not list.
    const std::string objects[] = {
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n",
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n",
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>\nendobj\n"};
    std::string head = "%PDF-1.4\n";
    std::string xref = "xref\n0 4\n0000000000 65535 f \n";
    for (const std::string& object : objects) {
        // The offset is taken before the object is appended, so it points at the object's first
        // byte. The first entry reads 0000000009, the length of the header line. Table entries
        // have a fixed width of 20 bytes, hence the padding.
        xref += fmt::format("{:010} 00000 n \n", head.size());
        head += object;
    }
    xref = "\nendstream\nendobj\n" + xref + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n";
    const std::string end = "\n%%EOF\n";
    // The offset of the table ends the file; it has as many digits as the size here.
    const std::size_t digits = std::to_string(size).size();
    // Works backwards from the wanted size: what remains after taking off the trailer, the digits
    // of the offset and the end mark is where the zeros stop. For 545259520 bytes the offset takes
    // 9 digits.
    const std::uint64_t stream_end = size - xref.size() - end.size() - digits;
    // Used just for its length. The number is padded to 19 digits here and in the real line below,
    // so the line is equally long whatever the stream length turns out to be.
    const std::string stream_start = "4 0 obj\n<< /Length 0000000000000000000 >>\nstream\n";
    const std::uint64_t length = stream_end - head.size() - stream_start.size();
    head += fmt::format("4 0 obj\n<< /Length {:019} >>\nstream\n", length);
    // The table starts 18 bytes after the zeros, behind the line break, endstream, line break,
    // endobj and line break: 1 + 9 + 1 + 6 + 1.
    const std::string tail = xref + std::to_string(stream_end + 18) + end;
    // Fails when the offset has fewer digits than the size, which happens for sizes just above a
    // power of ten.
    ASSERT_EQ(stream_end + tail.size(), size);
    std::ofstream out(path, std::ios::binary);
    out << head;
    out.seekp(static_cast<std::streamoff>(stream_end));
    out << tail;
}

// A PDF that opens also reopens from a session: both read it under one size cap.
TEST_F(SessionIo, APdfThatOpensAlsoReopens) {
    const fs::path pdf = dir / "large.pdf";
    const std::uint64_t size = std::uint64_t{520} << 20;  // beyond the cap reopening once had
    ASSERT_LT(size, kMaxPdfFileBytes);
    write_padded_pdf(pdf, size);
    ASSERT_EQ(fs::file_size(pdf), size);
    JobList doc = opened_pdf(pdf);
    ASSERT_EQ(doc.jobs.size(), 1u);
    ASSERT_EQ(doc.jobs[0].pages.size(), 1u);
    auto loaded = reopened(doc, dir / "s.qbs");
    ASSERT_TRUE(loaded.has_value());
    expect_same_document(doc.jobs[0], loaded->jobs[0]);
}

TEST_F(SessionIo, LoadFailuresLeaveTheListAlone) {
    JobList list;
    list.jobs.push_back(Job{"mine", {}});
    // One job and a counter of 4 make a partial load visible: an added job or an issued identifier
    // would change the numbers checked at the end.
    list.next_page_id = 4;
    const fs::path text = dir / "notes.qbs";
    write_bytes(text, "just some text\n");
    const fs::path fifo = dir / "pipe.qbs";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The byte E9 on its own is not valid UTF-8. It can still be part of a file name here, but the
    // message must show the replacement character, EF BF BD, in its place. The file is empty, so
    // the parser stops at column 0.
    const fs::path invalid = dir / "caf\xE9.qbs";
    write_bytes(invalid, "");

    struct Case {
        fs::path path;
        std::string error;
    };
    const Case cases[] = {
        {dir / "missing.qbs", "No such file or directory (os error 2)"},
        {dir.path(), "Is a directory (os error 21)"},
        {fifo, "not a regular file"},
        {"/dev/null", "not a regular file"},
        {text,
         "\"" + text.string() + "\" is not a session file (expected value at line 1 column 1)."},
        {invalid, "\"" + (dir.path() / "caf\xEF\xBF\xBD.qbs").string() +
                      "\" is not a session file (EOF while parsing a value at line 1 column 0)."},
    };
    for (const Case& c : cases) {
        auto r = load_session(list, c.path);
        ASSERT_FALSE(r.has_value()) << c.path;
        EXPECT_EQ(r.error(), c.error);
    }
    ASSERT_EQ(list.jobs.size(), 1u);
    EXPECT_EQ(list.next_page_id, 4u);
}

TEST_F(SessionIo, EmptyJobListSavesAndLoadsNothing) {
    const fs::path file = dir / "empty.qbs";
    LayoutSettings settings = LayoutSettings::with_printer("");
    ASSERT_TRUE(save_session(JobList{}, settings, file).has_value());
    EXPECT_NE(read_bytes(file).find("\"jobs\": [],"), std::string::npos);
    JobList list;
    auto r = load_session(list, file);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(list.jobs.empty());
    EXPECT_EQ(r->settings, settings);

    // The longest name the system allows still saves: the temporary name is cut short.
    const fs::path longest = dir / (std::string(251, 'n') + ".qbs");
    // The 251 letters and the four characters of .qbs make 255 bytes, the usual limit for a single
    // name on Linux, so a temporary name made by adding to it would be refused.
    ASSERT_TRUE(save_session(JobList{}, settings, longest).has_value());
    EXPECT_TRUE(load_session(list, longest).has_value());
}

TEST_F(SessionIo, FailedSaveNeverDestroysTheOldFile) {
    const fs::path file = dir / "s.qbs";
    write_bytes(file, "old session");
    ::chmod(file.c_str(), 0600);

    JobList doc;
    Job job{"j", {}};
    for (int k = 0; k < 200; ++k) {
        job.pages.push_back(page(doc, 612, 792, 0, PageContent::Text{{"some text"}, true}));
    }
    doc.jobs.push_back(job);

    // The disk fills up halfway through the write.
    std::signal(SIGXFSZ, SIG_IGN);
    // With the signal ignored, a write past the limit returns EFBIG, which is error 27. By default
    // the signal would end the whole test process.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Nothing is asserted until the old limit is back, because a failed ASSERT leaves the test at
    // once and later tests in this process would keep the 4096-byte limit.
    auto r = save_session(doc, LayoutSettings{}, file);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "File too large (os error 27)");
    EXPECT_EQ(read_bytes(file), "old session");

    // A picture path that is not UTF-8 stops the save before anything is written.
    JobList bad;
    bad.jobs.push_back(
        Job{"j", {page(bad, 1, 1, 0, PageContent::Image{"/tmp/\xE9.png", std::nullopt, nullptr})}});
    auto r2 = save_session(bad, LayoutSettings{}, file);
    ASSERT_FALSE(r2.has_value());
    EXPECT_EQ(r2.error(), "path contains invalid UTF-8 characters");
    EXPECT_EQ(read_bytes(file), "old session");

    // A folder that does not exist: the system's text, nothing created.
    auto r3 = save_session(doc, LayoutSettings{}, dir / "no" / "s.qbs");
    ASSERT_FALSE(r3.has_value());
    EXPECT_EQ(r3.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(dir / "no"));

    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);  // no temporary file left behind

    // A save that works replaces the file and keeps its permissions.
    ASSERT_TRUE(save_session(doc, LayoutSettings{}, file).has_value());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    JobList list;
    ASSERT_TRUE(load_session(list, file).has_value());
    EXPECT_EQ(list.jobs.at(0).pages.size(), 200u);
}

TEST_F(SessionIo, SavingThroughALinkReplacesTheLinkedFile) {
    fs::create_directories(dir / "real");
    const fs::path real = dir / "real" / "s.qbs";
    write_bytes(real, "old");
    const fs::path link = dir / "link.qbs";
    fs::create_symlink(real, link);
    ASSERT_TRUE(save_session(JobList{}, LayoutSettings{}, link).has_value());
    // Renaming a new file over the link's own path would turn the link into a regular file and
    // leave the old content in the real one; these two checks catch both.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(read_bytes(real).find("quirebind-session-1"), std::string::npos);
}

}  // namespace
}  // namespace qb
