// Fonts for drawing text into pixmaps: font files parsed once into shared, immutable font
// objects (metrics, character map, advances, kerning, unhinted outlines in font units), and
// the three render fonts looked up in the system's font folders with their fallbacks.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/geometry.h"

namespace qb {

// One piece of a glyph's outline in font units, y upwards: a line (2 points), a quadratic
// curve (3) or a cubic curve (4).
struct GlyphCurve {
    std::uint8_t count = 2;
    std::array<Point, 4> p{};
};

struct GlyphOutline {
    // The outline's control box in font units.
    float x_min = 0;
    float y_min = 0;
    float x_max = 0;
    float y_max = 0;
    std::vector<GlyphCurve> curves;
};

// A parsed font. Every member may be used from several threads at once.
class Font {
  public:
    // Face 0 of a font file's bytes; an error text when they are not a usable font.
    static std::expected<std::shared_ptr<const Font>, std::string> parse(
        std::vector<std::uint8_t> bytes, std::string source);
    // The whole file read and parsed.
    static std::expected<std::shared_ptr<const Font>, std::string> load(
        const std::filesystem::path& file);
    // A font without glyphs: measures 0 and draws nothing. The last resort when no font
    // file at all can be found.
    static std::shared_ptr<const Font> empty();

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // In font units; descent is negative, and ascent − descent is always positive.
    int ascent() const;
    int descent() const;
    // The glyph of a character, 0 (the missing-glyph shape) when the font has none.
    std::uint32_t glyph_index(char32_t c) const;
    // Horizontal advance in font units.
    float advance(std::uint32_t glyph) const;
    // Kerning of an ordered pair in font units, 0 without a kerning table.
    float kerning(std::uint32_t left, std::uint32_t right) const;
    // Null for glyphs without contours, such as the space.
    const GlyphOutline* outline(std::uint32_t glyph) const;
    // The file (or other source) the font came from.
    const std::string& source() const;

    struct Impl;

  private:
    explicit Font(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

using FontRef = std::shared_ptr<const Font>;

// Never null: a record that was not loaded measures text as 0 wide and draws nothing.
struct RenderFonts {
    FontRef regular = Font::empty();
    FontRef bold = Font::empty();
    FontRef mono = Font::empty();
};

// Where fonts are looked for; replaceable for tests.
struct FontFolders {
    // The Windows font folder, none when it cannot be a folder on this system.
    std::optional<std::filesystem::path> windows;
    // Tried in order, file names as given.
    std::vector<std::filesystem::path> mac;
    // This system's font folders, searched with their subfolders, in order.
    std::vector<std::filesystem::path> system;
    // The user interface's own font file, the last resort of `regular`.
    std::filesystem::path builtin;
};

// "{WINDIR}\Fonts", or "C:\Windows\Fonts" when WINDIR is not set or not valid Unicode.
std::string windows_font_folder_text();
// The user interface's font: DejaVu Sans.
std::filesystem::path builtin_font_file();
// Windows and Mac folders as those systems name them, then system_font_dirs().
FontFolders default_font_folders();

// The first of the two names in the Windows folder that reads and parses.
std::optional<FontRef> find_windows_font(std::string_view first, std::string_view second,
                                         const FontFolders& folders = default_font_folders());
// The name in the first of the Mac folders where it reads and parses.
std::optional<FontRef> find_mac_font(std::string_view name,
                                     const FontFolders& folders = default_font_folders());
// A file of that name in the first system folder (or its subfolders) where one parses.
std::optional<FontRef> find_system_font(std::string_view name,
                                        const FontFolders& folders = default_font_folders());

// Regular, bold and mono from the Windows folder, else the Mac folders, else the system's
// Liberation fonts; regular falls back to the built-in font, bold and mono to regular.
RenderFonts load_render_fonts();
RenderFonts load_render_fonts(const FontFolders& folders);

}  // namespace qb
