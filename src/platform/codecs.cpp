/*
 * Turns the bytes of a picture file into 8-bit RGBA rows and resizes such rows. decode_picture
 * picks a decoder by the leading bytes: libpng for PNG, TurboJPEG for JPEG and stb_image for GIF
 * and BMP, the last two after a check that their picture data is all there. Each decoder reads the
 * size from the header and has it checked before the pixel buffer is allocated. Both public resize
 * functions share one helper and differ only in how it treats alpha.
 */
#include "platform/codecs.h"

#include <png.h>
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <turbojpeg.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace qb {

namespace {

// Pictures beyond this many pixels (1 GiB of RGBA) are refused before anything is allocated.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

// Deflate never expands data more than 1032 times; a PNG whose declared size needs more
// picture data than that could come from its bytes is damaged or forged.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Callers pass sides of at most 32 bits, so the product fits in 64. The limit itself is allowed:
// 16384 x 16384 is exactly 2^28 pixels and passes, 16385 x 16384 is refused.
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

// The length is compared first, so a file shorter than the magic is never read past its end.
bool starts_with(std::span<const std::uint8_t> b, std::string_view magic) {
    return b.size() >= magic.size() && std::memcmp(b.data(), magic.data(), magic.size()) == 0;
}

// State the libpng callbacks see; plain data, since an error jumps over destructors.
struct PngSource {
    const std::uint8_t* data;
    std::size_t size;
    // Never greater than size, which keeps the subtraction in png_read_bytes from wrapping around.
    std::size_t pos;
    // Filled by png_on_error before it jumps and read by decode_png after the jump.
    char error[160];
};

void png_read_bytes(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below runs only when all n bytes are there. Comparing
    // with what is left avoids a sum that could overflow.
    if (src->size - src->pos < n) png_error(png, "the file ends early");
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

void png_on_error(png_structp png, png_const_charp message) {
    auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(src->error, sizeof src->error, "%s", message ? message : "damaged file");
    // libpng requires that an error handler never returns; this lands at the setjmp in decode_png.
    png_longjmp(png, 1);
}

// Ignoring warnings lets decoding go on; only errors refuse the picture.
void png_on_warning(png_structp, png_const_charp) {}

// The low-level reader, because the simple one takes 16-bit files without a gamma chunk
// for linear light and brightens them.
std::expected<DecodedPicture, std::string> decode_png(std::span<const std::uint8_t> bytes) {
    PngSource src{bytes.data(), bytes.size(), 0, {}};
    // Allocated before setjmp and held by a pointer that does not change afterwards, so the buffer
    // is still reachable, and freed, when an error jumps back.
    auto pic = std::make_unique<DecodedPicture>();
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, png_on_error, png_on_warning);
    if (!png) return std::unexpected(std::string("could not start the PNG decoder"));
    png_infop info = png_create_info_struct(png);
    // Destroys the libpng structures before it builds the text, so `why` must not point into them;
    // src.error lies outside. A null info is accepted.
    auto fail = [&](const char* why) -> std::unexpected<std::string> {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::unexpected("could not decode the PNG picture (" + std::string(why) + ")");
    };
    if (!info) return fail("out of memory");
    // Returns 0 at first; an error in any later libpng call comes back here with a nonzero value
    // and leaves through fail. It has to stand before the first call that reads the file.
    if (setjmp(png_jmpbuf(png))) return fail(src.error);

    png_set_read_fn(png, &src, png_read_bytes);
    png_read_info(png, info);
    const std::uint64_t w = png_get_image_width(png, info);
    const std::uint64_t h = png_get_image_height(png, info);
    if (auto ok = check_size("PNG", w, h); !ok) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::unexpected(ok.error());
    }
    // Smallest possible picture data: one bit a pixel plus the filter byte of each row.
    if (h * ((w + 7) / 8 + 1) > kMaxDeflateRatio * bytes.size() + 1024) {
        // A file of 1,000 bytes may claim at most 1,033,024 bytes of rows. At 10,000 x 10,000 it
        // would need 10,000 * 1,251 = 12,510,000, so it is refused.
        return fail("its picture data is too short for its size");
    }

    const int color = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // The requests from here on bring every colour type and depth to four 8-bit channels; they
    // take effect at png_read_update_info.
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (trns) png_set_tRNS_to_alpha(png);
    // Scales the full range, 65535 becoming 255, instead of just dropping the low byte.
    if (depth == 16) png_set_scale_16(png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    // Pictures with neither an alpha channel nor a transparency chunk get an opaque fourth byte.
    if (!(color & PNG_COLOR_MASK_ALPHA) && !trns) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Seven passes for an interlaced file, else one. Each pass adds pixels to the same rows, so
    // the buffer has to be kept between passes.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // png_read_row writes this many bytes a row; any other layout would not fit the buffer sized
    // below.
    if (png_get_rowbytes(png, info) != w * 4) return fail("unsupported pixel layout");

    pic->width = std::uint32_t(w);
    pic->height = std::uint32_t(h);
    // Caught here and not left to decode_picture, because the libpng structures have no destructor
    // to free them.
    try {
        pic->rgba.resize(std::size_t(w * h * 4));
    } catch (const std::bad_alloc&) {
        return fail("not enough memory");
    }
    for (int pass = 0; pass < passes; ++pass) {
        for (std::uint64_t y = 0; y < h; ++y) {
            png_read_row(png, pic->rgba.data() + y * w * 4, nullptr);
        }
    }
    // What follows the picture data (text, time) is not needed, and damage there is no
    // reason to refuse a complete picture.
    png_destroy_read_struct(&png, &info, nullptr);
    return std::move(*pic);
}

// Frees the decoder on every way out, including an exception from allocating the pixels.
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
    // The error text belongs to the handle, so it is copied into a string while tj still exists.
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
    // TurboJPEG does not convert these two colour spaces to RGB. They are decoded as CMYK, also
    // four bytes a pixel, and converted in place below.
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    // A warning (such as data ending early) also fails: the picture would be incomplete.
    if (tjDecompress2(tj.h, bytes.data(), bytes.size(), pic.rgba.data(), w, 0, h,
                      cmyk ? TJPF_CMYK : TJPF_RGBA, 0) != 0) {
        return fail();
    }
    if (cmyk) {
        // Such files store inverted CMYK: each channel times the key gives the colour.
        for (std::size_t i = 0; i < pic.rgba.size(); i += 4) {
            // Read before the loop, since the key's byte becomes the alpha at the end.
            const unsigned k = pic.rgba[i + 3];
            for (int c = 0; c < 3; ++c) {
                // Adding 127 rounds to the nearest value: 200 with a key of 128 gives (25600 +
                // 127) / 255 = 100.
                pic.rgba[i + c] = std::uint8_t((pic.rgba[i + c] * k + 127) / 255);
            }
            pic.rgba[i + 3] = 255;
        }
    }
    return pic;
}

// Low byte first, so 34 12 reads as 0x1234. Neither this nor le32 checks bounds; the caller must
// know the bytes are there.
std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8;
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

std::unexpected<std::string> cut_short(const char* format) {
    return std::unexpected("could not decode the " + std::string(format) +
                           " picture (the file ends before its picture data)");
}

// The decoder fills what a cut file lacks with black, and allocates the declared size
// first: an uncompressed BMP must hold every row its header declares.
std::expected<void, std::string> check_bmp_data(std::span<const std::uint8_t> b) {
    // The short 12-byte header ends at byte 26, with the bits per pixel as its last field.
    if (b.size() < 26) return cut_short("BMP");
    const std::uint64_t offset = le32(b, 10);
    const std::uint32_t header = le32(b, 14);
    std::uint64_t w = 0, h = 0, bits = 0, compression = 0;
    if (header == 12) {
        w = le16(b, 18);
        h = le16(b, 20);
        bits = le16(b, 24);
    } else {
        // The longer headers are read up to the compression field, which ends at byte 34.
        if (b.size() < 34) return cut_short("BMP");
        // A negative height stores the rows from the top.
        w = std::uint64_t(std::abs(std::int64_t(std::int32_t(le32(b, 18)))));
        // Widened to 64 bits before abs, since the smallest 32-bit value has no positive
        // counterpart in 32 bits.
        h = std::uint64_t(std::abs(std::int64_t(std::int32_t(le32(b, 22)))));
        bits = le16(b, 28);
        compression = le32(b, 30);
    }
    constexpr std::uint64_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
    if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields) {
        return {};  // the decoder takes no compressed BMP
    }
    // Rows are padded to whole groups of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31)
    // / 32 = 4 groups, so 16 bytes.
    const std::uint64_t row = (w * bits + 31) / 32 * 4;
    if (offset + row * h > b.size()) return cut_short("BMP");
    return {};
}

