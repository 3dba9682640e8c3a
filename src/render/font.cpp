/*
 * Turns font files into shared, read-only font objects through FreeType, and picks the regular,
 * bold and mono fonts from a list of folders. Loading a file reads it whole, and parsing then
 * fixes the metrics, character map and, where possible, the kerning values, so lookups in those
 * need no lock. Glyph outlines and advances are read on first use, each behind its own once flag
 * and then under the font's one mutex. The folder search treats a font that fails to load as
 * absent and goes on to the next candidate.
 */
#include "render/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <new>
#include <system_error>
#include <unordered_map>

#include "platform/folders.h"

namespace qb {

namespace {

// Nothing we would load as a font is near this size; larger files are passed over.
constexpr std::uintmax_t kMaxFontFile = std::uintmax_t{256} << 20;
// Font folders are shallow; a deeper tree is not searched further.
constexpr int kMaxSearchDepth = 12;

// One glyph's advance and outline, written inside the call that `once` guards and read after it. A
// glyph that fails to load keeps advance 0 and no outline.
struct GlyphSlot {
    std::once_flag once;
    float advance = 0;
    std::optional<GlyphOutline> outline;
};

// Receives FreeType's outline callbacks and appends curves that stand alone. FreeType passes only
// the control and end points of a segment, so `current` remembers where the last one ended and
// becomes the next curve's first point.
struct Decomposer {
    GlyphOutline* out;
    Point current{};
    static Point pt(const FT_Vector* v) {
        return {static_cast<float>(v->x), static_cast<float>(v->y)};
    }
    // Starts a contour without emitting a curve. No closing step is needed, as FreeType itself
    // draws back to the contour's start before it goes on.
    static int move_to(const FT_Vector* to, void* user) {
        static_cast<Decomposer*>(user)->current = pt(to);
        return 0;
    }
    static int line_to(const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        d->out->curves.push_back({2, {d->current, pt(to)}});
        d->current = pt(to);
        return 0;
    }
    static int conic_to(const FT_Vector* c, const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        d->out->curves.push_back({3, {d->current, pt(c), pt(to)}});
        d->current = pt(to);
        return 0;
    }
    static int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        d->out->curves.push_back({4, {d->current, pt(c1), pt(c2), pt(to)}});
        d->current = pt(to);
        return 0;
    }
};

// Returns the whole file, or none when it is not a regular file, is empty, exceeds the size limit
// or cannot be read in full. The size is checked before the buffer is allocated.
std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size == 0 || size > kMaxFontFile) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank after its size was taken gives a short count; without this check the rest
    // of the buffer would be zeros parsed as font data.
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return std::nullopt;
    return bytes;
}

// Packs a pair into one number that sorts by left glyph, then by right: (3, 5) becomes 3 * 65536 +
// 5 = 196613. Both ids must fit in 16 bits, or different pairs would share a key.
std::uint32_t pair_key(std::uint32_t left, std::uint32_t right) { return left << 16 | right; }

// The glyph pairs that the font's kerning table names (the table format the font library
// reads: version 0, subtables of format 0); none when the table is missing or cut short.
std::optional<std::vector<std::uint32_t>> kerning_pairs(FT_Face face) {
    FT_ULong length = 0;
    // With a null buffer and length 0, FreeType reports the table's size without copying it. Four
    // bytes are the least that hold the version and the subtable count read below.
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> t(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, t.data(), &length) != 0) return std::nullopt;
    // Reads a big-endian number, so the bytes 1 and 2 give 258. It checks no bounds: the caller
    // must know that `at + 1` lies inside the table.
    auto u16 = [&](std::size_t at) { return std::uint32_t(t[at]) << 8 | t[at + 1]; };
    if (u16(0) != 0) return std::nullopt;
    std::vector<std::uint32_t> pairs;
    std::size_t at = 4;
    // Each turn needs the 6 bytes of a subtable header. The loop stops at the stated count or
    // where the data ends, whichever comes first.
    for (std::uint32_t n = u16(2); n > 0 && at + 6 <= t.size(); --n) {
        const std::uint32_t sub_length = u16(at + 2);
        const std::uint32_t format = u16(at + 4) >> 8;
        // A format 0 subtable has 14 bytes before its pairs, and each pair takes 6: left glyph,
        // right glyph and value. The value is not read here, because parse() asks FreeType for it.
        if (format == 0 && at + 14 <= t.size()) {
            // The count decides the subtable's end: its 16-bit length overflows in big tables.
            const std::size_t count = std::min<std::size_t>(u16(at + 6), (t.size() - at - 14) / 6);
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t e = at + 14 + k * 6;
                pairs.push_back(pair_key(u16(e), u16(e + 2)));
            }
            // With 11000 pairs the subtable takes 14 + 66000 = 66014 bytes, which a 16-bit length
            // holds as 478. Taking the larger number steps over the pairs instead of landing among
            // them.
            at += std::max<std::size_t>(sub_length, 14 + count * 6);
        } else {
            // A length shorter than the header cannot lead to the next subtable; a 0 would read
            // the same header again. The pairs gathered so far are kept.
            if (sub_length < 6) break;
            at += sub_length;
        }
    }
    return pairs;
}

}  // namespace

