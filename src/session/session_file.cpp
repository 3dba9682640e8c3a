/*
 * Converts a whole session to JSON text and back, driven by one constexpr field table per record.
 * write_record and read_record walk a table and call each field's codec; the codec of a nested
 * record calls the same two drivers again, so the recursion follows the data. Enumerations and the
 * page content share union_name, which accepts a variant as a bare string or as a one-member
 * object. Writing collects its first error in the JsonWriter, while reading throws JsonError at
 * the first fault. The two public functions at the end turn both, and running out of memory, into
 * the error side of std::expected.
 */
#include "session/session_file.h"

#include <array>
#include <new>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "base/float_bits.h"
#include "base/utf8.h"
#include "session/json_cursor.h"
#include "session/json_writer.h"

namespace qb {

// The sizes go through same_bits rather than ==, under which a NaN would differ from itself and
// 0.0 would equal -0.0.
bool operator==(const SavedPage& a, const SavedPage& b) {
    return same_bits(a.w, b.w) && same_bits(a.h, b.h) && a.content == b.content &&
           a.rotation == b.rotation && a.notes == b.notes;
}

namespace {

using Names = std::span<const std::string_view>;

// The largest size_t, which no position in a name list can reach.
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// An exact comparison, case included, so "a4" does not find "A4".
std::size_t find_name(Names names, std::string_view name) {
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (names[k] == name) return k;
    }
    return kNotFound;
}

// Two names are joined by "or", as in "expected `LongSide` or `ShortSide`"; any other count gives
// "expected one of" and a comma list. The name that was found comes from the input and is
// therefore cut by quoted_input, while the expected names are written whole.
std::string unknown_variant(std::string_view found, Names names) {
    std::string t = "unknown variant `" + quoted_input(found) + "`, expected ";
    if (names.size() == 2) {
        t += "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
    } else {
        t += "one of ";
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (k) t += ", ";
            t += "`" + std::string(names[k]) + "`";
        }
    }
    return t;
}

// null, where the file allows nothing else: a one-member enumeration object and Blank.
void read_unit(JsonCursor& c) {
    // One letter is enough to choose the branch; literal then deals with the rest of the word.
    if (c.peek() == 'n') {
        c.literal("null");
        return;
    }
    c.invalid_type("unit");
}

// The name of a variant, as a string or as the key of a one-member object whose value
// `value(k)` then reads. Returns the variant's position and sets `plain` when it was
// given as a string.
template <class F>
std::size_t union_name(JsonCursor& c, Names names, bool& plain, F&& value) {
    int b = c.peek();
    if (b == '"') {
        std::string v = c.string_token();
        std::size_t k = find_name(names, v);
        // The position is that of the closing quote, since the string has been read by the time
        // its name is looked up.
        if (k == kNotFound) c.fail_at(c.pos() - 1, unknown_variant(v, names));
        plain = true;
        return k;
    }
    if (b == '{') {
        c.enter();
        b = c.peek();
        // The end of the text, an empty object and a key that is not a string are told apart here,
        // because string_token may only be called at a quotation mark.
        if (b == -1) c.fail_end("EOF while parsing an object");
        if (b == '}') c.fail_at(c.pos(), "expected value");
        if (b != '"') c.fail_at(c.pos(), "key must be a string");
        std::string v = c.string_token();
        std::size_t k = find_name(names, v);
        if (k == kNotFound) c.fail_at(c.pos() - 1, unknown_variant(v, names));
        c.colon();
        // The callback has to consume exactly one value: close_one_member comes next and looks for
        // the closing brace. k is already known to be a valid position, so callers may index with
        // it unchecked.
        value(k);
        c.close_one_member();
        plain = false;
        return k;
    }
    // This call does not return, so the function needs no return value for other kinds of input.
    c.fail_no_value();
}

// ---------------------------------------------------------------------------------------
// Codecs: how one kind of value is written and read. The primary template is a record,
// written and read through its field table (Table<R> below).

template <class R>
void write_record(JsonWriter& w, const R& r);
// Declared ahead of the primary codec, which calls both drivers; their bodies follow the tables
// they use.
template <class R>
void read_record(JsonCursor& c, R& r);