// Skips a chain of data sub-blocks up to its empty terminator; false when the file ends first.
bool skip_sub_blocks(std::span<const std::uint8_t> b, std::size_t& pos) {
    for (;;) {
        if (pos >= b.size()) return false;
        const std::size_t n = b[pos++];
        if (n == 0) return true;
        // This may pass the end of the file; the test at the top of the loop catches it before the
        // next read.
        pos += n;
    }
}

// A cut GIF decodes as if whole, its missing part black: the first frame's picture data must
// reach its terminator.
std::expected<void, std::string> check_gif_data(std::span<const std::uint8_t> b) {
    constexpr std::uint8_t kExtension = 0x21, kImage = 0x2C;
    // The top bit says that a table follows and the low three bits give its length: 0x80 means 2
    // colours or 6 bytes, 0x87 means 256 colours or 768 bytes.
    auto colour_table = [](std::uint8_t packed) -> std::size_t {
        return (packed & 0x80) ? std::size_t(3) << ((packed & 7) + 1) : 0;
    };
    if (b.size() < 13) return cut_short("GIF");
    // The signature takes 6 bytes and the screen descriptor 7; its packed byte, at 10, describes
    // the global table.
    std::size_t pos = 13 + colour_table(b[10]);
    for (;;) {
        if (pos >= b.size()) return cut_short("GIF");
        const std::uint8_t kind = b[pos++];
        if (kind == kExtension) {
            ++pos;  // the label
            if (!skip_sub_blocks(b, pos)) return cut_short("GIF");
        } else if (kind == kImage) {
            // The image descriptor has 9 bytes after its marker, the last of them the packed byte
            // for a local colour table.
            if (pos + 9 > b.size()) return cut_short("GIF");
            pos += 9 + colour_table(b[pos + 8]);
            ++pos;  // the smallest code size
            if (!skip_sub_blocks(b, pos)) return cut_short("GIF");
            // Later frames are not looked at, because decode_with_stb loads a single picture.
            return {};
        } else {
            return {};  // the trailer, or damage the decoder reports itself
        }
    }
}

