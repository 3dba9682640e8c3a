#include "export/sheet_picture.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <span>
#include <string_view>

#include "base/ascii.h"
#include "platform/files.h"
#include "platform/picture_encoders.h"

namespace qb {
namespace {

enum class PictureFormat { Png, Jpeg, Gif, Bmp, Unwritable, Unknown };

PictureFormat format_for(const std::filesystem::path& path) {
    std::string ext = ascii_lowercase(path.extension().string());
    if (!ext.empty()) ext.erase(0, 1);  // the dot
    struct Entry {
        std::string_view ext;
        PictureFormat format;
    };
    static constexpr Entry kTable[] = {
        {"png", PictureFormat::Png},         {"apng", PictureFormat::Png},
        {"jpg", PictureFormat::Jpeg},        {"jpeg", PictureFormat::Jpeg},
        {"jfif", PictureFormat::Jpeg},       {"gif", PictureFormat::Gif},
        {"bmp", PictureFormat::Bmp},         {"tif", PictureFormat::Unwritable},
        {"tiff", PictureFormat::Unwritable}, {"tga", PictureFormat::Unwritable},
        {"dds", PictureFormat::Unwritable},  {"ico", PictureFormat::Unwritable},
        {"hdr", PictureFormat::Unwritable},  {"exr", PictureFormat::Unwritable},
        {"pbm", PictureFormat::Unwritable},  {"pam", PictureFormat::Unwritable},
        {"ppm", PictureFormat::Unwritable},  {"pgm", PictureFormat::Unwritable},
        {"pnm", PictureFormat::Unwritable},  {"qoi", PictureFormat::Unwritable},
        {"ff", PictureFormat::Unwritable},   {"avif", PictureFormat::Unwritable},
        {"webp", PictureFormat::Unwritable},
    };
    for (const Entry& e : kTable) {
        if (e.ext == ext) return e.format;
    }
    return PictureFormat::Unknown;
}

// The encoders write in small pieces; they reach the file 8 KiB at a time.
class BufferedFileSink : public ByteSink {
  public:
    explicit BufferedFileSink(AtomicFile& file) : file_(file) {}

    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
        if (used_ + bytes.size() > buffer_.size()) {
            if (auto r = flush(); !r) return r;
            if (bytes.size() >= buffer_.size()) return file_.write(bytes);
        }
        std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(used_));
        used_ += bytes.size();
        return {};
    }

    std::expected<void, std::string> flush() {
        if (used_ == 0) return {};
        auto r = file_.write(std::span<const std::uint8_t>(buffer_.data(), used_));
        used_ = 0;
        return r;
    }

  private:
    AtomicFile& file_;
    std::array<std::uint8_t, 8192> buffer_{};
    std::size_t used_ = 0;
};

std::expected<void, std::string> save(const RenderedSheet& sheet,
                                      const std::filesystem::path& path) {
    const PictureFormat format = format_for(path);
    if (format == PictureFormat::Unwritable) {
        return std::unexpected("pictures of the type " + path.extension().string() +
                               " cannot be written");
    }
    if (format == PictureFormat::Unknown) {
        if (path.extension().empty()) {
            return std::unexpected(std::string("the file name has no picture extension"));
        }
        return std::unexpected(path.extension().string() + " is not a picture extension");
    }
    if (!has_whole_picture(sheet)) return std::unexpected(std::string("the picture is incomplete"));

    const std::vector<std::uint8_t> rgb = sheet_to_rgb(sheet);
    const RgbPicture picture{rgb, sheet.width, sheet.height};

    auto file = AtomicFile::create(path);
    if (!file) return std::unexpected(file.error());
    BufferedFileSink sink(*file);
    std::expected<void, std::string> written;
    switch (format) {
        case PictureFormat::Png:
            written = write_png(picture, sink);
            break;
        case PictureFormat::Jpeg:
            written = write_jpeg(picture, kPictureJpegQuality, sink);
            break;
        case PictureFormat::Gif:
            written = write_gif(picture, sink);
            break;
        case PictureFormat::Bmp:
            written = write_bmp(picture, sink);
            break;
        case PictureFormat::Unwritable:
        case PictureFormat::Unknown:
            break;
    }
    if (!written) return written;
    if (auto r = sink.flush(); !r) return r;
    return file->commit();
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
