/*
 * Copies the OpenGL back buffer into a top-down opaque picture and writes such pictures to disk.
 * The read fills the pixel buffer and then flips it in place. Both public save functions end in
 * one helper, which checks the dimensions, drops the alpha and passes plain RGB to the encoder. A
 * read without area gives a picture of zero size, which that helper refuses with an error.
 */
#include "app/ui/screenshot.h"

#include <GL/gl.h>

#include <cstring>
#include <new>
#include <system_error>

#include "platform/picture_encoders.h"

namespace qb {

WindowScreenshot read_back_buffer(int width, int height) {
    WindowScreenshot shot;
    if (width <= 0 || height <= 0) return shot;
    shot.width = static_cast<std::uint32_t>(width);
    shot.height = static_cast<std::uint32_t>(height);
    shot.rgba.resize(std::size_t{shot.width} * shot.height * 4);
    // Rows are packed without padding to match the buffer. With an alignment of 8, rows of 3
    // pixels (12 bytes) would be spaced 16 bytes apart and no longer fit it.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, shot.rgba.data());
    flip_rows_opaque(shot.rgba, shot.width, shot.height);
    return shot;
}

void flip_rows_opaque(std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
    const std::size_t stride = std::size_t{width} * 4;
    if (rgba.size() < stride * height) return;
    std::vector<std::uint8_t> row(stride);
    // Swaps rows from both ends inwards: with height 5, rows 0 and 4, then 1 and 3, while row 2
    // stays where it is.
    for (std::uint32_t y = 0; y < height / 2; ++y) {
        std::uint8_t* a = rgba.data() + stride * y;
        std::uint8_t* b = rgba.data() + stride * (height - 1 - y);
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
    // A separate pass over the alpha bytes, so that the unswapped middle row of an odd height is
    // covered too.
    for (std::size_t i = 3; i < stride * height; i += 4) rgba[i] = 255;
}

namespace {

std::expected<void, std::string> save_as(const std::filesystem::path& path,
                                         const WindowScreenshot& picture, PictureFormat format) {
    if (picture.width == 0 || picture.height == 0 ||
        picture.rgba.size() != std::size_t{picture.width} * picture.height * 4) {
        return std::unexpected("the picture is empty or its size does not match its pixels");
    }
    try {
        std::vector<std::uint8_t> rgb(std::size_t{picture.width} * picture.height * 3);
        // The two offsets advance together, 4 bytes in and 3 out: pixel 2 is copied from byte 8 to
        // byte 6.
        for (std::size_t i = 0, o = 0; o < rgb.size(); i += 4, o += 3) {
            std::memcpy(&rgb[o], &picture.rgba[i], 3);
        }
        return save_picture_file(path, RgbPicture{rgb, picture.width, picture.height}, format,
                                 kScreenshotJpegQuality);
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("out of memory"));
    }
}

}  // namespace

std::expected<void, std::string> save_png(const std::filesystem::path& path,
                                          const WindowScreenshot& picture) {
    return save_as(path, picture, PictureFormat::Png);
}

std::expected<void, std::string> save_screenshot(const std::filesystem::path& path,
                                                 const WindowScreenshot& picture) {
    if (path.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    const auto format = picture_format_for(path);
    if (!format) return std::unexpected(format.error());
    return save_as(path, picture, *format);
}

}  // namespace qb