// Any type without a specialization below lands here and needs a Table of its own. The member name
// is dropped because write_record hands each inner field its own name.
template <class T>
struct Codec {
    static void write(JsonWriter& w, const T& v, std::string_view) { write_record(w, v); }
    static void read(JsonCursor& c, T& v) { read_record(c, v); }
};

template <>
struct Codec<bool> {
    static void write(JsonWriter& w, bool v, std::string_view) { w.boolean(v); }
    static void read(JsonCursor& c, bool& v) { v = c.read_bool(); }
};

template <>
struct Codec<std::string> {
    static void write(JsonWriter& w, const std::string& v, std::string_view) { w.string(v); }
    static void read(JsonCursor& c, std::string& v) { v = c.read_string("a string"); }
};

// Unsigned integers, named in errors by their short type names.
template <class U, std::uint64_t Max, const char* Name>
struct UintCodec {
    static void write(JsonWriter& w, U v, std::string_view) { w.integer(v); }
    // The cast loses nothing as long as Max fits in U, because read_uint returns at most Max.
    static void read(JsonCursor& c, U& v) { v = static_cast<U>(c.read_uint(Max, Name)); }
};
// Named arrays, because a string literal cannot be a template argument.
constexpr char kU8[] = "u8";
constexpr char kU32[] = "u32";
constexpr char kU64[] = "u64";
template <>
struct Codec<std::uint8_t> : UintCodec<std::uint8_t, 0xFF, kU8> {};
template <>
struct Codec<std::uint32_t> : UintCodec<std::uint32_t, 0xFFFFFFFF, kU32> {};
template <>
struct Codec<std::uint64_t> : UintCodec<std::uint64_t, ~std::uint64_t{0}, kU64> {};

template <>
struct Codec<float> {
    // The member name is passed on here, since a value that is not finite fails with a text that
    // names it.
    static void write(JsonWriter& w, float v, std::string_view member) { w.number(v, member); }
    static void read(JsonCursor& c, float& v) { v = c.read_f32(); }
};

template <>
struct Codec<Rgb> {
    static void write(JsonWriter& w, const Rgb& v, std::string_view) {
        w.begin('[');
        for (std::uint8_t part : {v.r, v.g, v.b}) {
            w.element();
            w.integer(part);
        }
        w.end(']');
    }
    static void read(JsonCursor& c, Rgb& v) {
        if (c.peek() != '[') c.invalid_type("an array of length 3");
        c.enter();
        // The parts are gathered apart from v, so a colour that breaks off halfway leaves v as it
        // was.
        std::array<std::uint8_t, 3> parts{};
        std::size_t count = 0;
        bool first = true;
        while (c.seq_next(first)) {
            // Checked before the element is read, which also keeps count inside parts. For
            // [1,2,3,4] the error stands at the 4.
            if (count == 3) c.fail_at(c.pos(), "trailing characters");
            Codec<std::uint8_t>::read(c, parts[count++]);
        }
        // [1,2] gives "invalid length 2, expected an array of length 3", placed at the closing
        // bracket.
        if (count < 3) {
            c.fail_at(c.last_close(), "invalid length " + std::to_string(count) +
                                          ", expected an array of length 3");
        }
        v = {parts[0], parts[1], parts[2]};
    }
};

