// Picture encoders: RGB pixels into JPEG, PNG, GIF and BMP files, for the PDF writer, the
// sheet pictures and the window's screenshots, and RGBA pixels into PNG files for the program
// icon. The files are written into a byte sink so that the caller decides where the bytes go
// (a buffered file, memory), or straight into a file whose format the file name's extension
// picks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace qb {

// Three bytes a pixel (red, green, blue), rows from the top, no padding between rows.
struct RgbPicture {
    std::span<const std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Four bytes a pixel (red, green, blue, alpha not premultiplied), rows from the top, no padding.
struct RgbaPicture {
    std::span<const std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) = 0;
};

// Baseline JPEG with three components; quality 1 ... 100.
std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const RgbPicture& picture,
                                                                  int quality);
// The same from four bytes a pixel whose fourth byte is ignored; gives the same bytes as
// encode_jpeg of the first three, without copying them out first.
std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_rgbx(
    std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height, int quality);
// The same from four bytes a pixel in the order blue, green, red and one ignored (Cairo's
// ARGB32 words on a little-endian machine), rows `stride` bytes apart; `pixels` holds
// height x stride bytes. Gives the same bytes as encode_jpeg of the red, green and blue values.
std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_bgrx(
    std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
    std::size_t stride, int quality);
std::expected<void, std::string> write_jpeg(const RgbPicture& picture, int quality, ByteSink& out);

// 8-bit RGB PNG, no metadata.
std::expected<void, std::string> write_png(const RgbPicture& picture, ByteSink& out);
// 8-bit RGBA PNG (colour type 6), no metadata.
std::expected<void, std::string> write_png_rgba(const RgbaPicture& picture, ByteSink& out);

// GIF with one 256-colour palette chosen for the picture.
std::expected<void, std::string> write_gif(const RgbPicture& picture, ByteSink& out);

// 24-bit uncompressed BMP.
std::expected<void, std::string> write_bmp(const RgbPicture& picture, ByteSink& out);

enum class PictureFormat { Png, Jpeg, Gif, Bmp };

// The format that the extension of `path` names, ignoring ASCII letter case: png and apng,
// jpg, jpeg and jfif, gif, bmp. An error text for the picture formats that are known but not
// written (tif, webp, ...), for any other extension and for none.
std::expected<PictureFormat, std::string> picture_format_for(const std::filesystem::path& path);

// Writes the picture in `format` (JPEG at `jpeg_quality`) to a temporary file next to `path`,
// renamed over it once complete, so a failure leaves an earlier file untouched. The folder
// must exist.
std::expected<void, std::string> save_picture_file(const std::filesystem::path& path,
                                                   const RgbPicture& picture, PictureFormat format,
                                                   int jpeg_quality);

}  // namespace qb
