// The icon files read back byte by byte, and every PNG in them decoded by stb_image, which
// shares no code with the encoder.
#include "icon/icon_files.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "icon/icon.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty result, not an error, so the container tests assert
// a minimum size before they index into the bytes.
IconBytes read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Low byte first: the bytes 07 00 read as 7. The range is not checked, so at + 1 must lie inside
// b.
std::uint32_t le16(const IconBytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t le32(const IconBytes& b, std::size_t at) {
    return le16(b, at) | (le16(b, at + 2) << 16);
}
// High byte first: 00 00 01 00 reads as 256. The top byte is made unsigned before the shift,
// because as an int a value of 128 or more would reach the sign bit.
std::uint32_t be32(const IconBytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

// Stays at 0 × 0 with no pixels when decoding fails, so comparisons with an expected size or
// picture fail as well.
struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// Decodes with stb_image and checks the header: 8-bit RGBA, not interlaced.
Decoded decode(std::span<const std::uint8_t> png) {
    Decoded d;
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk: length 4, type 4, data 13,
    // checksum 4. The IHDR data starts at byte 16 with two 4-byte sides, which puts the bit depth
    // at 24, the colour type at 25 and the interlace method at 28.
    EXPECT_GE(png.size(), 33u);
    if (png.size() < 33) return d;
    EXPECT_EQ(png[24], 8) << "bit depth";
    EXPECT_EQ(png[25], 6) << "colour type";
    EXPECT_EQ(png[28], 0) << "interlace";
    int n = 0;
    unsigned char* px =
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &d.width, &d.height, &n, 4);
    EXPECT_NE(px, nullptr) << stbi_failure_reason();
    if (!px) return d;
    EXPECT_EQ(n, 4);
    d.rgba.assign(px, px + static_cast<std::size_t>(d.width) * d.height * 4);
    stbi_image_free(px);
    return d;
}

void expect_png_of_size(std::span<const std::uint8_t> png, std::uint32_t size) {
    const Decoded d = decode(png);
    EXPECT_EQ(d.width, static_cast<int>(size));
    EXPECT_EQ(d.height, static_cast<int>(size));
}

class IconFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("qb-icon-" + std::to_string(::getpid()) + "-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST(IconPixels, StraightAlpha) {
    auto p = Pixmap::create(5, 1);
    ASSERT_TRUE(p);
    p->set_pixel(0, 0, {46, 62, 98, 255});   // opaque: unchanged
    p->set_pixel(1, 0, {0, 0, 0, 0});        // transparent: unchanged
    p->set_pixel(2, 0, {100, 50, 10, 170});  // c / (170 / 255): 150, 75, 15
    p->set_pixel(3, 0, {1, 2, 3, 7});        // 36.4, 72.9, 109.3 rounded
    // 200 × 255 / 100 is 510, which has to stop at 255; cut to a byte it would wrap to 254.
    p->set_pixel(4, 0, {200, 0, 0, 100});    // beyond 255: limited
    const IconBytes expected = {46, 62,  98, 255, 0,   0, 0,   0, 150, 75,
                                15, 170, 36, 73,  109, 7, 255, 0, 0,   100};
    EXPECT_EQ(straight_rgba(*p), expected);
}

TEST(IconPixels, PngAndWindowIconHoldTheDrawingInStraightAlpha) {
    auto drawn = draw_icon(64);
    ASSERT_TRUE(drawn);
    // Both the decoded PNG and the window icon are compared with this one buffer, so they must
    // agree with each other byte for byte too.
    const IconBytes straight = straight_rgba(*drawn);

    auto png = icon_png(64);
    ASSERT_TRUE(png) << png.error();
    EXPECT_EQ(decode(*png).rgba, straight);

    auto win = window_icon();
    ASSERT_TRUE(win) << win.error();
    EXPECT_EQ(win->width, 64u);
    EXPECT_EQ(win->height, 64u);
    // 64 × 64 pixels of 4 bytes.
    EXPECT_EQ(win->rgba.size(), 16384u);
    EXPECT_EQ(win->rgba, straight);
}

TEST(IconPixels, AnIconThatCannotBeMadeIsAnErrorNotAnEmptyPicture) {
    // The two sizes just outside the accepted range: nothing at all, and one more than the largest
    // side.
    for (std::uint32_t size : {0u, Pixmap::kMaxSide + 1}) {
        const auto png = icon_png(size);
        // The streamed text is evaluated only when the expectation fails, that is when png does
        // hold a value, so png->size() is never reached on an error.
        EXPECT_FALSE(png) << size << ": " << png->size() << " bytes";
    }
}

TEST_F(IconFiles, IcoHeaderDirectoryAndImages) {
    ASSERT_TRUE(write_icon_files(dir_));
    const IconBytes ico = read_bytes(dir_ / "quirebind.ico");
    // 118 is the 6-byte header plus 7 directory entries of 16 bytes, which is also where the first
    // image has to start.
    ASSERT_GE(ico.size(), 118u);
    EXPECT_EQ(le16(ico, 0), 0u);
    EXPECT_EQ(le16(ico, 2), 1u);
    EXPECT_EQ(le16(ico, 4), 7u);
    const std::uint32_t sizes[] = {16, 20, 24, 32, 48, 64, 256};
    // A side is stored in a single byte, so 256 does not fit and is written as 0.
    const std::uint8_t width_bytes[] = {16, 20, 24, 32, 48, 64, 0};
    std::uint32_t expected_offset = 118;
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(sizes[i]);
        const std::size_t e = 6 + 16 * i;
        EXPECT_EQ(ico[e], width_bytes[i]);
        EXPECT_EQ(ico[e + 1], width_bytes[i]);
        EXPECT_EQ(ico[e + 2], 0);
        EXPECT_EQ(ico[e + 3], 0);
        // One colour plane, then 32 bits per pixel.
        EXPECT_EQ(le16(ico, e + 4), 1u);
        EXPECT_EQ(le16(ico, e + 6), 32u);
        const std::uint32_t length = le32(ico, e + 8);
        const std::uint32_t offset = le32(ico, e + 12);
        EXPECT_EQ(offset, expected_offset);
        // Widened before adding so that a corrupt offset and length cannot wrap round and pass;
        // subspan below relies on this bound.
        ASSERT_LE(std::size_t{offset} + length, ico.size());
        expect_png_of_size(std::span(ico).subspan(offset, length), sizes[i]);
        // Each image must begin where the one before it ends, so gaps and overlaps show up as a
        // wrong offset in the next round.
        expected_offset = offset + length;
    }
    // Nothing may follow the last image.
    EXPECT_EQ(expected_offset, ico.size());
}