// A PDF page's index; null for a picture file.
template <>
struct Codec<std::optional<std::uint32_t>> {
    static void write(JsonWriter& w, const std::optional<std::uint32_t>& v, std::string_view) {
        if (v) {
            w.integer(*v);
        } else {
            w.null();
        }
    }
    static void read(JsonCursor& c, std::optional<std::uint32_t>& v) {
        // No number starts with n, so this letter alone separates null from an index; everything
        // else is left to the integer codec and its errors.
        if (c.peek() == 'n') {
            c.literal("null");
            v.reset();
            return;
        }
        std::uint32_t index = 0;
        Codec<std::uint32_t>::read(c, index);
        v = index;
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static void write(JsonWriter& w, const std::vector<T>& v, std::string_view member) {
        w.begin('[');
        for (const T& e : v) {
            w.element();
            // Elements have no names of their own, so an error in one of them names the member
            // that holds the array.
            Codec<T>::write(w, e, member);
        }
        w.end(']');
    }
    static void read(JsonCursor& c, std::vector<T>& v) {
        if (c.peek() != '[') c.invalid_type("a sequence");
        c.enter();
        bool first = true;
        while (c.seq_next(first)) {
            T e{};
            Codec<T>::read(c, e);
            // Elements are appended and v is not cleared first, so v has to arrive empty.
            // read_record reads a field at most once per record, which keeps two arrays from being
            // joined.
            v.push_back(std::move(e));
        }
    }
};

// Enumerations by name, in the order of their stored values.
template <class E>
struct EnumNames;
// In each of these lists the position is the enumerator's number: writing indexes by it and
// reading casts it back. Reordering a list or its enumeration alone would tie names to the wrong
// values without a compile error.
template <>
struct EnumNames<PaperSize> {
    static constexpr std::array<std::string_view, 7> names = {
        "Letter", "Legal", "Tabloid", "Executive", "A3", "A4", "A5"};
};
template <>
struct EnumNames<Binding> {
    static constexpr std::array<std::string_view, 2> names = {"LongSide", "ShortSide"};
};
template <>
struct EnumNames<LayoutMode> {
    static constexpr std::array<std::string_view, 5> names = {"OneUp", "TwoUp", "FourUp", "EightUp",
                                                              "Booklet"};
};
template <>
struct EnumNames<BorderStyle> {
    static constexpr std::array<std::string_view, 4> names = {"Thin", "Medium", "Thick", "Dashed"};
};
template <>
struct EnumNames<JobSeparation> {
    static constexpr std::array<std::string_view, 3> names = {"NewSheet", "NewSide",
                                                              "NewPrinterJob"};
};
template <>
struct EnumNames<NoteKind> {
    static constexpr std::array<std::string_view, 6> names = {"Stamp",     "Sticky",  "Text",
                                                              "Rectangle", "Ellipse", "Highlight"};
};

template <class E>
requires std::is_enum_v<E>
struct Codec<E> {
    static void write(JsonWriter& w, E v, std::string_view member) {
        auto k = static_cast<std::size_t>(v);
        // A stored number outside the list, negative ones included since they become huge as
        // size_t, records an error and writes no value. The text is then incomplete, which does no
        // harm because write_session_text drops it.
        if (k >= EnumNames<E>::names.size()) {
            w.fail("the value of `" + std::string(member) + "` is not one of its names");
            return;
        }
        w.string(EnumNames<E>::names[k]);
    }
    static void read(JsonCursor& c, E& v) {
        bool plain = false;
        // "A4" and {"A4": null} read as the same value, so plain is not looked at. The position
        // returned is within the list, which makes the cast a listed enumerator.
        v = static_cast<E>(
            union_name(c, EnumNames<E>::names, plain, [&](std::size_t) { read_unit(c); }));
    }
};

// A file name: the one text that must be valid UTF-8 to be written at all.
struct PathCodec {
    static void write(JsonWriter& w, const std::string& v, std::string_view) {
        // The string is still written afterwards, with replacement characters, but the recorded
        // error keeps that altered path from being handed out.
        if (!valid_utf8(v)) w.fail("path contains invalid UTF-8 characters");
        w.string(v);
    }
    static void read(JsonCursor& c, std::string& v) { v = c.read_string("path string"); }
};

// Always written as this version's text; any text reads the same.
struct FormatCodec {
    // The member's own value is ignored in both directions: writing puts kSessionFormat, and
    // reading demands a string but drops it, so the member keeps the value it had.
    static void write(JsonWriter& w, const std::string&, std::string_view) {
        w.string(kSessionFormat);
    }
    static void read(JsonCursor& c, std::string&) { c.read_string("a string"); }
};

// ---------------------------------------------------------------------------------------
// Field tables: one per record, in the file's member order, which is also the order of
// the positional form. A field is optional when the record may leave it out; the
// positional form must give every value up to the last required one.

template <class R>
struct Field {
    // One row of a table. Plain function pointers let members of different types share one array;
    // the name serves as the JSON key and also goes to write for its error texts.
    std::string_view name;
    bool required;
    void (*write)(JsonWriter&, const R&, std::string_view name);
    void (*read)(JsonCursor&, R&);
};

// Splits a pointer to member into its record and its value type, so that a table row needs to name
// only the member.
template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
    using Record = R;
    using Type = T;
};

