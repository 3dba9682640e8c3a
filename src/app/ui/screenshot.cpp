#include "app/ui/screenshot.h"

#include <GL/gl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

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
    std::filesystem::path tmp = path;
    tmp += ".tmp" + std::to_string(getpid());

    std::FILE* file = std::fopen(tmp.c_str(), "wb");
    if (!file) {
        const int err = errno;
        return std::unexpected(std::string(std::strerror(err)) + " (os error " +
                               std::to_string(err) + ")");
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGBA;
    const bool written =
        png_image_write_to_stdio(&image, file, 0, picture.rgba.data(),
                                 static_cast<png_int_32>(picture.width * 4), nullptr) != 0;
    std::string message = image.message;
    const bool closed = std::fclose(file) == 0;
    const int close_err = errno;
    if (!written || !closed) {
        png_image_free(&image);
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        if (written) {
            return std::unexpected(std::string(std::strerror(close_err)) + " (os error " +
                                   std::to_string(close_err) + ")");
        }
        return std::unexpected(message);
    }
    png_image_free(&image);
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        return std::unexpected(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
    }
    return {};
}

}  // namespace qb