TEST_F(IconFiles, IcnsEntriesAreBigEndian) {
    ASSERT_TRUE(write_icon_files(dir_));
    const IconBytes icns = read_bytes(dir_ / "Quirebind.icns");
    ASSERT_GE(icns.size(), 8u);
    EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
    // The length in the header counts the whole file, its own 8 bytes included.
    EXPECT_EQ(be32(icns, 4), icns.size());
    // Some pixel sizes occur twice under different types: ic11, ic12 and ic13 are the
    // double-density forms of 16, 32 and 128 points.
    const std::pair<const char*, std::uint32_t> entries[] = {
        {"icp4", 16},  {"icp5", 32},   {"icp6", 64}, {"ic07", 128}, {"ic08", 256},
        {"ic09", 512}, {"ic10", 1024}, {"ic11", 32}, {"ic12", 64},  {"ic13", 256}};
    std::size_t at = 8;
    for (const auto& [type, size] : entries) {
        SCOPED_TRACE(type);
        ASSERT_LE(at + 8, icns.size());
        EXPECT_EQ(std::string(icns.begin() + at, icns.begin() + at + 4), type);
        const std::uint32_t length = be32(icns, at + 4);
        // An entry's length includes its 8-byte header. Anything smaller would make length - 8
        // wrap below.
        ASSERT_GE(length, 8u);
        ASSERT_LE(at + length, icns.size());
        expect_png_of_size(std::span(icns).subspan(at + 8, length - 8), size);
        at += length;
    }
    EXPECT_EQ(at, icns.size());
}

TEST_F(IconFiles, PngFilesReplaceOldOnesInAnExistingFolder) {
    fs::create_directories(dir_);
    // The temporary stream closes at the end of the statement, so the old content is on disk
    // before the writer runs.
    std::ofstream(dir_ / "quirebind.ico") << "old";
    std::ofstream(dir_ / "quirebind-32.png") << "old";
    std::ofstream(dir_ / "other.txt") << "kept";
    ASSERT_TRUE(write_icon_files(dir_));
    EXPECT_EQ(le16(read_bytes(dir_ / "quirebind.ico"), 4), 7u);
    for (std::uint32_t size : {256u, 32u, 16u}) {
        const IconBytes png = read_bytes(dir_ / ("quirebind-" + std::to_string(size) + ".png"));
        expect_png_of_size(png, size);
        // Encoding the same size again must give identical bytes, so this also needs the encoder
        // to be deterministic.
        EXPECT_EQ(png, *icon_png(size));
    }
    EXPECT_TRUE(fs::exists(dir_ / "other.txt"));
}

