/*
 * Turns pixels in memory into JPEG, PNG, GIF or BMP bytes, and picks the format from a file name's
 * extension. The writers first check that sides and byte count agree, because the encoding code
 * below them indexes the pixels without further bounds checks. PNG, GIF and BMP go to a ByteSink
 * piece by piece, so a failure midway leaves partial output there; JPEG is built whole in memory
 * and written once. The C libraries reach the sink through callbacks, which keep its error text in
 * a job record for the caller. Saving to a file puts a small buffer in between, which must be
 * flushed before the file is committed.
 */
#include "platform/picture_encoders.h"

#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <iterator>
#include <new>
#include <string_view>

#include "base/ascii.h"
#include "platform/files.h"

namespace qb {
namespace {

// Checks the sides before the product: with sides up to 2^31 - 1 and three channels, width *
// height * channels still fits 64 bits, so a wrapped product cannot match by accident. A 10 x 10
// picture must hold exactly 300 bytes, or 400 with four channels.
std::expected<void, std::string> check_picture(const RgbPicture& p, std::uint64_t max_side,
                                               const char* format, unsigned channels = 3) {
    if (p.width == 0 || p.height == 0) {
        return std::unexpected(std::string("an empty picture cannot be written as ") + format);
    }
    if (p.width > max_side || p.height > max_side) {
        return std::unexpected(std::string("the picture is too large for ") + format);
    }
    if (static_cast<std::uint64_t>(p.width) * p.height * channels != p.pixels.size()) {
        return std::unexpected(std::string("the picture's pixels do not match its size"));
    }
    return {};
}

// ---- JPEG ----

struct TjHandle {
    // Null when TurboJPEG cannot start; tj_encode tests for that before using it.
    tjhandle h = tjInitCompress();
    ~TjHandle() {
        if (h) tjDestroy(h);
    }
};

// Owns the output that TurboJPEG allocates itself, as `data` starts null. That memory must go back
// through tjFree, not delete or a vector.
struct TjBuffer {
    unsigned char* data = nullptr;
    ~TjBuffer() { tjFree(data); }
};

// ---- PNG ----

// libpng reports errors by longjmp, so the code between setjmp and the end of the writing
// holds no object with a destructor; the texts are kept in this record of the caller.
struct PngJob {
    // With `alpha` set, these pixels hold four bytes each, although the type is the RGB one.
    const RgbPicture* picture;
    ByteSink* sink;
    std::string error;
    bool alpha = false;  // four bytes a pixel, written as colour type 6
};

// Keeps the first text only: after a failed write the sink's own message is already here, and the
// general "write failed" must not replace it. libpng requires that this function does not return,
// so it jumps back to the setjmp in png_run.
void png_error_fn(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    if (job->error.empty()) job->error = message ? message : "PNG error";
    png_longjmp(png, 1);
}

// Given so that libpng does not print its warnings to stderr, as its default handler does.
void png_warning_fn(png_structp, png_const_charp) {}

void png_write_fn(png_structp png, png_bytep data, png_size_t size) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    // png_error leaves by longjmp, which would skip the destructor of `r`. The result therefore
    // lives in the inner block, and only this flag outlasts it.
    bool failed = false;
    {
        auto r = job->sink->write(std::span<const std::uint8_t>(data, size));
        if (!r) {
            job->error = std::move(r.error());
            failed = true;
        }
    }
    if (failed) png_error(png, "write failed");
}

// Must be passed even though it does nothing: with a null flush function libpng falls back to its
// own, which takes the io pointer for a FILE*.
void png_flush_fn(png_structp) {}

// Level 3 with the Up filter: about a quarter of the time of libpng's default (level 6,
// adaptive filters) on a 150 dpi A4 sheet. The files are larger, but on sheets, mostly
// paper with rows of text, the Up filter alone already removes most of the redundancy.
constexpr int kPngLevel = 3;

// Runs libpng over the whole picture; on false the reason is in `job.error`. The caller has
// checked the picture, since rows are read by stride alone.
bool png_run(PngJob& job) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, png_error_fn, png_warning_fn);
    if (!png) {
        job.error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        job.error = "out of memory";
        return false;
    }
    // Reached a second time, with a nonzero value, when png_error_fn jumps. `png` and `info` are
    // set before this point and not changed until the end, so both still have defined values here
    // and can be freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &job, png_write_fn, png_flush_fn);
    png_set_IHDR(png, info, job.picture->width, job.picture->height, 8,
                 job.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, kPngLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(job.picture->width) * (job.alpha ? 4 : 3);
    const std::uint8_t* row = job.picture->pixels.data();
    // `row` and `y` change after setjmp, so their values are indeterminate after a jump; the error
    // branch above must not read them.
    for (std::uint32_t y = 0; y < job.picture->height; ++y, row += stride) {
        png_write_row(png, const_cast<png_bytep>(row));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- GIF ----

struct GifJob {
    ByteSink* sink;
    std::string error;
};

// giflib takes any count other than `size` as a failed write. It passes on only an error code, so
// the sink's text is kept in the job, and the first one stays because closing the file can call
// this again.
int gif_write_fn(GifFileType* gif, const GifByteType* data, int size) {
    auto* job = static_cast<GifJob*>(gif->UserData);
    auto r = job->sink->write(std::span<const std::uint8_t>(data, static_cast<std::size_t>(size)));
    if (!r) {
        if (job->error.empty()) job->error = r.error();
        return 0;
    }
    return size;
}

// GifErrorString gives null for codes it does not know, so the number is shown instead.
std::string gif_error_text(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "GIF error " + std::to_string(code);
}

// ---- BMP ----

void put_u16(std::uint8_t* p, std::uint32_t v) {
    // Low byte first on any machine, dropping everything above 16 bits. put_u32 relies on that for
    // its lower half: 0x12345678 becomes 78 56 34 12.
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::uint8_t* p, std::uint32_t v) {
    put_u16(p, v);
    put_u16(p + 2, v >> 16);
}

// The encoders write in small pieces; they reach the file 8 KiB at a time.
class BufferedFileSink : public ByteSink {
  public:
    // Holds a reference, so the file must outlive the sink. There is no flush on destruction:
    // whoever owns the sink calls flush() after the last write.
    explicit BufferedFileSink(AtomicFile& file) : file_(file) {}

    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
        // What is buffered goes out first, which keeps the bytes in order. With 8000 bytes held, a
        // piece of 300 would make 8300, so the 8000 are written and the 300 start a fresh buffer;
        // a piece of 192 fits exactly and just waits.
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
        // Emptied even when the write failed, so the same bytes are not sent twice.
        used_ = 0;
        return r;
    }

  private:
    AtomicFile& file_;
    std::array<std::uint8_t, 8192> buffer_{};
    std::size_t used_ = 0;
};

}  // namespace