// The member pointer is a template argument and not a parameter, so the two lambdas capture
// nothing and convert to function pointers. C is normally found from the member's type; a row
// passes one itself where the type alone does not decide the form, as PathCodec does for a string.
template <auto M, class C = Codec<typename MemberOf<decltype(M)>::Type>>
constexpr auto field(std::string_view name, bool required = true) {
    using R = typename MemberOf<decltype(M)>::Record;
    return Field<R>{name, required,
                    [](JsonWriter& w, const R& r, std::string_view n) { C::write(w, r.*M, n); },
                    [](JsonCursor& c, R& r) { C::read(c, r.*M); }};
}

// Declared but not defined, so a record without a table fails to compile instead of being written
// empty.
template <class R>
struct Table;

template <>
struct Table<Note> {
    static constexpr std::string_view expected = "struct Note";
    // Every row here is required by default, so the positional form of a note needs all eight
    // values.
    static constexpr std::array fields = {
        field<&Note::kind>("kind"),   field<&Note::text>("text"),  field<&Note::x>("x"),
        field<&Note::y>("y"),         field<&Note::w>("w"),        field<&Note::h>("h"),
        field<&Note::angle>("angle"), field<&Note::color>("color")};
};

template <>
struct Table<SavedContent::Sample> {
    static constexpr std::string_view expected = "struct variant SavedContent::Sample";
    static constexpr std::array fields = {field<&SavedContent::Sample::title>("title"),
                                          field<&SavedContent::Sample::page>("page"),
                                          field<&SavedContent::Sample::seed>("seed")};
};

template <>
struct Table<SavedContent::Image> {
    static constexpr std::string_view expected = "struct variant SavedContent::Image";
    // Only path is required: {"path": "a.pdf"} and ["a.pdf"] both read and leave index at its
    // default, while [] fails with "invalid length 0".
    static constexpr std::array fields = {field<&SavedContent::Image::path, PathCodec>("path"),
                                          field<&SavedContent::Image::index>("index", false)};
};

template <>
struct Table<SavedContent::Text> {
    static constexpr std::string_view expected = "struct variant SavedContent::Text";
    static constexpr std::array fields = {field<&SavedContent::Text::lines>("lines"),
                                          field<&SavedContent::Text::mono>("mono")};
};

template <>
struct Table<SavedContent::Letterhead> {
    static constexpr std::string_view expected = "struct variant SavedContent::Letterhead";
    static constexpr std::array fields = {field<&SavedContent::Letterhead::name>("name"),
                                          field<&SavedContent::Letterhead::color>("color")};
};

// The content's variants, in the order of the union.
constexpr std::array<std::string_view, 5> kContentNames = {"Sample", "Image", "Text", "Blank",
                                                           "Letterhead"};
using ContentValue = decltype(SavedContent::value);
// Stops the build when a variant is added to the union without a name here. Only the count and the
// place of Blank are checked, so the order of the other names has to be kept by hand.
static_assert(kContentNames.size() == std::variant_size_v<ContentValue>);
constexpr std::size_t kBlank = 3;
static_assert(
    std::is_same_v<std::variant_alternative_t<kBlank, ContentValue>, SavedContent::Blank>);

// Reads the value that belongs to variant K. Blank only consumes its null here, and
// Codec<SavedContent> sets the value afterwards; the others fill a local record first, so out
// changes only once the record has been read in full.
template <std::size_t K>
void read_variant(JsonCursor& c, SavedContent& out) {
    using T = std::variant_alternative_t<K, ContentValue>;
    if constexpr (K == kBlank) {
        read_unit(c);
    } else {
        T v;
        read_record(c, v);
        out.value = std::move(v);
    }
}

// Gives one function per variant, indexed by position, which turns a number known only at run time
// into the template argument K.
template <std::size_t... K>
constexpr auto variant_readers(std::index_sequence<K...>) {
    return std::array<void (*)(JsonCursor&, SavedContent&), sizeof...(K)>{&read_variant<K>...};
}