TEST_F(IconFiles, IconSetInMissingParentFolders) {
    // Neither dir_ nor any folder below it exists yet, so the whole chain has to be created.
    const fs::path set = dir_ / "a" / "b" / "Quirebind.iconset";
    ASSERT_TRUE(write_iconset(set));
    const std::pair<const char*, std::uint32_t> files[] = {
        {"icon_16x16.png", 16},       {"icon_16x16@2x.png", 32},    {"icon_32x32.png", 32},
        {"icon_32x32@2x.png", 64},    {"icon_128x128.png", 128},    {"icon_128x128@2x.png", 256},
        {"icon_256x256.png", 256},    {"icon_256x256@2x.png", 512}, {"icon_512x512.png", 512},
        {"icon_512x512@2x.png", 1024}};
    for (const auto& [name, size] : files) {
        SCOPED_TRACE(name);
        expect_png_of_size(read_bytes(set / name), size);
    }
    // Counts the folder's entries, so a stray extra file fails the test even though every listed
    // one is right.
    EXPECT_EQ(std::distance(fs::directory_iterator(set), fs::directory_iterator()), 10);
}

TEST_F(IconFiles, AFolderThatIsAFileFailsAtOnce) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "file") << "x";
    // The target is either a plain file itself or a path that leads through one; both must end in
    // the same error.
    for (const fs::path& target : {dir_ / "file", dir_ / "file" / "below"}) {
        const auto set = write_iconset(target);
        ASSERT_FALSE(set);
        // On Linux error 20 is ENOTDIR. Only the end of the text is fixed here, but both writers
        // have to give the same text.
        EXPECT_TRUE(set.error().ends_with("(os error 20)")) << set.error();
        const auto icons = write_icon_files(target);
        ASSERT_FALSE(icons);
        EXPECT_EQ(icons.error(), set.error());
    }
    // The file in the way must keep its content.
    EXPECT_EQ(read_bytes(dir_ / "file"), IconBytes{'x'});
}

// An encoder that fails at 64 pixels: its text reaches the caller, and no file that needs the
// failed picture is written.
TEST_F(IconFiles, EncoderErrorsReachTheCaller) {
    const IconPngMaker failing_at_64 =
        [](std::uint32_t size) -> std::expected<IconBytes, std::string> {
        if (size == 64) return std::unexpected(std::string("out of memory"));
        return icon_png(size);
    };
    const auto icons = write_icon_files(dir_ / "icons", failing_at_64);
    ASSERT_FALSE(icons);
    EXPECT_EQ(icons.error(), "out of memory");
    // The folder is made even though the pictures fail. Both container files include a 64-pixel
    // image, so neither may appear, not even in part.
    EXPECT_TRUE(fs::is_directory(dir_ / "icons"));
    EXPECT_FALSE(fs::exists(dir_ / "icons" / "quirebind.ico"));
    EXPECT_FALSE(fs::exists(dir_ / "icons" / "Quirebind.icns"));

    const auto set = write_iconset(dir_ / "set", failing_at_64);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error(), "out of memory");
    // The files before the first 64-pixel one stay; nothing after it is written.
    EXPECT_TRUE(fs::exists(dir_ / "set" / "icon_32x32.png"));
    EXPECT_FALSE(fs::exists(dir_ / "set" / "icon_32x32@2x.png"));
    EXPECT_FALSE(fs::exists(dir_ / "set" / "icon_128x128.png"));

    // The images of a list come in order, and the first failure ends the list.
    const std::uint32_t sizes[] = {16, 64, 32};
    EXPECT_FALSE(icon_images(sizes, failing_at_64));
    // Cut down to the 16-pixel entry, the list never reaches the failing size, so the same maker
    // succeeds.
    const auto ok = icon_images(std::span(sizes).first(1), failing_at_64);
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->size(), 1u);
    EXPECT_EQ((*ok)[0].size, 16u);
    expect_png_of_size((*ok)[0].png, 16);
}

}  // namespace
}  // namespace qb
