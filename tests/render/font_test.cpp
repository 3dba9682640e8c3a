/*
 * Checks how the three render fonts are chosen from a set of folders, and what one parsed font
 * reports about its glyphs in font units. The selection tests build throwaway folders, copy real
 * font files into them under the names the search looks for, and compare source() with the file
 * expected to win. The other tests load the Liberation and DejaVu files directly, so those must be
 * installed at the paths below. Kerning is compared with FreeType itself, and one font is shared
 * by eight threads whose results must agree.
 */
#include "render/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "render/text.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

const fs::path kFonts = "/usr/share/fonts/truetype/liberation2";
const fs::path kSans = kFonts / "LiberationSans-Regular.ttf";
const fs::path kSansBold = kFonts / "LiberationSans-Bold.ttf";
const fs::path kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class TempDir {
  public:
    TempDir() {
        std::string t = (fs::temp_directory_path() / "qb-font-test-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and path_ is taken
        // only afterwards, when t holds the real name.
        EXPECT_NE(mkdtemp(t.data()), nullptr);
        path_ = t;
    }
    ~TempDir() {
        std::error_code ec;
        // With an error_code a failed clean-up is reported there and ignored; a filesystem
        // exception leaving a destructor would end the whole test program.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path dir(const std::string& name) const {
        // Created on request, so the returned path exists; asking twice for one name is harmless.
        fs::create_directories(path_ / name);
        return path_ / name;
    }

  private:
    fs::path path_;
};

void write(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    // The stream is a temporary: the file is flushed and closed when this statement ends, before a
    // test loads it.
    std::ofstream(file, std::ios::binary) << bytes;
}

// Folders that hold nothing unless a test puts it there.
FontFolders empty_folders(const TempDir& tmp) {
    FontFolders f;
    f.windows = tmp.dir("win");
    f.mac = {tmp.dir("mac1"), tmp.dir("mac2")};
    f.system = {tmp.dir("sys")};
    // Still the real built-in file, so a search that finds nothing in these folders ends there. A
    // test that wants no font at all must replace it.
    f.builtin = builtin_font_file();
    return f;
}

// Puts one environment variable back at the end of the scope. The constructor only reads, the test
// then changes the variable as it likes, and the destructor restores the old value. The
// environment belongs to the whole process, so later tests would otherwise see the change. The
// name is kept as a pointer and must outlive the object, as a literal does.
class EnvVar {
  public:
    explicit EnvVar(const char* name) : name_(name) {
        // Copied, because the pointer from getenv may not survive a later setenv. An unset
        // variable leaves saved_ empty, which is kept apart from one set to an empty text.
        if (const char* v = getenv(name)) saved_ = v;
    }
    ~EnvVar() {
        if (saved_) {
            setenv(name_, saved_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(RenderFonts, OnThisSystemAreTheLiberationFonts) {
    const RenderFonts fonts = load_render_fonts();
    EXPECT_EQ(fs::path(fonts.regular->source()).filename(), "LiberationSans-Regular.ttf");
    EXPECT_EQ(fs::path(fonts.bold->source()).filename(), "LiberationSans-Bold.ttf");
    EXPECT_EQ(fs::path(fonts.mono->source()).filename(), "LiberationMono-Regular.ttf");
}

TEST(RenderFonts, WithNoFontFilesAllThreeShareTheBuiltInFont) {
    TempDir tmp;
    FontFolders folders = empty_folders(tmp);
    const RenderFonts fonts = load_render_fonts(folders);
    EXPECT_EQ(fonts.regular->source(), builtin_font_file().string());
    // Pointers are compared, not paths: one loaded font object serves all three fields.
    EXPECT_EQ(fonts.bold.get(), fonts.regular.get());
    EXPECT_EQ(fonts.mono.get(), fonts.regular.get());

    // Without even that file: a font that draws nothing, never a crash.
    folders.builtin = tmp.path() / "missing.ttf";
    const RenderFonts none = load_render_fonts(folders);
    // ASSERT rather than EXPECT, since the lines below dereference regular.
    ASSERT_TRUE(none.regular);
    EXPECT_EQ(none.bold.get(), none.regular.get());
    EXPECT_EQ(text_width(*none.regular, 12, "Hello"), 0);
    auto p = Pixmap::create(20, 20);
    draw_text(*p, *none.regular, 12, "Hello", 0, 15, {0, 0, 0}, 1);
    draw_text_rotated(*p, *none.regular, 12, "Hello", 10, 10, 30, {0, 0, 0}, 1);
    EXPECT_EQ(p->pixel(5, 10).a, 0);
}

TEST(RenderFonts, EachFieldTakesTheFirstFileThatParsesAlongItsChain) {
    TempDir tmp;
    FontFolders folders = empty_folders(tmp);
    // "arialbd.ttf" missing, "segoeuib.ttf" present: bold is the latter; regular is Arial.
    fs::copy_file(kSans, *folders.windows / "arial.ttf");
    fs::copy_file(kDejaVuBold, *folders.windows / "segoeuib.ttf");
    // A file that is not a font is passed over.
    write(*folders.windows / "consola.ttf", "not a font at all");
    fs::copy_file(kSans, *folders.windows / "cour.ttf");
    RenderFonts fonts = load_render_fonts(folders);
    EXPECT_EQ(fonts.regular->source(), (*folders.windows / "arial.ttf").string());
    EXPECT_EQ(fonts.bold->source(), (*folders.windows / "segoeuib.ttf").string());
    EXPECT_EQ(fonts.mono->source(), (*folders.windows / "cour.ttf").string());

    // The Mac folders in order, then this system's folders searched with their subfolders.
    TempDir tmp2;
    // Fresh folders, so that the Windows copies made above can't supply a font here.
    folders = empty_folders(tmp2);
    fs::copy_file(kSans, folders.mac[1] / "Arial.ttf");
    // Both Mac folders hold this name and the first must win. The regular font is only in the
    // second, so the search must also go on past a folder that lacks it.
    fs::copy_file(kSansBold, folders.mac[0] / "Arial Bold.ttf");
    fs::copy_file(kDejaVuBold, folders.mac[1] / "Arial Bold.ttf");
    fs::create_directories(folders.system[0] / "a/b");
    fs::copy_file(kFonts / "LiberationMono-Regular.ttf",
                  folders.system[0] / "a/b/LiberationMono-Regular.ttf");
    fonts = load_render_fonts(folders);
    EXPECT_EQ(fonts.regular->source(), (folders.mac[1] / "Arial.ttf").string());
    EXPECT_EQ(fonts.bold->source(), (folders.mac[0] / "Arial Bold.ttf").string());
    EXPECT_EQ(fonts.mono->source(),
              (folders.system[0] / "a/b/LiberationMono-Regular.ttf").string());

    // No Windows folder on this system at all: the rest of the chain still runs.
    folders.windows.reset();
    EXPECT_FALSE(find_windows_font("arial.ttf", "segoeui.ttf", folders));
    EXPECT_TRUE(find_mac_font("Arial.ttf", folders));
}

TEST(RenderFonts, WindowsFolderComesFromWindir) {
    // Must come before the first unsetenv, or it would save the changed state.
    EnvVar keep("WINDIR");
    unsetenv("WINDIR");
    EXPECT_EQ(windows_font_folder_text(), "C:\\Windows\\Fonts");
    // Relative on this system: never looked at, so the working folder supplies no fonts.
    EXPECT_FALSE(default_font_folders().windows);
    setenv("WINDIR", "D:\\Win", 1);
    EXPECT_EQ(windows_font_folder_text(), "D:\\Win\\Fonts");
    setenv("WINDIR", "/mnt/c/Windows", 1);
    // An empty optional never equals a path, so this also checks that the folder is set.
    EXPECT_EQ(default_font_folders().windows, fs::path("/mnt/c/Windows/Fonts"));
    // The byte 0xFF can't occur in UTF-8, so the value is not valid text and the default folder is
    // used.
    setenv("WINDIR", "/bad\xFF", 1);
    EXPECT_EQ(windows_font_folder_text(), "C:\\Windows\\Fonts");
}

TEST(Font, MetricsGlyphsAdvancesAndKerningInFontUnits) {
    auto font = Font::load(kSans);
    ASSERT_TRUE(font) << font.error();
    const Font& f = **font;
    // Font units don't depend on a text size. The y axis points up from the baseline, so the
    // descent is negative.
    EXPECT_EQ(f.ascent(), 1854);
    EXPECT_EQ(f.descent(), -434);
    const std::uint32_t a = f.glyph_index(U'A'), v = f.glyph_index(U'V');
    EXPECT_NE(a, 0u);
    EXPECT_EQ(f.glyph_index(0x10FFFD), 0u);  // not in the font: the missing-glyph shape
    // Glyph 0 has an outline of its own, so a character the font lacks can still be drawn as
    // something.
    EXPECT_NE(f.outline(0), nullptr);
    EXPECT_EQ(f.advance(a), 1366);
    // The kerning of A and V is negative: the pair is drawn closer together. A and B have none.
    EXPECT_LT(f.kerning(a, v), 0);
    EXPECT_EQ(f.kerning(a, f.glyph_index(U'B')), 0);
    const std::uint32_t space = f.glyph_index(U' ');
    EXPECT_GT(f.advance(space), 0);
    // A space moves the pen but has nothing to draw. Its outline is null, so callers must test the
    // pointer before using it.
    EXPECT_EQ(f.outline(space), nullptr);
    const GlyphOutline* o = f.outline(a);
    ASSERT_NE(o, nullptr);
    EXPECT_LT(o->x_min, o->x_max);
    EXPECT_EQ(o->y_min, 0);
    EXPECT_FALSE(o->curves.empty());
    // Out of range glyph ids are simply empty.
    EXPECT_EQ(f.outline(1u << 30), nullptr);
    EXPECT_EQ(f.advance(1u << 30), 0);
}

// The kerning read once when the font is parsed gives what the font library gives for each
// pair: every pair of printable ASCII characters in fonts with and without a kerning table.
TEST(Font, KerningReadOnceMatchesTheFontLibrary) {
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    for (const fs::path& file :
         {kSans, kSansBold, kFonts / "LiberationMono-Regular.ttf", kDejaVuBold}) {
        SCOPED_TRACE(file.string());
        auto font = Font::load(file);
        ASSERT_TRUE(font) << font.error();
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
        int nonzero = 0;
        // Codes 32 to 126 are 95 characters, which makes 9025 pairs for each font.
        for (char32_t l = 32; l < 127; ++l) {
            for (char32_t r = 32; r < 127; ++r) {
                const std::uint32_t gl = (*font)->glyph_index(l), gr = (*font)->glyph_index(r);
                FT_Vector v{0, 0};
                // Without a kerning table v stays zero, and the font must then report 0 for each
                // pair too.
                if (FT_HAS_KERNING(face)) {
                    // Unscaled kerning is in font units, as kerning() returns it, so the values
                    // compare exactly and the face needs no size set.
                    ASSERT_EQ(FT_Get_Kerning(face, gl, gr, FT_KERNING_UNSCALED, &v), 0);
                }
                ASSERT_EQ((*font)->kerning(gl, gr), float(v.x)) << int(l) << " " << int(r);
                nonzero += v.x != 0;
            }
        }
        // If both sides gave 0 for each pair, the comparison above would pass and prove nothing.
        if (file == kSans) {
            EXPECT_GT(nonzero, 50);  // the fonts here do kern
        }                            // the table was read, not left empty
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
}

TEST(Font, BytesThatAreNoFontAreRefused) {
    EXPECT_FALSE(Font::parse({}, "empty"));
    // OTTO is the tag that opens an OpenType file, so these bytes look right at first and must be
    // refused for what follows.
    EXPECT_FALSE(Font::parse({'O', 'T', 'T', 'O', 0, 1, 2, 3}, "junk"));
    EXPECT_FALSE(Font::load("/nonexistent/font.ttf"));
    EXPECT_FALSE(Font::load("/usr/share/fonts"));  // a folder
}

TEST(Font, OneFontMeasuredAndDrawnFromManyThreadsAtOnce) {
    auto font = Font::load(kSans);
    ASSERT_TRUE(font);
    // AVAWAY is there to bring kerned pairs into the measuring and drawing.
    const std::string text = "The quick brown fox jumps over the lazy dog AVAWAY 0123456789";
    // Sized before the threads start, so that each one writes only to its own element; growing
    // these vectors from several threads would be a data race.
    std::vector<float> widths(8);
    std::vector<std::vector<Rgba8>> pixels(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and stays alive until the joins below.
        threads.emplace_back([&, t] {
            widths[t] = text_width(**font, 17.3f, text);
            auto p = Pixmap::create(600, 30);
            draw_text(*p, **font, 17.3f, text, 3.3f, 20.6f, {0, 0, 0}, 1);
            for (std::uint32_t y = 0; y < 30; ++y) {
                for (std::uint32_t x = 0; x < 600; ++x) pixels[t].push_back(p->pixel(x, y));
            }
        });
    }
    for (auto& th : threads) th.join();
    // Thread 0 is the yardstick: a difference in width or in any pixel means the threads disturbed
    // one another.
    for (int t = 1; t < 8; ++t) {
        EXPECT_EQ(widths[t], widths[0]);
        EXPECT_TRUE(pixels[t] == pixels[0]) << t;
    }
}

}  // namespace
}  // namespace qb