// Holds what a Font needs, with defaults that also describe the font without glyphs. After parse()
// the glyph slots are what still changes, plus FreeType's own state behind the mutex.
struct Font::Impl {
    std::string source;
    std::vector<std::uint8_t> bytes;  // FreeType reads the face from here
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // FreeType objects are not safe for concurrent use: every call into them holds this.
    mutable std::mutex mutex;
    // These defaults serve Font::empty(): 1 - 0 keeps ascent minus descent positive for code that
    // divides by it.
    int ascent = 1;
    int descent = 0;
    bool kerning = false;
    // Every nonzero kerning value by pair_key, sorted, read once when parsed; when the table
    // cannot be read that way, `kerning_table` is false and each pair is asked under the lock.
    std::vector<std::pair<std::uint32_t, float>> kerning_values;
    bool kerning_table = false;
    std::unordered_map<char32_t, std::uint32_t> cmap;
    // While this is 0, slot() returns before it touches the glyph array or the face, both null in
    // an empty font.
    std::uint32_t glyph_count = 0;
    // A once flag can be neither copied nor moved, so the slots are allocated once at their final
    // number and stay in place.
    std::unique_ptr<GlyphSlot[]> glyphs;

    // The face goes first because it belongs to the library, and releasing the library would
    // release the face too. `bytes` is destroyed after this body, so FreeType can still read it
    // here.
    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    // Parsed on first use, once, and never changed afterwards.
    const GlyphSlot* slot(std::uint32_t glyph) const {
        if (glyph >= glyph_count) return nullptr;
        GlyphSlot& s = glyphs[glyph];
        // Threads asking for the same glyph wait until the first has filled it. An early return
        // counts as done, so a glyph that failed to load is not tried again.
        std::call_once(s.once, [&] {
            std::lock_guard lock(mutex);
            // Without scaling and hinting the numbers stay in font units, which is what advance()
            // and outline() promise.
            if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return;
            // The face has one glyph slot that the next load overwrites, so everything needed is
            // copied out while the lock is held.
            const FT_GlyphSlot g = face->glyph;
            // Stored before the outline checks, so a space, which has no contours, still moves the
            // pen.
            s.advance = static_cast<float>(g->metrics.horiAdvance);
            if (g->format != FT_GLYPH_FORMAT_OUTLINE || g->outline.n_contours <= 0) return;
            GlyphOutline outline;
            FT_BBox box;
            // The control box also encloses the curves' control points, so it can be larger than
            // the visible shape.
            FT_Outline_Get_CBox(&g->outline, &box);
            outline.x_min = static_cast<float>(box.xMin);
            outline.y_min = static_cast<float>(box.yMin);
            outline.x_max = static_cast<float>(box.xMax);
            outline.y_max = static_cast<float>(box.yMax);
            Decomposer d{&outline};
            FT_Outline_Funcs funcs{};
            funcs.move_to = &Decomposer::move_to;
            funcs.line_to = &Decomposer::line_to;
            funcs.conic_to = &Decomposer::conic_to;
            funcs.cubic_to = &Decomposer::cubic_to;
            try {
                // The curves collect in a local outline that moves into the slot after full
                // success, so a partly decomposed glyph is not shown.
                if (FT_Outline_Decompose(&g->outline, &funcs, &d) != 0) return;
                if (outline.curves.empty()) return;
                s.outline = std::move(outline);
            } catch (const std::bad_alloc&) {
                // Out of memory: the glyph only advances the pen.
            }
        });
        return &s;
    }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, because the unique_ptr member needs the full type to
// delete it.
Font::~Font() = default;

// Fills an Impl step by step and wraps it in a Font at the end. An early return destroys the Impl,
// whose destructor releases whatever FreeType objects exist by then.
std::expected<FontRef, std::string> Font::parse(std::vector<std::uint8_t> bytes,
                                                std::string source) {
    try {
        auto impl = std::make_unique<Impl>();
        impl->source = std::move(source);
        impl->bytes = std::move(bytes);
        if (FT_Init_FreeType(&impl->library) != 0) {
            // Null tells the destructor that there is no library to release.
            impl->library = nullptr;
            return std::unexpected("the font library cannot start");
        }
        // FreeType does not copy the buffer, so the bytes were moved into the Impl first and must
        // stay unchanged as long as the face exists.
        if (FT_New_Memory_Face(impl->library, impl->bytes.data(),
                               static_cast<FT_Long>(impl->bytes.size()), 0, &impl->face) != 0) {
            impl->face = nullptr;
            return std::unexpected(fmt::format("{} is not a font", impl->source));
        }
        FT_Face face = impl->face;
        if (!FT_IS_SCALABLE(face) || face->num_glyphs <= 0) {
            return std::unexpected(fmt::format("{} has no outline glyphs", impl->source));
        }
        impl->ascent = face->ascender;
        impl->descent = face->descender;
        // Text sizes divide by this height: a font without it cannot be sized.
        if (impl->ascent - impl->descent <= 0) {
            return std::unexpected(
                fmt::format("{} has no usable ascent and descent", impl->source));
        }
        impl->kerning = FT_HAS_KERNING(face);
        if (impl->kerning) {
            if (auto pairs = kerning_pairs(face)) {
                // A pair may stand in several subtables, but FreeType is asked for one value per
                // pair, so one key is enough. The sorted order carries over to `kerning_values`,
                // where kerning() searches by halving.
                std::sort(pairs->begin(), pairs->end());
                pairs->erase(std::unique(pairs->begin(), pairs->end()), pairs->end());
                for (std::uint32_t key : *pairs) {
                    FT_Vector v{0, 0};
                    if (FT_Get_Kerning(face, key >> 16, key & 0xffff, FT_KERNING_UNSCALED, &v) ==
                            0 &&
                        v.x != 0) {
                        // Pairs with value 0 are left out, since a failed lookup gives 0 as well.
                        impl->kerning_values.emplace_back(key, static_cast<float>(v.x));
                    }
                }
                // Set even when no pair was kept: the table was readable, so a missing pair means
                // 0 and FreeType need not be asked.
                impl->kerning_table = true;
            }
        }
        FT_UInt index = 0;
        // FreeType reports glyph index 0 when no further character is mapped, which also covers a
        // font with no mapped characters.
        for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0;
             c = FT_Get_Next_Char(face, c, &index)) {
            impl->cmap.emplace(static_cast<char32_t>(c), index);
        }
        impl->glyph_count = static_cast<std::uint32_t>(face->num_glyphs);
        impl->glyphs = std::make_unique<GlyphSlot[]>(impl->glyph_count);
        // The constructor is private, out of reach for std::make_shared, so the object is created
        // with `new`.
        return FontRef(new Font(std::move(impl)));
    } catch (const std::bad_alloc&) {
        return std::unexpected("out of memory while reading a font");
    }
}