namespace {

// Rows of four bytes a pixel, `stride` bytes apart, for JPEG.
std::expected<void, std::string> check_rows(std::span<const std::uint8_t> pixels,
                                            std::uint32_t width, std::uint32_t height,
                                            std::size_t stride) {
    if (width == 0 || height == 0) {
        return std::unexpected(std::string("an empty picture cannot be written as JPEG"));
    }
    // 65500 is libjpeg's limit for a side, slightly below the 65535 that the format's 16-bit
    // fields could hold.
    if (width > 65500 || height > 65500) {
        return std::unexpected(std::string("the picture is too large for JPEG"));
    }
    // TurboJPEG takes the stride as an int.
    if (stride < std::size_t{width} * 4 || stride > INT_MAX ||
        static_cast<std::uint64_t>(stride) * height != pixels.size()) {
        // The padding after the last row counts too: 10 pixels by 2 rows with a stride of 48 needs
        // 96 bytes, not 88.
        return std::unexpected(std::string("the picture's pixels do not match its size"));
    }
    return {};
}

// Shared end of the three JPEG encoders. It trusts `pixels` to hold `height` rows of `pitch` bytes
// in the given TJPF layout, which each caller has checked; only the quality is checked here.
std::expected<std::vector<std::uint8_t>, std::string> tj_encode(const std::uint8_t* pixels,
                                                                std::uint32_t width,
                                                                std::uint32_t height, int format,
                                                                int pitch, int quality) {
    if (quality < 1 || quality > 100) return std::unexpected(std::string("bad JPEG quality"));
    TjHandle tj;
    // There is no handle to ask, so the null argument fetches the library's error from the failed
    // start.
    if (!tj.h) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
    TjBuffer out;
    unsigned long size = 0;
    // 4:2:0 as the usual encoders do; TurboJPEG writes baseline unless told otherwise.
    if (tjCompress2(tj.h, pixels, static_cast<int>(width), pitch, static_cast<int>(height), format,
                    &out.data, &size, TJSAMP_420, quality, 0) != 0) {
        return std::unexpected(std::string(tjGetErrorStr2(tj.h)));
    }
    try {
        // Copied because the buffer is TurboJPEG's and is freed when `out` goes out of scope.
        return std::vector<std::uint8_t>(out.data, out.data + size);
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("out of memory"));
    }
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const RgbPicture& picture,
                                                                  int quality) {
    if (auto ok = check_picture(picture, 65500, "JPEG"); !ok) return std::unexpected(ok.error());
    // After the side check the pitch is at most 65500 * 3 = 196500, well inside an int.
    return tj_encode(picture.pixels.data(), picture.width, picture.height, TJPF_RGB,
                     static_cast<int>(picture.width) * 3, quality);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_rgbx(
    std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height, int quality) {
    // Rows lie directly after one another here; encode_jpeg_bgrx is the variant for rows with
    // padding.
    const std::size_t stride = std::size_t{width} * 4;
    if (auto ok = check_rows(pixels, width, height, stride); !ok) {
        return std::unexpected(ok.error());
    }
    return tj_encode(pixels.data(), width, height, TJPF_RGBX, static_cast<int>(stride), quality);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_bgrx(
    std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
    std::size_t stride, int quality) {
    if (auto ok = check_rows(pixels, width, height, stride); !ok) {
        return std::unexpected(ok.error());
    }
    return tj_encode(pixels.data(), width, height, TJPF_BGRX, static_cast<int>(stride), quality);
}

std::expected<void, std::string> write_jpeg(const RgbPicture& picture, int quality, ByteSink& out) {
    auto bytes = encode_jpeg(picture, quality);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return out.write(*bytes);
}

std::expected<void, std::string> write_png(const RgbPicture& picture, ByteSink& out) {
    // PNG itself allows 2^31 - 1; libpng's default limit is 1000000 a side.
    if (auto ok = check_picture(picture, 1000000, "PNG"); !ok) return ok;
    PngJob job{&picture, &out, {}};
    if (!png_run(job)) return std::unexpected(std::move(job.error));
    return {};
}

std::expected<void, std::string> write_png_rgba(const RgbaPicture& picture, ByteSink& out) {
    const RgbPicture pixels{picture.pixels, picture.width, picture.height};
    // The 4 makes the size check count the alpha byte; without it a correct picture would be
    // refused.
    if (auto ok = check_picture(pixels, 1000000, "PNG", 4); !ok) return ok;
    PngJob job{&pixels, &out, {}, true};
    if (!png_run(job)) return std::unexpected(std::move(job.error));
    return {};
}

std::expected<void, std::string> write_gif(const RgbPicture& picture, ByteSink& out) {
    if (auto ok = check_picture(picture, 65535, "GIF"); !ok) return ok;
    const std::size_t n = static_cast<std::size_t>(picture.width) * picture.height;
    // The quantiser counts pixels in an int.
    if (n > static_cast<std::size_t>(INT_MAX)) {
        return std::unexpected(std::string("the picture is too large for GIF"));
    }
    std::vector<GifByteType> planes;
    std::vector<GifByteType> indices;
    try {
        // The quantiser wants each colour in a plane of its own, so one block of 3n bytes is split
        // into red, green and blue parts of n bytes.
        planes.resize(n * 3);
        indices.resize(n);
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("out of memory"));
    }
    GifByteType* red = planes.data();
    GifByteType* green = red + n;
    GifByteType* blue = green + n;
    const std::uint8_t* src = picture.pixels.data();
    for (std::size_t i = 0; i < n; ++i, src += 3) {
        red[i] = src[0];
        green[i] = src[1];
        blue[i] = src[2];
    }
    std::array<GifColorType, 256> colors{};
    // In and out: the palette size asked for, then the number of colours found, which may be
    // lower.
    int color_count = 256;
    if (GifQuantizeBuffer(picture.width, picture.height, &color_count, red, green, blue,
                          indices.data(), colors.data()) != GIF_OK) {
        return std::unexpected(std::string("out of memory"));
    }
    // The quantiser's palette holds the low corners of its 5-bit boxes, which turns white
    // paper into light grey; the mean of the pixels that map to each entry keeps it white.
    {
        // Red, green and blue sums and the pixel count for each palette entry. They need 64 bits:
        // 255 times two billion pixels overflows 32.
        std::array<std::array<std::uint64_t, 4>, 256> sums{};
        src = picture.pixels.data();
        for (std::size_t i = 0; i < n; ++i, src += 3) {
            auto& s = sums[indices[i]];
            s[0] += src[0];
            s[1] += src[1];
            s[2] += src[2];
            s[3] += 1;
        }
        for (std::size_t k = 0; k < 256; ++k) {
            const std::uint64_t c = sums[k][3];
            // An entry no pixel maps to has no mean; skipping it also avoids dividing by zero.
            if (c == 0) continue;
            // Adding half the count rounds to nearest: reds 254 and 255 give (509 + 1) / 2 = 255,
            // where plain division would give 254.
            colors[k].Red = static_cast<GifByteType>((sums[k][0] + c / 2) / c);
            colors[k].Green = static_cast<GifByteType>((sums[k][1] + c / 2) / c);
            colors[k].Blue = static_cast<GifByteType>((sums[k][2] + c / 2) / c);
        }
    }
    // Swapping with an empty vector really releases the 3n bytes before encoding; clear() would
    // keep the capacity.
    std::vector<GifByteType>().swap(planes);

    GifJob job{&out, {}};
    int err = 0;
    GifFileType* gif = EGifOpen(&job, gif_write_fn, &err);
    if (!gif) return std::unexpected(gif_error_text(err));
    // All 256 entries are passed whatever `color_count` says, because giflib accepts only powers
    // of two here. Unused entries do no harm, as no index points to them.
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    if (!map) {
        EGifCloseFile(gif, &err);
        return std::unexpected(std::string("out of memory"));
    }
    // The map goes in as the global palette, and the image's null map makes it use that one. The
    // first failing call stops the chain and the row loop.
    bool ok = EGifPutScreenDesc(gif, static_cast<int>(picture.width),
                                static_cast<int>(picture.height), 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, static_cast<int>(picture.width),
                               static_cast<int>(picture.height), false, nullptr) == GIF_OK;
    for (std::uint32_t y = 0; ok && y < picture.height; ++y) {
        ok = EGifPutLine(gif, indices.data() + static_cast<std::size_t>(y) * picture.width,
                         static_cast<int>(picture.width)) == GIF_OK;
    }
    // Read before closing, which frees `gif`. The map is ours to free, since giflib made its own
    // copy for the screen.
    const int failure = ok ? 0 : gif->Error;
    GifFreeMapObject(map);
    // Closing writes the trailer and frees the handle in every case.
    const bool closed = EGifCloseFile(gif, &err) == GIF_OK;
    // The sink's text comes first because it names the cause; giflib's codes would only say that
    // writing failed.
    if (!job.error.empty()) return std::unexpected(std::move(job.error));
    if (!ok) return std::unexpected(gif_error_text(failure));
    if (!closed) return std::unexpected(gif_error_text(err));
    return {};
}

std::expected<void, std::string> write_bmp(const RgbPicture& picture, ByteSink& out) {
    if (auto ok = check_picture(picture, INT32_MAX, "BMP"); !ok) return ok;
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and become 16, while
    // 4 pixels take 12 and stay 12.
    const std::uint64_t stride = (static_cast<std::uint64_t>(picture.width) * 3 + 3) / 4 * 4;
    const std::uint64_t image_size = stride * picture.height;
    constexpr std::uint32_t kHeader = 14 + 40;
    // The header stores the file's size in 32 bits. For 5 x 2 pixels that is 2 * 16 + 54 = 86.
    if (image_size + kHeader > UINT32_MAX) {
        return std::unexpected(std::string("the picture is too large for BMP"));
    }
    std::array<std::uint8_t, kHeader> header{};
    header[0] = 'B';
    header[1] = 'M';
    put_u32(&header[2], static_cast<std::uint32_t>(image_size + kHeader));
    put_u32(&header[10], kHeader);
    put_u32(&header[14], 40);
    put_u32(&header[18], picture.width);
    put_u32(&header[22], picture.height);  // positive: rows from the bottom
    put_u16(&header[26], 1);
    put_u16(&header[28], 24);
    put_u32(&header[30], 0);  // no compression
    put_u32(&header[34], static_cast<std::uint32_t>(image_size));
    if (auto r = out.write(header); !r) return r;

    // One buffer serves every row. The loop writes only width * 3 bytes of it, so the padding at
    // the end stays zero.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride), 0);
    const std::size_t src_stride = static_cast<std::size_t>(picture.width) * 3;
    // Testing before the decrement lets an unsigned counter reach row 0 and stop: a height of 3
    // visits 2, 1, 0.
    for (std::uint32_t y = picture.height; y-- > 0;) {
        const std::uint8_t* src = picture.pixels.data() + y * src_stride;
        std::uint8_t* dst = row.data();
        for (std::uint32_t x = 0; x < picture.width; ++x, src += 3, dst += 3) {
            // BMP stores blue first, so red and blue change places.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
        if (auto r = out.write(row); !r) return r;
    }
    return {};
}

std::expected<PictureFormat, std::string> picture_format_for(const std::filesystem::path& path) {
    std::string ext = ascii_lowercase(path.extension().string());
    // The name "photo" has no extension and leaves this empty, and so does ".png", whose leading
    // dot makes it a plain name. Both end at the message about a missing extension.
    if (!ext.empty()) ext.erase(0, 1);  // the dot
    struct Entry {
        std::string_view ext;
        PictureFormat format;
    };
    static constexpr Entry kWritten[] = {
        {"png", PictureFormat::Png},   {"apng", PictureFormat::Png},  {"jpg", PictureFormat::Jpeg},
        {"jpeg", PictureFormat::Jpeg}, {"jfif", PictureFormat::Jpeg}, {"gif", PictureFormat::Gif},
        {"bmp", PictureFormat::Bmp},
    };
    // Picture formats that are known but not written.
    static constexpr std::string_view kUnwritable[] = {
        "tif", "tiff", "tga", "dds", "ico", "hdr", "exr",  "pbm",
        "pam", "ppm",  "pgm", "pnm", "qoi", "ff",  "avif", "webp",
    };
    for (const Entry& e : kWritten) {
        if (e.ext == ext) return e.format;
    }
    if (std::find(std::begin(kUnwritable), std::end(kUnwritable), ext) != std::end(kUnwritable)) {
        return std::unexpected("pictures of the type " + path.extension().string() +
                               " cannot be written");
    }
    if (path.extension().empty()) {
        return std::unexpected(std::string("the file name has no picture extension"));
    }
    return std::unexpected(path.extension().string() + " is not a picture extension");
}

std::expected<void, std::string> save_picture_file(const std::filesystem::path& path,
                                                   const RgbPicture& picture, PictureFormat format,
                                                   int jpeg_quality) {
    auto file = AtomicFile::create(path);
    if (!file) return std::unexpected(file.error());
    BufferedFileSink sink(*file);
    // Starts out as success, so a new PictureFormat value needs its own case below; otherwise an
    // empty file would be committed.
    std::expected<void, std::string> written;
    switch (format) {
        case PictureFormat::Png:
            written = write_png(picture, sink);
            break;
        case PictureFormat::Jpeg:
            written = write_jpeg(picture, jpeg_quality, sink);
            break;
        case PictureFormat::Gif:
            written = write_gif(picture, sink);
            break;
        case PictureFormat::Bmp:
            written = write_bmp(picture, sink);
            break;
    }
    if (!written) return written;
    // Up to 8192 bytes may still sit in the buffer, so this must come before commit(). Any failure
    // returns without committing.
    if (auto r = sink.flush(); !r) return r;
    return file->commit();
}

}  // namespace qb
