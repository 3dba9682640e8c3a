// New jobs from loaded material: a text file as pages of monospaced lines, a picture file
// as one picture page, and the rasterised pages of a PDF document. None of them can fail.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/document.h"
#include "model/layout_settings.h"

namespace qb {

inline constexpr std::size_t kTextLineChars = 90;  // Unicode scalar values
inline constexpr std::size_t kTextPageLines = 60;
// Pages one text file may make (a file of nothing but line feeds makes one per 60 bytes).
inline constexpr std::size_t kMaxTextPages = 20000;

// Appends a job of the text's lines on pages of `paper`; the text is valid UTF-8 (the caller
// has replaced invalid bytes). The empty text gives one blank page. A text of more than
// kMaxTextPages pages is refused with an error text and the list is left as it was.
std::expected<void, std::string> text_file_job(JobList& list, const std::filesystem::path& path,
                                               std::string_view text, PaperSize paper);

// Appends a job of one page showing `picture`, landscape when the picture is wider than tall.
void picture_job(JobList& list, const std::filesystem::path& path, PageImageRef picture,
                 PaperSize paper);

// Appends a job of the PDF's pages, each naming its page of the document; nothing when
// `pages` is empty.
void pdf_job(JobList& list, std::string name, const std::filesystem::path& path,
             std::vector<PdfPageImage> pages);

}  // namespace qb
