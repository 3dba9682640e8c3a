// Pictures of the window: the back buffer read after a frame is drawn, and saving it in the
// picture format that the file name asks for.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace qb {

// Rows from the top, four bytes a pixel (red, green, blue, alpha); alpha is always 255.
struct WindowScreenshot {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Reads the current OpenGL context's back buffer (width × height from its origin) and turns
// the bottom-up rows of OpenGL into top-down rows.
WindowScreenshot read_back_buffer(int width, int height);

// Bottom-up rows to top-down rows, every alpha set to 255.
void flip_rows_opaque(std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height);

// Quality of screenshots saved as JPEG, the same as of sheet pictures.
inline constexpr int kScreenshotJpegQuality = 75;

// Writes an 8-bit PNG of the picture's colours (the alpha is not kept: a screenshot is
// opaque): to a temporary file in the same folder, then renamed over `path`, so a failure
// leaves an earlier file untouched. The folder must exist.
std::expected<void, std::string> save_png(const std::filesystem::path& path,
                                          const WindowScreenshot& picture);

// The screenshot mode's save: the folder of `path` created with its parents (a failure there
// shows in the save's error), then the picture written opaque in the format that the
// extension names (PNG, JPEG, GIF or BMP, in any letter case), replacing `path` only once
// complete.
std::expected<void, std::string> save_screenshot(const std::filesystem::path& path,
                                                 const WindowScreenshot& picture);

}  // namespace qb
