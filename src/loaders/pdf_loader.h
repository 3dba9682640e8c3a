// PDF documents rasterised into pages: every page for a new job, one page at a chosen
// resolution, and the worker that loads an opened file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "model/document.h"

namespace qb {

// One page (0-based index) of the PDF at `path`, `dpi` dots per inch.
std::expected<PageImageRef, std::string> render_pdf_page(const std::filesystem::path& path,
                                                         std::uint32_t index, float dpi);

}  // namespace qb