// Externally tagged: Blank as its name, every other variant as a one-member object.
template <>
struct Codec<SavedContent> {
    static void write(JsonWriter& w, const SavedContent& v, std::string_view) {
        // Blank has to leave before the object is opened, because it is written as a bare string.
        if (v.value.index() == kBlank) {
            w.string(kContentNames[kBlank]);
            return;
        }
        w.begin('{');
        w.key(kContentNames[v.value.index()]);
        std::visit(
            [&](const auto& alt) {
                // visit instantiates the lambda for Blank as well, and Blank has no table, so the
                // call must be compiled out and not merely skipped.
                if constexpr (!std::is_same_v<std::decay_t<decltype(alt)>, SavedContent::Blank>) {
                    write_record(w, alt);
                }
            },
            v.value);
        w.end('}');
    }
    static void read(JsonCursor& c, SavedContent& out) {
        static constexpr auto readers =
            variant_readers(std::make_index_sequence<kContentNames.size()>{});
        bool plain = false;
        std::size_t k = union_name(c, kContentNames, plain,
                                   [&](std::size_t variant) { readers[variant](c, out); });
        // A bare name carries no fields, so "Text" alone is refused although the name is known.
        // Only Blank may stand by itself.
        if (plain && k != kBlank) {
            c.fail_at(c.pos() - 1, "invalid type: unit variant, expected struct variant");
        }
        // Covers both "Blank" and {"Blank": null}; the first never runs a reader, and the second
        // runs one that leaves out untouched.
        if (k == kBlank) out.value = SavedContent::Blank{};
    }
};

template <>
struct Table<SavedPage> {
    static constexpr std::string_view expected = "struct SavedPage";
    static constexpr std::array fields = {
        field<&SavedPage::w>("w"), field<&SavedPage::h>("h"), field<&SavedPage::content>("content"),
        field<&SavedPage::rotation>("rotation"), field<&SavedPage::notes>("notes")};
};

template <>
struct Table<SavedJob> {
    static constexpr std::string_view expected = "struct SavedJob";
    static constexpr std::array fields = {field<&SavedJob::name>("name"),
                                          field<&SavedJob::pages>("pages")};
};

// Every member optional: an absent one keeps its default.
template <>
struct Table<LayoutSettings> {
    using S = LayoutSettings;
    static constexpr std::string_view expected = "struct LayoutSettings";
    // With no required row, both {} and [] read as the defaults. The positional form matches
    // values by place, so a row inserted in the middle would shift the meaning of every later
    // value; a new one belongs at the end.
    static constexpr std::array fields = {
        field<&S::bypass>("bypass", false),
        field<&S::printer>("printer", false),
        field<&S::paper>("paper", false),
        field<&S::double_sided>("double_sided", false),
        field<&S::binding>("binding", false),
        field<&S::copies>("copies", false),
        field<&S::collate>("collate", false),
        field<&S::layout>("layout", false),
        field<&S::across>("across", false),
        field<&S::repeat_pages>("repeat_pages", false),
        field<&S::right_to_left>("right_to_left", false),
        field<&S::remove_graphics>("remove_graphics", false),
        field<&S::grayscale>("grayscale", false),
        field<&S::lighten>("lighten", false),
        field<&S::lightness>("lightness", false),
        field<&S::use_letterhead>("use_letterhead", false),
        field<&S::letterhead>("letterhead", false),
        field<&S::use_page_tag>("use_page_tag", false),
        field<&S::page_tag>("page_tag", false),
        field<&S::use_borders>("use_borders", false),
        field<&S::border_style>("border_style", false),
        field<&S::use_margins>("use_margins", false),
        field<&S::smart_margins>("smart_margins", false),
        field<&S::enlarge>("enlarge", false),
        field<&S::use_separate_jobs>("use_separate_jobs", false),
        field<&S::separate_jobs>("separate_jobs", false),
        field<&S::use_gutter>("use_gutter", false),
        field<&S::gutter_in>("gutter_in", false),
        field<&S::metric>("metric", false),
        field<&S::sub_booklet_sheets>("sub_booklet_sheets", false),
        field<&S::use_sub_booklets>("use_sub_booklets", false),
    };
};

template <>
struct Table<SavedSession> {
    static constexpr std::string_view expected = "struct SavedSession";
    // All three are required, so a session without settings is refused even though each setting
    // may be left out.
    static constexpr std::array fields = {field<&SavedSession::format, FormatCodec>("format"),
                                          field<&SavedSession::jobs>("jobs"),
                                          field<&SavedSession::settings>("settings")};
};

// ---------------------------------------------------------------------------------------
// The two drivers of every table.

template <class R>
void write_record(JsonWriter& w, const R& r) {
    w.begin('{');
    // Every row is written, optional ones too, so the text does not depend on which members hold
    // their defaults.
    for (const Field<R>& f : Table<R>::fields) {
        w.key(f.name);
        f.write(w, r, f.name);
    }
    w.end('}');
}

