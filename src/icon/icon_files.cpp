/*
 * Turns the drawn icon into bytes and files. A pixmap from draw_icon passes through straight_rgba,
 * which undoes the premultiplied alpha, and then goes to the window as raw pixels or through the
 * PNG encoder into a byte vector. The two container builders copy finished PNGs behind headers
 * whose offsets and lengths are worked out beforehand. The folder writers take the PNG maker as a
 * parameter, make the folder before anything else and hand the first error straight back.
 */
#include "icon/icon_files.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>

#include "icon/icon.h"
#include "platform/files.h"
#include "platform/picture_encoders.h"

namespace qb {
namespace {

// Collects the encoder's output by appending to a vector it merely refers to, so that vector must
// outlive the sink.
class VectorSink : public ByteSink {
  public:
    explicit VectorSink(IconBytes& out) : out_(out) {}
    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
        try {
            // Running out of memory is handed to the encoder as an error result, so that no
            // bad_alloc passes through its code.
            out_.insert(out_.end(), bytes.begin(), bytes.end());
        } catch (const std::bad_alloc&) {
            return std::unexpected(std::string("out of memory"));
        }
        return {};
    }

  private:
    IconBytes& out_;
};

// Divides the alpha out of one premultiplied channel and rounds to the nearest value: c = 30 with
// a = 120 gives 63.75, stored as 64. An alpha of 0 would divide by zero, so the caller leaves such
// pixels out. The clamp catches a channel larger than its alpha, whose quotient would pass 255 and
// not fit the byte.
std::uint8_t straight(std::uint8_t c, std::uint8_t a) {
    const double v = std::floor(c / (a / 255.0) + 0.5);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

void put_le16(IconBytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_le32(IconBytes& b, std::uint32_t v) {
    // put_le16 keeps just the low 16 bits of what it gets, so the low half needs no mask:
    // 0x12345678 comes out as 78 56 34 12.
    put_le16(b, v);
    put_le16(b, v >> 16);
}

void put_be32(IconBytes& b, std::uint32_t v) {
    // Highest byte first, as the .icns lengths need it, the reverse of the .ico fields. The shift
    // is signed so that the loop can end at -8.
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::expected<void, std::string> make_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The error code decides, not the function's result, because create_directories also returns
    // false when the folder is already there.
    if (ec) return std::unexpected(os_error_text(ec.value()));
    return {};
}

std::expected<void, std::string> write_png_file(const std::filesystem::path& file,
                                                std::uint32_t size, const IconPngMaker& make) {
    // The PNG is complete before the file is touched, so a failed maker leaves an existing file as
    // it was.
    auto png = make(size);
    if (!png) return std::unexpected(std::move(png.error()));
    return write_file_atomic(file, *png);
}

}  // namespace

IconBytes straight_rgba(const Pixmap& pixmap) {
    IconBytes out;
    out.reserve(static_cast<std::size_t>(pixmap.width()) * pixmap.height() * 4);
    for (std::uint32_t y = 0; y < pixmap.height(); ++y) {
        for (std::uint32_t x = 0; x < pixmap.width(); ++x) {
            Rgba8 p = pixmap.pixel(x, y);
            // Opaque pixels are the same in both forms, and fully transparent ones have no colour
            // to recover and would divide by zero; both are copied unchanged.
            if (p.a != 255 && p.a != 0) {
                p.r = straight(p.r, p.a);
                p.g = straight(p.g, p.a);
                p.b = straight(p.b, p.a);
            }
            out.insert(out.end(), {p.r, p.g, p.b, p.a});
        }
    }
    return out;
}

std::expected<WindowIcon, std::string> window_icon() {
    auto pixmap = draw_icon(64);
    if (!pixmap) return std::unexpected(std::move(pixmap.error()));
    return WindowIcon{64, 64, straight_rgba(*pixmap)};
}

std::expected<IconBytes, std::string> icon_png(std::uint32_t size) {
    auto pixmap = draw_icon(size);
    if (!pixmap) return std::unexpected(std::move(pixmap.error()));
    const IconBytes rgba = straight_rgba(*pixmap);
    IconBytes png;
    VectorSink sink(png);
    if (auto ok = write_png_rgba({rgba, size, size}, sink); !ok) {
        return std::unexpected(std::move(ok.error()));
    }
    return png;
}

std::expected<std::vector<IconImage>, std::string> icon_images(std::span<const std::uint32_t> sizes,
                                                               const IconPngMaker& make) {
    std::vector<IconImage> images;
    for (std::uint32_t size : sizes) {
        auto png = make(size);
        if (!png) return std::unexpected(std::move(png.error()));
        images.push_back({size, std::move(*png)});
    }
    return images;
}

IconBytes ico_file(std::span<const IconImage> images) {
    constexpr std::uint32_t kHeader = 6, kEntry = 16;
    IconBytes b;
    put_le16(b, 0);  // reserved
    put_le16(b, 1);  // an icon, not a cursor
    put_le16(b, static_cast<std::uint32_t>(images.size()));
    // The first PNG starts behind the header and the whole directory: seven images give 6 + 16 × 7
    // = 118. Each entry then moves the offset on by the length of its own PNG.
    auto offset = static_cast<std::uint32_t>(kHeader + kEntry * images.size());
    for (const IconImage& image : images) {
        // One byte holds the side; 0 stands for 256.
        const auto side = static_cast<std::uint8_t>(image.size >= 256 ? 0 : image.size);
        b.insert(b.end(), {side, side, 0, 0});  // colour count and reserved
        put_le16(b, 1);                         // colour planes
        put_le16(b, 32);                        // bits per pixel
        put_le32(b, static_cast<std::uint32_t>(image.png.size()));
        put_le32(b, offset);
        offset += static_cast<std::uint32_t>(image.png.size());
    }
    // Must keep the order of the directory loop, since the offsets written there assume it.
    for (const IconImage& image : images) b.insert(b.end(), image.png.begin(), image.png.end());
    return b;
}

IconBytes icns_file(std::span<const std::pair<IcnsEntry, IconBytes>> entries) {
    // Both kinds of length count their own 8 header bytes, four of type and four of length. One
    // PNG of 100 bytes gives an entry length of 108 and a file length of 116. The total is summed
    // first because it stands ahead of the entries.
    std::size_t total = 8;
    for (const auto& [entry, png] : entries) total += 8 + png.size();
    IconBytes b;
    b.reserve(total);
    b.insert(b.end(), {'i', 'c', 'n', 's'});
    put_be32(b, static_cast<std::uint32_t>(total));
    for (const auto& [entry, png] : entries) {
        b.insert(b.end(), entry.type.begin(), entry.type.end());
        put_be32(b, static_cast<std::uint32_t>(8 + png.size()));
        b.insert(b.end(), png.begin(), png.end());
    }
    return b;
}

std::expected<void, std::string> write_icon_files(const std::filesystem::path& folder,
                                                  const IconPngMaker& make) {
    if (auto ok = make_folder(folder); !ok) return ok;

    auto images = icon_images(kIcoSizes, make);
    if (!images) return std::unexpected(std::move(images.error()));
    if (auto ok = write_file_atomic(folder / "quirebind.ico", ico_file(*images)); !ok) return ok;

    std::vector<std::pair<IcnsEntry, IconBytes>> entries;
    // A size listed under two types, such as 32, is made once for each. All PNGs exist before the
    // .icns is written, so a failure here leaves an old one in place.
    for (const IcnsEntry& entry : kIcnsEntries) {
        auto png = make(entry.size);
        if (!png) return std::unexpected(std::move(png.error()));
        entries.emplace_back(entry, std::move(*png));
    }
    if (auto ok = write_file_atomic(folder / "Quirebind.icns", icns_file(entries)); !ok) return ok;

    for (std::uint32_t size : {256u, 32u, 16u}) {
        const auto name = "quirebind-" + std::to_string(size) + ".png";
        if (auto ok = write_png_file(folder / name, size, make); !ok) return ok;
    }
    return {};
}

std::expected<void, std::string> write_iconset(const std::filesystem::path& folder,
                                               const IconPngMaker& make) {
    static constexpr std::pair<const char*, std::uint32_t> kFiles[] = {
        {"icon_16x16.png", 16},       {"icon_16x16@2x.png", 32},    {"icon_32x32.png", 32},
        {"icon_32x32@2x.png", 64},    {"icon_128x128.png", 128},    {"icon_128x128@2x.png", 256},
        {"icon_256x256.png", 256},    {"icon_256x256@2x.png", 512}, {"icon_512x512.png", 512},
        {"icon_512x512@2x.png", 1024}};
    if (auto ok = make_folder(folder); !ok) return ok;
    for (const auto& [name, size] : kFiles) {
        if (auto ok = write_png_file(folder / name, size, make); !ok) return ok;
    }
    return {};
}

}  // namespace qb
