#include "platform/codecs.h"

#include <png.h>
#include <stb/stb_image.h>
#include <turbojpeg.h>

#include <cstring>
#include <new>

namespace qb {

namespace {

// Pictures beyond this many pixels (1 GiB of RGBA) are refused before anything is allocated.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

// Deflate never expands data more than 1032 times; a PNG whose declared size needs more
// picture data than that could come from its bytes is damaged or forged.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

std::expected<void, std::string> check_size(const char* format, std::uint64_t w, std::uint64_t h) {
    if (w == 0 || h == 0) {
        return std::unexpected("could not decode the " + std::string(format) +
                               " picture (it has no pixels)");
    }
    if (w * h > kMaxPixels) {
        return std::unexpected("the picture is too large (" + std::to_string(w) + " x " +
                               std::to_string(h) + " pixels)");
    }
    return {};
}

bool starts_with(std::span<const std::uint8_t> b, std::string_view magic) {
    return b.size() >= magic.size() && std::memcmp(b.data(), magic.data(), magic.size()) == 0;
}

std::expected<DecodedPicture, std::string> decode_png(std::span<const std::uint8_t> bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        std::string msg = image.message;
        png_image_free(&image);
        return std::unexpected("could not decode the PNG picture (" + msg + ")");
    }
    const std::uint64_t w = image.width, h = image.height;
    if (auto ok = check_size("PNG", w, h); !ok) {
        png_image_free(&image);
        return std::unexpected(ok.error());
    }
    // Smallest possible picture data: one bit a pixel plus the filter byte of each row.
    if (h * ((w + 7) / 8 + 1) > kMaxDeflateRatio * bytes.size() + 1024) {
        png_image_free(&image);
        return std::unexpected(std::string(
            "could not decode the PNG picture (its picture data is too short for its size)"));
    }
    image.format = PNG_FORMAT_RGBA;
    DecodedPicture pic;
    pic.width = image.width;
    pic.height = image.height;
    pic.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pic.rgba.data(), 0, nullptr)) {
        std::string msg = image.message;
        png_image_free(&image);
        return std::unexpected("could not decode the PNG picture (" + msg + ")");
    }
    png_image_free(&image);
    return pic;
}

struct TjHandle {
    tjhandle h = tjInitDecompress();
    ~TjHandle() {
        if (h) tjDestroy(h);
    }
};

std::expected<DecodedPicture, std::string> decode_jpeg(std::span<const std::uint8_t> bytes) {
    TjHandle tj;
    if (!tj.h) return std::unexpected(std::string("could not start the JPEG decoder"));
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    auto fail = [&]() -> std::unexpected<std::string> {
        return std::unexpected("could not decode the JPEG picture (" +
                               std::string(tjGetErrorStr2(tj.h)) + ")");
    };
    if (tjDecompressHeader3(tj.h, bytes.data(), bytes.size(), &w, &h, &subsamp, &colorspace) != 0) {
        return fail();
    }
    if (auto ok = check_size("JPEG", std::uint64_t(w), std::uint64_t(h)); !ok) {
        return std::unexpected(ok.error());
    }
    DecodedPicture pic;
    pic.width = std::uint32_t(w);
    pic.height = std::uint32_t(h);
    pic.rgba.resize(std::size_t(w) * std::size_t(h) * 4);
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    // A warning (such as data ending early) also fails: the picture would be incomplete.
    if (tjDecompress2(tj.h, bytes.data(), bytes.size(), pic.rgba.data(), w, 0, h,
                      cmyk ? TJPF_CMYK : TJPF_RGBA, 0) != 0) {
        return fail();
    }
    if (cmyk) {
        // Such files store inverted CMYK: each channel times the key gives the colour.
        for (std::size_t i = 0; i < pic.rgba.size(); i += 4) {
            const unsigned k = pic.rgba[i + 3];
            for (int c = 0; c < 3; ++c) {
                pic.rgba[i + c] = std::uint8_t((pic.rgba[i + c] * k + 127) / 255);
            }
            pic.rgba[i + 3] = 255;
        }
    }
    return pic;
}

std::expected<DecodedPicture, std::string> decode_with_stb(std::span<const std::uint8_t> bytes,
                                                           const char* format) {
    if (bytes.size() > std::size_t(INT32_MAX)) {
        return std::unexpected(std::string("the picture file is too large"));
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int len = int(bytes.size());
    int w = 0, h = 0, comp = 0;
    auto fail = [&](const char* why) -> std::unexpected<std::string> {
        return std::unexpected("could not decode the " + std::string(format) + " picture (" +
                               (why ? why : "no picture in the file") + ")");
    };
    if (!stbi_info_from_memory(data, len, &w, &h, &comp)) return fail(stbi_failure_reason());
    if (auto ok = check_size(format, std::uint64_t(w), std::uint64_t(h)); !ok) {
        return std::unexpected(ok.error());
    }
    stbi_uc* px = stbi_load_from_memory(data, len, &w, &h, &comp, 4);
    if (!px) return fail(stbi_failure_reason());
    DecodedPicture pic;
    pic.width = std::uint32_t(w);
    pic.height = std::uint32_t(h);
    try {
        pic.rgba.assign(px, px + std::size_t(w) * std::size_t(h) * 4);
    } catch (...) {
        stbi_image_free(px);
        throw;
    }
    stbi_image_free(px);
    return pic;
}

}  // namespace

std::expected<DecodedPicture, std::string> decode_picture(std::span<const std::uint8_t> bytes) {
    try {
        if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return decode_png(bytes);
        if (starts_with(bytes, "\xFF\xD8\xFF")) return decode_jpeg(bytes);
        if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) {
            return decode_with_stb(bytes, "GIF");
        }
        if (starts_with(bytes, "BM")) return decode_with_stb(bytes, "BMP");
        if (bytes.empty()) return std::unexpected(std::string("the picture file is empty"));
        return std::unexpected(std::string("the picture format is not recognised"));
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("not enough memory for the picture"));
    }
}

}  // namespace qb