std::expected<FontRef, std::string> Font::load(const std::filesystem::path& file) {
    auto bytes = read_file(file);
    if (!bytes) return std::unexpected(fmt::format("cannot read {}", file.string()));
    return parse(std::move(*bytes), file.string());
}

// Starts no FreeType library. The defaults do the work: no glyphs, no kerning and an empty
// character map, so the lookups return before they would need a face.
FontRef Font::empty() {
    auto impl = std::make_unique<Impl>();
    impl->source = "(no font)";
    return FontRef(new Font(std::move(impl)));
}

int Font::ascent() const { return impl_->ascent; }
int Font::descent() const { return impl_->descent; }

std::uint32_t Font::glyph_index(char32_t c) const {
    const auto it = impl_->cmap.find(c);
    return it == impl_->cmap.end() ? 0 : it->second;
}

float Font::advance(std::uint32_t glyph) const {
    const GlyphSlot* s = impl_->slot(glyph);
    return s ? s->advance : 0.0f;
}

float Font::kerning(std::uint32_t left, std::uint32_t right) const {
    if (!impl_->kerning) return 0;
    if (impl_->kerning_table) {
        // Table ids have 16 bits, so larger ones have no entry. Without this check the pair (1,
        // 0x20003) would give the key 0x30003, which belongs to (3, 3).
        if (left > 0xffff || right > 0xffff) return 0;
        const std::uint32_t key = pair_key(left, right);
        const auto& values = impl_->kerning_values;
        const auto it =
            std::lower_bound(values.begin(), values.end(), key,
                             [](const auto& e, std::uint32_t k) { return e.first < k; });
        return it != values.end() && it->first == key ? it->second : 0.0f;
    }
    FT_Vector v{0, 0};
    // This path asks the face itself, which other threads may be using to load glyphs, so it needs
    // the lock. The sorted table above is fixed after parsing and needs none.
    std::lock_guard lock(impl_->mutex);
    if (FT_Get_Kerning(impl_->face, left, right, FT_KERNING_UNSCALED, &v) != 0) return 0;
    return static_cast<float>(v.x);
}

// The pointer leads into the font's own slot, so it stays valid as long as the font does.
const GlyphOutline* Font::outline(std::uint32_t glyph) const {
    const GlyphSlot* s = impl_->slot(glyph);
    return s && s->outline ? &*s->outline : nullptr;
}

