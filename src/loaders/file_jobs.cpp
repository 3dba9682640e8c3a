#include "loaders/file_jobs.h"

#include <utility>

#include "base/utf8.h"

namespace qb {

namespace {

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

std::string expand_tabs(const std::string& line) {
    std::string out;
    out.reserve(line.size());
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

void text_file_job(JobList& list, const std::filesystem::path& path, std::string_view text,
                   PaperSize paper) {
    const SizePt size = paper_size(paper);
    Job job;
    job.name = file_name_text(path);

    std::vector<std::string> pieces;
    for (const std::string& line : split_lines(text)) {
        for (std::string& piece : utf8_chunks(expand_tabs(line), kTextLineChars)) {
            pieces.push_back(std::move(piece));
        }
    }
    if (pieces.empty()) {
        job.pages.push_back(new_page(list, size, PageContent::Blank{}));
    }
    for (std::size_t i = 0; i < pieces.size(); i += kTextPageLines) {
        PageContent::Text content;
        content.mono = true;
        const std::size_t end = std::min(pieces.size(), i + kTextPageLines);
        for (std::size_t k = i; k < end; ++k) content.lines.push_back(std::move(pieces[k]));
        job.pages.push_back(new_page(list, size, std::move(content)));
    }
    list.jobs.push_back(std::move(job));
}

void picture_job(JobList& list, const std::filesystem::path& path, PageImageRef picture,
                 PaperSize paper) {
    SizePt size = paper_size(paper);
    if (picture && float(picture->width) > float(picture->height)) std::swap(size.w, size.h);
    Job job;
    job.name = file_name_text(path);
    PageContent::Image content{path.native(), std::nullopt, std::move(picture)};
    job.pages.push_back(new_page(list, size, std::move(content)));
    list.jobs.push_back(std::move(job));
}

void pdf_job(JobList& list, std::string name, const std::filesystem::path& path,
             std::vector<PdfPageImage> pages) {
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
