/*
 * Tests decoding pictures to 8-bit RGBA and resizing them, with input built in memory. The helpers
 * encode known pixels through other libraries or put a file together byte by byte, and the tests
 * compare the decoded pixels with what went in. Lossless formats must match exactly, while JPEG
 * gets a tolerance. Damaged files are made by cutting valid ones short or by writing false
 * headers, and must give an error that starts with the expected text.
 */
#include "platform/codecs.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stb/stb_image_write.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace qb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture whose every pixel differs from its neighbours: red by column, green by row.
Bytes gradient(int w, int h, bool alpha = false) {
    Bytes px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
            // Dividing by the last column spreads the values over 0 to 255: with w = 5, column 1
            // gives 255 / 4 = 63. The max keeps a picture one pixel wide from dividing by zero.
            p[0] = std::uint8_t(x * 255 / std::max(1, w - 1));
            p[1] = std::uint8_t(y * 255 / std::max(1, h - 1));
            p[2] = 40;
            // Alternating columns get different alpha, so a decoder that drops it is noticed.
            p[3] = alpha ? std::uint8_t(x % 2 ? 128 : 255) : 255;
        }
    }
    return px;
}

Bytes encode_png(int w, int h, const Bytes& rgba) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the size. The second call writes the file and sets
    // size to the bytes written; a row stride of 0 means rows without padding.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    Bytes out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
    out.resize(size);
    return out;
}

// Rewrites the size in a PNG's header and fixes the header's checksum, so only the size lies.
Bytes with_png_size(Bytes png, std::uint32_t w, std::uint32_t h) {
    auto put = [&](std::size_t at, std::uint32_t v) {
        png[at] = std::uint8_t(v >> 24);
        png[at + 1] = std::uint8_t(v >> 16);
        png[at + 2] = std::uint8_t(v >> 8);
        png[at + 3] = std::uint8_t(v);
    };
    // The width follows 8 bytes of signature, 4 of chunk length and 4 of chunk type, so it starts
    // at 16 and the height at 20, each with its highest byte first.
    put(16, w);
    put(20, h);
    // The sum covers 4 bytes of type and 13 of data, at 12 to 28, so the checksum itself sits at
    // 29. With the old sum the file could be refused for that and not for its size.
    const uLong crc = crc32(0, png.data() + 12, 17);  // chunk type and data of IHDR
    put(29, std::uint32_t(crc));
    return png;
}

// A PNG put together by hand: `raw` holds the filtered rows (a filter byte before each).
Bytes hand_made_png(std::uint32_t w, std::uint32_t h, int depth, int color, const Bytes& raw) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto chunk = [&](const char* type, const Bytes& data) {
        // The length counts the data alone, while the checksum below also takes in the type.
        const std::uint32_t n = std::uint32_t(data.size());
        out.insert(out.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
                               std::uint8_t(n)});
        const std::size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        const uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
        out.insert(out.end(), {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16),
                               std::uint8_t(crc >> 8), std::uint8_t(crc)});
    };
    chunk("IHDR",
          {std::uint8_t(w >> 24), std::uint8_t(w >> 16), std::uint8_t(w >> 8), std::uint8_t(w),
           std::uint8_t(h >> 24), std::uint8_t(h >> 16), std::uint8_t(h >> 8), std::uint8_t(h),
           std::uint8_t(depth), std::uint8_t(color), 0, 0, 0});
    // compressBound gives the largest size the result can have; compress then sets size to the
    // real one, to which the buffer is cut.
    uLongf size = compressBound(uLong(raw.size()));
    Bytes z(size);
    compress(z.data(), &size, raw.data(), uLong(raw.size()));
    z.resize(size);
    chunk("IDAT", z);
    chunk("IEND", {});
    return out;
}

Bytes encode_jpeg(int w, int h, const Bytes& rgba) {
    tjhandle tj = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // Full colour resolution and quality 95 keep the loss small enough for the test's tolerance.
    // The library allocates buf, so the bytes are copied out before tjFree releases it.
    EXPECT_EQ(0, tjCompress2(tj, rgba.data(), w, 0, h, TJPF_RGBA, &buf, &size, TJSAMP_444, 95, 0));
    Bytes out(buf, buf + size);
    tjFree(buf);
    tjDestroy(tj);
    return out;
}

// Callback for stb_image_write, which may deliver the file in several pieces, so each is added at
// the end.
void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    auto* p = static_cast<std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// Callback for giflib, which takes a return value other than len as a failed write. UserData is
// the pointer given to EGifOpen.
int gif_write(GifFileType* gif, const GifByteType* data, int len) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + len);
    return len;
}

