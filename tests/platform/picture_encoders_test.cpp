// The encoders' PNG output read back by stb_image, which shares no code with libpng.
#include "platform/picture_encoders.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <optional>

namespace qb {
namespace {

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
    const std::vector<std::uint8_t> px = {255, 0,  0,  255, 0, 128, 255, 64, 0,   0,   0,   0,
                                          10,  20, 30, 200, 1, 2,   3,   4,  250, 251, 252, 253};
    MemorySink sink;
    ASSERT_TRUE(write_png_rgba({px, 2, 3}, sink));
    ASSERT_GT(sink.bytes.size(), 33u);
    EXPECT_EQ(sink.bytes[25], 6) << "colour type RGBA";
    int w = 0, h = 0, n = 0;
    unsigned char* out = stbi_load_from_memory(sink.bytes.data(),
                                               static_cast<int>(sink.bytes.size()), &w, &h, &n, 4);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + px.size()), px);
    stbi_image_free(out);
}

TEST(PictureEncoders, RgbaPngErrorsReachTheCaller) {
    const std::vector<std::uint8_t> px(4 * 4 * 4, 7);
    MemorySink sink;
    EXPECT_FALSE(write_png_rgba({px, 4, 3}, sink)) << "pixels that do not match the size";
    EXPECT_FALSE(write_png_rgba({{}, 0, 0}, sink)) << "an empty picture";
    sink.fail_after = 40;
    const auto r = write_png_rgba({px, 4, 4}, sink);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace qb
