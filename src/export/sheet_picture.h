// One rendered sheet side saved as a picture file whose format follows the file name's
// extension (PNG, JPEG, GIF or BMP).
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "export/rendered_sheet.h"

namespace qb {

// Quality of sheet pictures saved as JPEG.
inline constexpr int kPictureJpegQuality = 75;

// Replaces `path` only once the picture is complete. An extension that is not a picture
// format, or one that is but cannot be written, fails before any file is made.
std::expected<void, std::string> save_sheet_picture(const RenderedSheet& sheet,
                                                    const std::filesystem::path& path);

}  // namespace qb
