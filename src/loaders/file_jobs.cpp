/*
 * Turns loaded files into jobs at the end of the job list. Text is cut into lines, then into
 * pieces of limited length, then into pages; a picture becomes one page, and a PDF one page for
 * each image handed in. Page identifiers come from the list itself, and the finished job is added
 * last, so a text that is too long adds nothing.
 */
#include "loaders/file_jobs.h"

#include <fmt/format.h>

#include <iterator>
#include <utility>

#include "base/utf8.h"

namespace qb {

namespace {

// Calls `take` with each line, without its line ending, until it returns false.
template <class Take>
void for_each_line(std::string_view text, Take take) {
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A carriage return is dropped just before a newline; one at the very end of the text
        // stays. A final newline adds no empty line, because the loop ends once nothing is left.
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!take(line) || nl == std::string_view::npos) return;
        text.remove_prefix(nl + 1);
    }
}

std::string expand_tabs(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    // Going byte by byte is enough for UTF-8, where a tab's value cannot occur inside a longer
    // character. A tab becomes four spaces whatever its column.
    for (char c : line) {
        if (c == '\t') {
            out += "    ";
        } else {
            out += c;
        }
    }
    return out;
}

Page new_page(JobList& list, SizePt size, PageContent content) {
    Page page;
    page.id = list.issue_page_id();
    page.w = size.w;
    page.h = size.h;
    page.content = std::move(content);
    return page;
}

}  // namespace

std::expected<void, std::string> text_file_job(JobList& list, const std::filesystem::path& path,
                                               std::string_view text, PaperSize paper) {
    const SizePt size = paper_size(paper);
    Job job;
    job.name = file_name_text(path);

    constexpr std::size_t kMaxPieces = kMaxTextPages * kTextPageLines;
    std::vector<std::string> pieces;
    for_each_line(text, [&](std::string_view line) {
        for (std::string& piece : utf8_chunks(expand_tabs(line), kTextLineChars)) {
            pieces.push_back(std::move(piece));
        }
        // Stops reading once the limit is passed, so a huge file is not split to its end. Exactly
        // kMaxPieces still fits.
        return pieces.size() <= kMaxPieces;
    });
    if (pieces.size() > kMaxPieces) {
        return std::unexpected(fmt::format("the text makes more than {} pages", kMaxTextPages));
    }
    // An empty text still gives a job, with one blank page.
    if (pieces.empty()) {
        job.pages.push_back(new_page(list, size, PageContent::Blank{}));
    }
    for (std::size_t i = 0; i < pieces.size(); i += kTextPageLines) {
        // The last page takes what is left: one piece more than two full pages makes a third page
        // with a single line.
        const std::size_t end = std::min(pieces.size(), i + kTextPageLines);
        std::vector<std::string> lines(
            std::make_move_iterator(pieces.begin() + std::ptrdiff_t(i)),
            std::make_move_iterator(pieces.begin() + std::ptrdiff_t(end)));
        job.pages.push_back(new_page(list, size, PageContent::Text{std::move(lines), true}));
    }
    list.jobs.push_back(std::move(job));
    return {};
}

void picture_job(JobList& list, const std::filesystem::path& path, PageImageRef picture,
                 PaperSize paper) {
    SizePt size = paper_size(paper);
    // Turns the paper for a picture wider than tall. A square or absent picture keeps it upright.
    if (picture && float(picture->width) > float(picture->height)) std::swap(size.w, size.h);
    Job job;
    job.name = file_name_text(path);
    PageContent::Image content{path.native(), std::nullopt, std::move(picture)};
    job.pages.push_back(new_page(list, size, std::move(content)));
    list.jobs.push_back(std::move(job));
}

void pdf_job(JobList& list, std::string name, const std::filesystem::path& path,
             std::vector<PdfPageImage> pages) {
    // Without any pages no job is added, unlike an empty text.
    if (pages.empty()) return;
    Job job;
    job.name = std::move(name);
    for (PdfPageImage& entry : pages) {
        // The document's own page number, not the position in the list: pages that could
        // not be drawn are missing from it.
        PageContent::Image content{path.native(), entry.page_number, std::move(entry.image)};
        job.pages.push_back(new_page(list, SizePt{entry.w, entry.h}, std::move(content)));
    }
    list.jobs.push_back(std::move(job));
}

}  // namespace qb