std::expected<DecodedPicture, std::string> decode_with_stb(std::span<const std::uint8_t> bytes,
                                                           const char* format) {
    // stb_image takes the length as an int.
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
    // Reads only the header, so that an oversized picture is refused before stb_image allocates
    // its pixels.
    if (!stbi_info_from_memory(data, len, &w, &h, &comp)) return fail(stbi_failure_reason());
    if (auto ok = check_size(format, std::uint64_t(w), std::uint64_t(h)); !ok) {
        return std::unexpected(ok.error());
    }
    // The final 4 asks for RGBA whatever the file holds; comp only receives the file's own channel
    // count.
    stbi_uc* px = stbi_load_from_memory(data, len, &w, &h, &comp, 4);
    if (!px) return fail(stbi_failure_reason());
    DecodedPicture pic;
    pic.width = std::uint32_t(w);
    pic.height = std::uint32_t(h);
    // The pixels come from stb_image's allocator, so they must be freed by hand before an
    // exception goes on to decode_picture.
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

// The catch at the end turns a failed allocation in the JPEG and stb_image paths into an error
// text, so callers need not expect std::bad_alloc from decoding.
std::expected<DecodedPicture, std::string> decode_picture(std::span<const std::uint8_t> bytes) {
    try {
        if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return decode_png(bytes);
        if (starts_with(bytes, "\xFF\xD8\xFF")) return decode_jpeg(bytes);
        if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) {
            if (auto ok = check_gif_data(bytes); !ok) return std::unexpected(ok.error());
            return decode_with_stb(bytes, "GIF");
        }
        if (starts_with(bytes, "BM")) {
            if (auto ok = check_bmp_data(bytes); !ok) return std::unexpected(ok.error());
            return decode_with_stb(bytes, "BMP");
        }
        // Empty input matches none of the signatures above and so gets this far; it only gets a
        // clearer message.
        if (bytes.empty()) return std::unexpected(std::string("the picture file is empty"));
        return std::unexpected(std::string("the picture format is not recognised"));
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("not enough memory for the picture"));
    }
}

namespace {

std::expected<std::vector<std::uint8_t>, std::string> resize_triangle(
    std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
    std::uint32_t new_width, std::uint32_t new_height, int flags) {
    if (width == 0 || height == 0 || new_width == 0 || new_height == 0) {
        return std::unexpected(std::string("the picture size is zero"));
    }
    // The resizer counts in int, rows in bytes included.
    constexpr std::uint64_t kMaxSide = INT32_MAX / 4;
    // The limit is 536,870,911, whose four-byte rows come to 2,147,483,644 bytes and still fit in
    // an int.
    if (width > kMaxSide || height > kMaxSide || new_width > kMaxSide || new_height > kMaxSide) {
        return std::unexpected(std::string("the picture is too large"));
    }
    // Dividing avoids an overflowing product. For 10 x 10 pixels, 399 bytes give 99 whole pixels
    // and 9 whole rows, one too few. Extra bytes are allowed.
    if (rgba.size() / 4 / width < height) {
        return std::unexpected(std::string("the picture has fewer pixels than its size"));
    }
    try {
        std::vector<std::uint8_t> out(std::size_t{new_width} * new_height * 4);
        // The 4 and 3 are the channel count and the index of alpha. The linear colour space means
        // the stored values are averaged as they are, and clamping repeats the edge pixels beyond
        // the border. A result of 0 is reported as lack of memory.
        if (!stbir_resize_uint8_generic(rgba.data(), int(width), int(height), int(width * 4),
                                        out.data(), int(new_width), int(new_height),
                                        int(new_width * 4), 4, 3, flags, STBIR_EDGE_CLAMP,
                                        STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr)) {
            return std::unexpected(std::string("not enough memory to resize the picture"));
        }
        return out;
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("not enough memory to resize the picture"));
    }
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> resize_rgba_triangle(
    std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
    std::uint32_t new_width, std::uint32_t new_height) {
    // Without flags the resizer multiplies colours by alpha before filtering and divides it out
    // again afterwards.
    return resize_triangle(rgba, width, height, new_width, new_height, 0);
}

std::expected<std::vector<std::uint8_t>, std::string> resize_premultiplied_triangle(
    std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
    std::uint32_t new_width, std::uint32_t new_height) {
    // The flag leaves out that weighting, as these colours already carry it.
    return resize_triangle(pixels, width, height, new_width, new_height,
                           STBIR_FLAG_ALPHA_PREMULTIPLIED);
}

}  // namespace qb