// Object form: members by name in any order, unknown names skipped, none twice, every
// required one present. Positional form: the values in table order, at least up to the
// last required one, never more than the table has.
template <class R>
void read_record(JsonCursor& c, R& r) {
    constexpr auto& fields = Table<R>::fields;
    // seen below has one bit for each row, so a table can have 64 at most.
    static_assert(fields.size() <= 64);
    // The place of the last required row, counted from 1: 2 for SavedJob, 1 for
    // SavedContent::Image and 0 for LayoutSettings. An optional row ahead of a required one still
    // counts, since the positional form cannot skip a place.
    constexpr std::size_t positional_min = [] {
        std::size_t n = 0;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (fields[k].required) n = k + 1;
        }
        return n;
    }();

    int b = c.peek();
    if (b == '{') {
        c.enter();
        bool first = true;
        std::string key;
        std::size_t key_at = 0;
        std::uint64_t seen = 0;
        while (c.map_next(first, key, key_at)) {
            std::size_t k = 0;
            while (k < fields.size() && fields[k].name != key) ++k;
            if (k == fields.size()) {
                // The value must still be consumed, or map_next would start in the middle of it.
                // Unknown names set no bit, so a repeated one is not reported as a duplicate.
                c.skip_value();
                continue;
            }
            const std::uint64_t bit = std::uint64_t{1} << k;
            // Tested before the value is read, so the first value is not overwritten and the error
            // points at the second name.
            if (seen & bit) c.fail_at(key_at, "duplicate field `" + std::string(key) + "`");
            seen |= bit;
            fields[k].read(c, r);
        }
        // The first missing row in table order is reported, at the closing brace: {"name": "x"}
        // read as a SavedJob gives "missing field `pages`".
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (fields[k].required && !(seen & (std::uint64_t{1} << k))) {
                c.fail_at(c.last_close(), "missing field `" + std::string(fields[k].name) + "`");
            }
        }
    } else if (b == '[') {
        c.enter();
        bool first = true;
        std::size_t count = 0;
        while (c.seq_next(first)) {
            // Comes before the index is used, so count++ cannot pass the end of the table.
            if (count == fields.size()) c.fail_at(c.pos(), "trailing characters");
            fields[count++].read(c, r);
        }
        // ["x"] read as a SavedJob gives "invalid length 1, expected struct SavedJob with 2
        // elements". The number named is the full table size, even where fewer values would do.
        if (count < positional_min) {
            c.fail_at(c.last_close(), "invalid length " + std::to_string(count) + ", expected " +
                                          std::string(Table<R>::expected) + " with " +
                                          std::to_string(fields.size()) + " elements");
        }
    } else {
        c.invalid_type(Table<R>::expected);
    }
}

}  // namespace

// Gives callers outside the same digits that the file's floats get.
std::string session_float_text(float value) { return json_float_text(value); }

std::expected<std::string, std::string> write_session_text(const SavedSession& session) {
    try {
        JsonWriter w;
        write_record(w, session);
        // Looked at only once the whole text is built, because a failing codec does not stop the
        // others. Text with an error behind it is dropped here and never reaches the caller.
        if (!w.error.empty()) return std::unexpected(std::move(w.error));
        return std::move(w.out);
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("not enough memory to write the session"));
    } catch (const std::length_error&) {
        // A string asked to grow past its largest size throws length_error instead of bad_alloc,
        // so both are reported the same way.
        return std::unexpected(std::string("not enough memory to write the session"));
    }
}

std::expected<SavedSession, std::string> read_session_text(std::string_view bytes) {
    try {
        JsonCursor cursor(bytes);
        // A local session means that a failed read gives the caller an error text and no
        // half-filled session.
        SavedSession session;
        read_record(cursor, session);
        // read_record stops right after the closing brace or bracket, so without this call any
        // text behind the session would pass unnoticed.
        cursor.expect_end();
        return session;
    } catch (const JsonError& e) {
        // The error carries only a byte offset or the end mark; the line and column are worked out
        // here from the same bytes the cursor read.
        return std::unexpected(with_position(bytes, e));
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("not enough memory to read the session"));
    } catch (const std::length_error&) {
        return std::unexpected(std::string("not enough memory to read the session"));
    }
}

}  // namespace qb
