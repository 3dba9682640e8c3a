// The encoders' PNG output read back by stb_image, which shares no code with libpng.
#include "platform/picture_encoders.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <optional>

namespace qb {
namespace {

// Collects the output in memory and can play a full disk: once `fail_after` is set, a write that
// would take the total above it is refused whole and stores nothing.
class MemorySink : public ByteSink {
  public:
    std::expected<void, std::string> write(std::span<const std::uint8_t> b) override {
        if (fail_after && bytes.size() + b.size() > *fail_after) {
            return std::unexpected(std::string("No space left on device (os error 28)"));
        }
        bytes.insert(bytes.end(), b.begin(), b.end());
        return {};
    }
    std::vector<std::uint8_t> bytes;
    std::optional<std::size_t> fail_after;
};

TEST(PictureEncoders, RgbaPngKeepsStraightAlpha) {
    // Six pixels of four bytes. Colours with a low alpha such as 1, 2, 3, 4 would not survive
    // being multiplied by alpha and divided again, so equality below proves that they are stored
    // straight.
    const std::vector<std::uint8_t> px = {255, 0,  0,  255, 0, 128, 255, 64, 0,   0,   0,   0,
                                          10,  20, 30, 200, 1, 2,   3,   4,  250, 251, 252, 253};
    MemorySink sink;
    ASSERT_TRUE(write_png_rgba({px, 2, 3}, sink));
    // 33 bytes are the 8 of the PNG signature and the 25 of the header chunk. The colour type is
    // at 8 + 4 length + 4 type + 8 size + 1 bit depth = 25.
    ASSERT_GT(sink.bytes.size(), 33u);
    EXPECT_EQ(sink.bytes[25], 6) << "colour type RGBA";
    int w = 0, h = 0, n = 0;
    unsigned char* out = stbi_load_from_memory(sink.bytes.data(),
                                               static_cast<int>(sink.bytes.size()), &w, &h, &n, 4);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    // stb_image reports the channels in the file here, even though four were requested, so alpha
    // was really stored.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + px.size()), px);
    stbi_image_free(out);
}

TEST(PictureEncoders, RgbaPngErrorsReachTheCaller) {
    const std::vector<std::uint8_t> px(4 * 4 * 4, 7);
    MemorySink sink;
    // The 64 bytes fit 4 by 4; 4 by 3 needs 48, so too many bytes are refused as well.
    EXPECT_FALSE(write_png_rgba({px, 4, 3}, sink)) << "pixels that do not match the size";
    EXPECT_FALSE(write_png_rgba({{}, 0, 0}, sink)) << "an empty picture";
    // Signature, header, one data chunk and the end chunk take more than 40 bytes, so the sink is
    // sure to fail before the picture is complete.
    sink.fail_after = 40;
    const auto r = write_png_rgba({px, 4, 4}, sink);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No space left on device (os error 28)");
}

// Cairo's rows (blue, green, red, ignored; padded) give the JPEG of their red, green and blue
// values, as the RGBX and RGB forms do.
TEST(PictureEncoders, BgrxJpegIsTheJpegOfTheSameColours) {
    constexpr std::uint32_t kW = 37, kH = 23;
    // 37 * 4 + 12 = 160 bytes a row, of which 148 hold pixels.
    constexpr std::size_t kStride = kW * 4 + 12;
    std::vector<std::uint8_t> rgb, rgbx, bgrx(kStride * kH, 0xA5);  // padding: noise
    for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x) {
            const auto r = static_cast<std::uint8_t>(x * 7 + y * 3);
            const auto g = static_cast<std::uint8_t>(200 - x * 5);
            const auto b = static_cast<std::uint8_t>((x * y) % 251);
            rgb.insert(rgb.end(), {r, g, b});
            // The fourth byte varies with x here and with y in the other buffer, so an encoder
            // that used it would give different JPEGs.
            rgbx.insert(rgbx.end(), {r, g, b, static_cast<std::uint8_t>(x)});
            std::uint8_t* p = &bgrx[y * kStride + x * 4];
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = static_cast<std::uint8_t>(y);
        }
    }
    const auto want = encode_jpeg({rgb, kW, kH}, 88);
    ASSERT_TRUE(want);
    EXPECT_EQ(encode_jpeg_rgbx(rgbx, kW, kH, 88), want);
    EXPECT_EQ(encode_jpeg_bgrx(bgrx, kW, kH, kStride, 88), want);

    EXPECT_FALSE(encode_jpeg_bgrx(bgrx, kW, kH, kW * 4 - 1, 88)) << "rows shorter than a row";
    // One byte short of 160 * 23 = 3680. Although just padding is lacking, the full stride is
    // required of the last row too.
    EXPECT_FALSE(encode_jpeg_bgrx(std::span(bgrx).first(kStride * kH - 1), kW, kH, kStride, 88))
        << "pixels short of the last row's padding";
    EXPECT_FALSE(encode_jpeg_bgrx({}, 0, 0, 0, 88)) << "an empty picture";
    EXPECT_FALSE(encode_jpeg_bgrx(bgrx, kW, kH, kStride, 0)) << "a bad quality";
}

}  // namespace
}  // namespace qb
