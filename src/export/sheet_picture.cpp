/*
 * Saves one rendered side as a picture, flattened over white, and reports every failure,
 * exceptions included, as an error text.
 */
#include "export/sheet_picture.h"

#include <exception>
#include <new>
#include <vector>

#include "platform/picture_encoders.h"

namespace qb {
namespace {

std::expected<void, std::string> save(const RenderedSheet& sheet,
                                      const std::filesystem::path& path) {
    // The format is settled before any pixels are converted, so an unsuitable extension costs no
    // work.
    const auto format = picture_format_for(path);
    if (!format) return std::unexpected(format.error());
    // Needed because sheet_to_rgb would quietly fill missing pixels with white.
    if (!has_whole_picture(sheet)) return std::unexpected(std::string("the picture is incomplete"));

    // The sheet is const, so this makes a second buffer, which must live until the save returns
    // because RgbPicture is built over it.
    const std::vector<std::uint8_t> rgb = sheet_to_rgb(sheet);
    return save_picture_file(path, RgbPicture{rgb, sheet.width, sheet.height}, *format,
                             kPictureJpegQuality);
}

}  // namespace

std::expected<void, std::string> save_sheet_picture(const RenderedSheet& sheet,
                                                    const std::filesystem::path& path) {
    try {
        return save(sheet, path);
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("out of memory"));
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace qb