// A 3 x 2 GIF of one frame: red, green, blue over white, white, black.
Bytes encode_gif() {
    Bytes out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, gif_write, &err);
    GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    EGifPutScreenDesc(gif, 3, 2, 2, 0, map);
    EGifPutImageDesc(gif, 0, 0, 3, 2, false, nullptr);
    GifPixelType row0[3] = {0, 1, 2};
    // Index 3 is white, so the whole second row is white.
    GifPixelType row1[3] = {3, 3, 3};
    EGifPutLine(gif, row0, 3);
    EGifPutLine(gif, row1, 3);
    GifFreeMapObject(map);
    // Closing writes the end of the file, so out is complete only after this.
    EGifCloseFile(gif, &err);
    return out;
}

TEST(DecodePicture, PngKeepsEveryPixelAndAlpha) {
    const Bytes rgba = gradient(37, 21, true);
    auto pic = decode_picture(encode_png(37, 21, rgba));
    ASSERT_TRUE(pic) << pic.error();
    EXPECT_EQ(pic->width, 37u);
    EXPECT_EQ(pic->height, 21u);
    EXPECT_EQ(pic->rgba, rgba);
}

TEST(DecodePicture, PngOfOtherDepthsAsStored) {
    // 16-bit grey of half intensity and no gamma chunk stays half intensity.
    auto grey16 = decode_picture(hand_made_png(2, 1, 16, 0, {0, 0x80, 0x80, 0xFF, 0xFF}));
    ASSERT_TRUE(grey16) << grey16.error();
    // Two bytes per sample, highest first: 0x8080 is 32896, and 32896 / 257 = 128.
    EXPECT_EQ(grey16->rgba, (Bytes{128, 128, 128, 255, 255, 255, 255, 255}));
    // 1-bit grey: black, white, black.
    auto grey1 = decode_picture(hand_made_png(3, 1, 1, 0, {0, 0b01000000}));
    ASSERT_TRUE(grey1) << grey1.error();
    // The first pixel is the highest bit, so 0b01000000 reads as 0, 1, 0 and the other five bits
    // are padding.
    EXPECT_EQ(grey1->rgba, (Bytes{0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255}));
}

TEST(DecodePicture, JpegDecodesCloseToTheOriginal) {
    const Bytes rgba = gradient(64, 48);
    auto pic = decode_picture(encode_jpeg(64, 48, rgba));
    ASSERT_TRUE(pic) << pic.error();
    ASSERT_EQ(pic->width, 64u);
    ASSERT_EQ(pic->height, 48u);
    int worst = 0;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        worst = std::max(worst, std::abs(int(rgba[i]) - int(pic->rgba[i])));
    }
    EXPECT_LE(worst, 12);
    EXPECT_EQ(pic->rgba[3], 255);
}

TEST(DecodePicture, BmpFromAnotherEncoder) {
    const Bytes rgba = gradient(5, 3);
    Bytes bmp;
    ASSERT_TRUE(stbi_write_bmp_to_func(append_bytes, &bmp, 5, 3, 4, rgba.data()));
    auto pic = decode_picture(bmp);
    ASSERT_TRUE(pic) << pic.error();
    EXPECT_EQ(pic->width, 5u);
    EXPECT_EQ(pic->height, 3u);
    EXPECT_EQ(pic->rgba, rgba);
}

