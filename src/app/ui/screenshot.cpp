#include "app/ui/screenshot.h"

#include <GL/gl.h>
#include <png.h>

#include <cstring>

#include "platform/files.h"

namespace qb {

WindowScreenshot read_back_buffer(int width, int height) {
    WindowScreenshot shot;
    if (width <= 0 || height <= 0) return shot;
    shot.width = static_cast<std::uint32_t>(width);
    shot.height = static_cast<std::uint32_t>(height);
    shot.rgba.resize(std::size_t{shot.width} * shot.height * 4);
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
    for (std::uint32_t y = 0; y < height / 2; ++y) {
        std::uint8_t* a = rgba.data() + stride * y;
        std::uint8_t* b = rgba.data() + stride * (height - 1 - y);
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
    for (std::size_t i = 3; i < stride * height; i += 4) rgba[i] = 255;
}

std::expected<void, std::string> save_png(const std::filesystem::path& path,
                                          const WindowScreenshot& picture) {
    if (picture.width == 0 || picture.height == 0 ||
        picture.rgba.size() != std::size_t{picture.width} * picture.height * 4) {
        return std::unexpected("the picture is empty or its size does not match its pixels");
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGBA;
    const auto stride = static_cast<png_int_32>(picture.width * 4);
    png_alloc_size_t size = 0;
    std::vector<std::uint8_t> bytes;
    bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgba.data(), stride,
                                        nullptr) != 0;
    if (ok) {
        bytes.resize(size);
        ok = png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.rgba.data(), stride,
                                       nullptr) != 0;
    }
    const std::string message = image.message;
    png_image_free(&image);
    if (!ok) return std::unexpected(message);
    bytes.resize(size);
    return write_file_atomic(path, bytes);
}

}  // namespace qb