const std::string& Font::source() const { return impl_->source; }

// --- Finding the render fonts ---

std::string windows_font_folder_text() {
    if (auto windir = env_text("WINDIR")) return fmt::format("{}\\Fonts", *windir);
    return "C:\\Windows\\Fonts";
}

std::filesystem::path builtin_font_file() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

FontFolders default_font_folders() {
    FontFolders f;
    // Backslashes separate folders in that name; only an absolute folder is looked at, so
    // the working folder never supplies fonts.
    std::string text = windows_font_folder_text();
    std::replace(text.begin(), text.end(), '\\', '/');
    // "C:/Windows/Fonts" is absolute on Windows but relative on Linux, where `windows` therefore
    // stays empty unless WINDIR names an absolute folder such as "/mnt/win".
    if (std::filesystem::path p(text); p.is_absolute()) f.windows = p;
    f.mac = {"/System/Library/Fonts/Supplemental", "/Library/Fonts", "/System/Library/Fonts"};
    f.system = system_font_dirs();
    f.builtin = builtin_font_file();
    return f;
}

namespace {

// Drops the error text, because a miss just sends the search to its next candidate.
std::optional<FontRef> try_load(const std::filesystem::path& file) {
    auto font = Font::load(file);
    if (!font) return std::nullopt;
    return *font;
}

// Files called `name` under `dir`, in a fixed order.
std::vector<std::filesystem::path> files_named(const std::filesystem::path& dir,
                                               std::string_view name) {
    namespace fs = std::filesystem;
    std::vector<fs::path> found;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return found;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    // An error while stepping ends the walk but keeps the files found so far.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Entries directly in `dir` have depth 0. A folder at depth 12 is still looked at but not
        // entered; this must be set before the increment that would descend.
        if (it.depth() >= kMaxSearchDepth) it.disable_recursion_pending();
        if (it->path().filename() == name && it->is_regular_file(ec)) found.push_back(it->path());
    }
    // Directory order is unspecified, so sorting makes the same files give the same choice each
    // time.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

// Looks directly in the folder, not in subfolders. The second name is tried when the first is
// missing or does not parse.
std::optional<FontRef> find_windows_font(std::string_view first, std::string_view second,
                                         const FontFolders& folders) {
    if (!folders.windows) return std::nullopt;
    for (std::string_view name : {first, second}) {
        if (auto font = try_load(*folders.windows / name)) return font;
    }
    return std::nullopt;
}

// Folder order decides. Subfolders are not searched, so one counts only when it is listed itself.
std::optional<FontRef> find_mac_font(std::string_view name, const FontFolders& folders) {
    for (const auto& dir : folders.mac) {
        if (auto font = try_load(dir / name)) return font;
    }
    return std::nullopt;
}

// A matching file that does not parse is passed over for the next match, then for the next folder.
std::optional<FontRef> find_system_font(std::string_view name, const FontFolders& folders) {
    for (const auto& dir : folders.system) {
        for (const auto& file : files_named(dir, name)) {
            if (auto font = try_load(file)) return font;
        }
    }
    return std::nullopt;
}

RenderFonts load_render_fonts() { return load_render_fonts(default_font_folders()); }

// Settles the regular font first, because bold and mono fall back to it.
RenderFonts load_render_fonts(const FontFolders& folders) {
    auto pick = [&](std::string_view win1, std::string_view win2, std::string_view mac,
                    std::string_view linux_name) -> std::optional<FontRef> {
        if (auto f = find_windows_font(win1, win2, folders)) return f;
        if (auto f = find_mac_font(mac, folders)) return f;
        return find_system_font(linux_name, folders);
    };
    RenderFonts fonts;
    if (auto f = pick("arial.ttf", "segoeui.ttf", "Arial.ttf", "LiberationSans-Regular.ttf")) {
        fonts.regular = *f;
    } else if (auto builtin = try_load(folders.builtin)) {
        fonts.regular = *builtin;
    } else if (auto found = find_system_font(folders.builtin.filename().string(), folders)) {
        // The built-in file did not load from its fixed path, so its bare file name is searched
        // for in the system folders.
        fonts.regular = *found;
    } else {
        fonts.regular = Font::empty();
    }
    auto bold = pick("arialbd.ttf", "segoeuib.ttf", "Arial Bold.ttf", "LiberationSans-Bold.ttf");
    // The fallback shares the regular font object, so nothing is parsed twice and the reference is
    // not null.
    fonts.bold = bold ? *bold : fonts.regular;
    auto mono = pick("consola.ttf", "cour.ttf", "Courier New.ttf", "LiberationMono-Regular.ttf");
    fonts.mono = mono ? *mono : fonts.regular;
    return fonts;
}

}  // namespace qb