TEST(DecodePicture, GifFirstFrame) {
    auto pic = decode_picture(encode_gif());
    ASSERT_TRUE(pic) << pic.error();
    ASSERT_EQ(pic->width, 3u);
    ASSERT_EQ(pic->height, 2u);
    const Bytes want = {255, 0,   0,   255, 0,   255, 0,   255, 0,   0,   255, 255,
                        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(pic->rgba, want);
}

TEST(DecodePicture, BadInputGivesItsErrorText) {
    const Bytes png = encode_png(8, 8, gradient(8, 8));
    const Bytes jpeg = encode_jpeg(64, 48, gradient(64, 48));
    // Header, a logical screen of 10 x 10 without colour table, and the trailer at once.
    const Bytes gif_no_frames = {'G', 'I', 'F', '8', '9', 'a', 10, 0, 10, 0, 0, 0, 0, ';'};
    const std::string not_picture = "just some words";
    Bytes bmp;
    ASSERT_TRUE(stbi_write_bmp_to_func(append_bytes, &bmp, 5, 3, 3, gradient(5, 3).data()));
    // A whole BMP header (info header of 124 bytes) and nothing after it.
    Bytes huge_bmp(154, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) huge_bmp[at + i] = std::uint8_t(v >> (8 * i));
    };
    huge_bmp[0] = 'B';
    huge_bmp[1] = 'M';
    put32(2, 154);
    // 14 bytes of file header and 124 of info header put the pixels at 138, which leaves 16 bytes.
    // The declared 16000 x 16000 pixels at 3 bytes each would need 768000000.
    put32(10, 138);
    put32(14, 124);
    put32(18, 16000);
    put32(22, 16000);
    huge_bmp[26] = 1;
    huge_bmp[28] = 24;
    const std::string cut_bmp_error =
        "could not decode the BMP picture (the file ends before its picture data)";
    const Bytes gif = encode_gif();
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error_start;
    };
    // A size of 16000 x 16000 is within the pixel limit that 100000 x 100000 exceeds, so it is
    // turned down for its short data instead. Cutting the GIF at 13 keeps the signature of 6 bytes
    // and the screen descriptor of 7, but no colour table.
    const Case cases[] = {
        {"empty", {}, "the picture file is empty"},
        {"no picture", Bytes(not_picture.begin(), not_picture.end()),
         "the picture format is not recognised"},
        {"png size beyond the pixel limit", with_png_size(png, 100000, 100000),
         "the picture is too large (100000 x 100000 pixels)"},
        {"png size its data cannot fill", with_png_size(png, 16000, 16000),
         "could not decode the PNG picture (its picture data is too short for its size)"},
        {"png of zero width", with_png_size(png, 0, 8), "could not decode the PNG picture"},
        {"truncated png", Bytes(png.begin(), png.begin() + long(png.size() / 2)),
         "could not decode the PNG picture"},
        {"truncated jpeg", Bytes(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2)),
         "could not decode the JPEG picture"},
        {"jpeg header only", Bytes(jpeg.begin(), jpeg.begin() + 4),
         "could not decode the JPEG picture"},
        {"gif of zero frames", gif_no_frames, "could not decode the GIF picture"},
        {"bmp header only", Bytes{'B', 'M', 0, 0}, "could not decode the BMP picture"},
        {"cut bmp", Bytes(bmp.begin(), bmp.end() - 7), cut_bmp_error},
        {"bmp declaring 16000 x 16000 in 154 bytes", huge_bmp, cut_bmp_error},
        {"gif cut inside its picture data", Bytes(gif.begin(), gif.end() - 3),
         "could not decode the GIF picture (the file ends before its picture data)"},
        {"gif cut after its screen", Bytes(gif.begin(), gif.begin() + 13),
         "could not decode the GIF picture (the file ends before its picture data)"},
    };
    for (const Case& c : cases) {
        auto pic = decode_picture(c.bytes);
        ASSERT_FALSE(pic) << c.what;
        // rfind from position 0 can only match at the start, so further detail after the expected
        // text is allowed.
        EXPECT_EQ(pic.error().rfind(c.error_start, 0), 0u) << c.what << ": " << pic.error();
    }
}

TEST(Codecs, TriangleResizeAveragesNeighboursAndWeighsColoursByAlpha) {
    // Two columns, black and white: halved, they average to grey.
    const Bytes bw = {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255};
    const auto grey = resize_rgba_triangle(bw, 2, 2, 1, 1);
    ASSERT_TRUE(grey) << grey.error();
    ASSERT_EQ(grey->size(), 4u);
    // The mean of 0 and 255 is 127.5, so rounding either way is accepted.
    EXPECT_NEAR((*grey)[0], 128, 1);
    EXPECT_EQ((*grey)[3], 255);
    // A transparent pixel adds transparency but none of its own colour.
    const Bytes half = {255, 0, 0, 255, 0, 0, 255, 0};
    const auto red = resize_rgba_triangle(half, 2, 1, 1, 1);
    ASSERT_TRUE(red);
    // Blue has weight 0 and red weight 1, so the colour stays pure red while alpha is the mean of
    // 255 and 0.
    EXPECT_EQ((*red)[0], 255);
    EXPECT_EQ((*red)[2], 0);
    EXPECT_NEAR((*red)[3], 128, 1);
    // Growing works too; the gradient stays in order.
    const auto grown = resize_rgba_triangle(bw, 2, 2, 8, 2);
    ASSERT_TRUE(grown);
    for (int x = 1; x < 8; ++x) EXPECT_GE((*grown)[x * 4], (*grown)[(x - 1) * 4]);
    // Sizes that cannot be and pixels that do not match the size are refused.
    EXPECT_FALSE(resize_rgba_triangle(bw, 0, 2, 1, 1));
    EXPECT_FALSE(resize_rgba_triangle(bw, 2, 2, 0, 1));
    // The buffer holds 16 bytes, but 3 x 2 pixels need 24.
    EXPECT_FALSE(resize_rgba_triangle(bw, 3, 2, 1, 1));
    // At 4 bytes a pixel, 1u << 30 columns make 4294967296 bytes, one more than the largest 32-bit
    // number.
    EXPECT_FALSE(resize_rgba_triangle(bw, 2, 2, 1u << 30, 1));
}

}  // namespace
}  // namespace qb
