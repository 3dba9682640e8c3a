// The drawn icon in the forms the outside world takes: the window's icon picture, PNG files, a
// Windows icon file (.ico), a macOS icon file (.icns) and a macOS icon-set folder of PNGs.
// Every picture is drawn afresh at its own size, never scaled from another.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "render/pixmap.h"

namespace qb {

using IconBytes = std::vector<std::uint8_t>;

// The pixels as straight-alpha RGBA bytes, rows from the top.
IconBytes straight_rgba(const Pixmap& pixmap);

struct WindowIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    IconBytes rgba;  // straight alpha, rows from the top
};

// The icon at 64 × 64 pixels for the main window.
std::expected<WindowIcon, std::string> window_icon();

// The icon at size × size as an 8-bit RGBA PNG; the encoder's error text when it fails.
std::expected<IconBytes, std::string> icon_png(std::uint32_t size);

// Makes the PNG of one size: icon_png, or a stand-in that tests use.
using IconPngMaker = std::function<std::expected<IconBytes, std::string>(std::uint32_t size)>;

struct IconImage {
    std::uint32_t size = 0;
    IconBytes png;
};

// One PNG for each size, in order; the first failure ends it.
std::expected<std::vector<IconImage>, std::string> icon_images(std::span<const std::uint32_t> sizes,
                                                               const IconPngMaker& make = icon_png);

inline constexpr std::array<std::uint32_t, 7> kIcoSizes = {16, 20, 24, 32, 48, 64, 256};

// A Windows icon file holding the PNGs as they are, in order.
IconBytes ico_file(std::span<const IconImage> images);

struct IcnsEntry {
    std::array<char, 4> type;
    std::uint32_t size = 0;
};

inline constexpr std::array<IcnsEntry, 10> kIcnsEntries = {{{{'i', 'c', 'p', '4'}, 16},
                                                            {{'i', 'c', 'p', '5'}, 32},
                                                            {{'i', 'c', 'p', '6'}, 64},
                                                            {{'i', 'c', '0', '7'}, 128},
                                                            {{'i', 'c', '0', '8'}, 256},
                                                            {{'i', 'c', '0', '9'}, 512},
                                                            {{'i', 'c', '1', '0'}, 1024},
                                                            {{'i', 'c', '1', '1'}, 32},
                                                            {{'i', 'c', '1', '2'}, 64},
                                                            {{'i', 'c', '1', '3'}, 256}}};

// A macOS icon file: one entry of each type with the PNG of its size, in order.
IconBytes icns_file(std::span<const std::pair<IcnsEntry, IconBytes>> entries);

// Into `folder` (made with its parents when missing): "quirebind.ico", "Quirebind.icns",
// "quirebind-256.png", "quirebind-32.png", "quirebind-16.png", replacing files of those names.
// The first error ends it, with the system's or the encoder's text; files already written stay.
std::expected<void, std::string> write_icon_files(const std::filesystem::path& folder,
                                                  const IconPngMaker& make = icon_png);

// Into `folder` (made with its parents when missing): the ten PNGs of a macOS icon set,
// "icon_16x16.png" to "icon_512x512@2x.png". The first error ends it; earlier files stay.
std::expected<void, std::string> write_iconset(const std::filesystem::path& folder,
                                               const IconPngMaker& make = icon_png);

}  // namespace qb
