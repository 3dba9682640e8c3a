#include "session/session_file.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>

#include "model/float_bits.h"

namespace qb {

bool operator==(const SavedPage& a, const SavedPage& b) {
    return same_bits(a.w, b.w) && same_bits(a.h, b.h) && a.content == b.content &&
           a.rotation == b.rotation && a.notes == b.notes;
}

namespace {

using Names = std::span<const std::string_view>;

constexpr std::array<std::string_view, 7> kPaperNames = {"Letter", "Legal", "Tabloid", "Executive",
                                                         "A3",     "A4",    "A5"};
constexpr std::array<std::string_view, 2> kBindingNames = {"LongSide", "ShortSide"};
constexpr std::array<std::string_view, 5> kLayoutNames = {"OneUp", "TwoUp", "FourUp", "EightUp",
                                                          "Booklet"};
constexpr std::array<std::string_view, 4> kBorderNames = {"Thin", "Medium", "Thick", "Dashed"};
constexpr std::array<std::string_view, 3> kSeparationNames = {"NewSheet", "NewSide",
                                                              "NewPrinterJob"};
constexpr std::array<std::string_view, 6> kNoteKindNames = {"Stamp",     "Sticky",  "Text",
                                                            "Rectangle", "Ellipse", "Highlight"};
constexpr std::array<std::string_view, 5> kContentNames = {"Sample", "Image", "Text", "Blank",
                                                           "Letterhead"};

constexpr std::array<std::string_view, 3> kSessionMembers = {"format", "jobs", "settings"};
constexpr std::array<std::string_view, 2> kJobMembers = {"name", "pages"};
constexpr std::array<std::string_view, 5> kPageMembers = {"w", "h", "content", "rotation", "notes"};
constexpr std::array<std::string_view, 8> kNoteMembers = {"kind", "text", "x",     "y",
                                                          "w",    "h",    "angle", "color"};
constexpr std::array<std::string_view, 3> kSampleMembers = {"title", "page", "seed"};
constexpr std::array<std::string_view, 2> kImageMembers = {"path", "index"};
constexpr std::array<std::string_view, 2> kTextMembers = {"lines", "mono"};
constexpr std::array<std::string_view, 2> kLetterheadMembers = {"name", "color"};
constexpr std::array<std::string_view, 31> kSettingsMembers = {
    "bypass",          "printer",         "paper",         "double_sided", "binding",
    "copies",          "collate",         "layout",        "across",       "repeat_pages",
    "right_to_left",   "remove_graphics", "grayscale",     "lighten",      "lightness",
    "use_letterhead",  "letterhead",      "use_page_tag",  "page_tag",     "use_borders",
    "border_style",    "use_margins",     "smart_margins", "enlarge",      "use_separate_jobs",
    "separate_jobs",   "use_gutter",      "gutter_in",     "metric",       "sub_booklet_sheets",
    "use_sub_booklets"};

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

std::size_t find_name(Names names, std::string_view name) {
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (names[k] == name) return k;
    }
    return kNotFound;
}

// Where the UTF-8 sequence at `i` ends, or where it goes wrong: `bad` is the offending
// byte, or s.size() when the text ends inside the sequence.
struct Utf8Step {
    std::size_t len = 0;  // 0 when not valid
    std::size_t bad = 0;
};

Utf8Step utf8_step(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned b0 = byte(i);
    if (b0 < 0x80) return {1, 0};
    std::size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 == 0xE0) {
        len = 3, lo = 0xA0;
    } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
        len = 3;
    } else if (b0 == 0xED) {
        len = 3, hi = 0x9F;  // no encoded surrogates
    } else if (b0 == 0xF0) {
        len = 4, lo = 0x90;
    } else if (b0 >= 0xF1 && b0 <= 0xF3) {
        len = 4;
    } else if (b0 == 0xF4) {
        len = 4, hi = 0x8F;
    } else {
        return {0, i};
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) return {0, s.size()};
        unsigned b = byte(i + k);
        if (b < lo || b > hi) return {0, i + k};
        lo = 0x80, hi = 0xBF;
    }
    return {len, 0};
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto st = utf8_step(s, i);
        if (st.len == 0) return false;
        i += st.len;
    }
    return true;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// "d.ddde±X" as to_chars writes it, laid out the way the file writes numbers.
std::string shape_scientific(std::string_view sci) {
    bool negative = !sci.empty() && sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    std::size_t epos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, epos)) {
        if (c != '.') digits += c;
    }
    int exp10 = 0;
    if (epos != std::string_view::npos) {
        std::string_view e = sci.substr(epos + 1);
        bool eneg = !e.empty() && e.front() == '-';
        if (!e.empty() && (e.front() == '-' || e.front() == '+')) e.remove_prefix(1);
        std::from_chars(e.data(), e.data() + e.size(), exp10);
        if (eneg) exp10 = -exp10;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    if (digits == "0") exp10 = 0;

    std::string out = negative ? "-" : "";
    if (exp10 >= -6 && exp10 <= 12) {
        if (exp10 >= 0) {
            auto units = static_cast<std::size_t>(exp10) + 1;
            std::string int_part = digits.substr(0, std::min(units, digits.size()));
            int_part.append(units - int_part.size(), '0');
            out += int_part;
            out += '.';
            out += digits.size() > units ? digits.substr(units) : "0";
        } else {
            out += "0.";
            out.append(static_cast<std::size_t>(-exp10 - 1), '0');
            out += digits;
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += exp10 < 0 ? "e-" : "e+";
        out += std::to_string(exp10 < 0 ? -exp10 : exp10);
    }
    return out;
}

std::string double_text(double value) {
    if (!std::isfinite(value)) return "null";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return shape_scientific(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// ---------------------------------------------------------------------------------------
// Writer

class Writer {
  public:
    std::string out;
    std::string error;  // the first reason the text cannot be a file

    void begin(char bracket) {
        out += bracket;
        firsts_.push_back(first_);
        first_ = true;
        ++level_;
    }
    void end(char bracket) {
        --level_;
        if (!first_) newline();
        out += bracket;
        first_ = firsts_.back();
        firsts_.pop_back();
    }
    // Before each element of an array.
    void element() {
        if (!first_) out += ',';
        first_ = false;
        newline();
    }
    void key(std::string_view name) {
        element();
        string(name);
        out += ": ";
    }

    void string(std::string_view s) {
        out += '"';
        for (std::size_t i = 0; i < s.size();) {
            auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x80) {
                auto st = utf8_step(s, i);
                if (st.len == 0) {
                    out += "\xEF\xBF\xBD";  // U+FFFD for a sequence that is not UTF-8
                    i = std::max(st.bad, i + 1);
                    if (st.bad >= s.size()) i = s.size();
                    continue;
                }
                out.append(s.substr(i, st.len));
                i += st.len;
                continue;
            }
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case 8:
                    out += "\\b";
                    break;
                case 9:
                    out += "\\t";
                    break;
                case 10:
                    out += "\\n";
                    break;
                case 12:
                    out += "\\f";
                    break;
                case 13:
                    out += "\\r";
                    break;
                default:
                    if (c < 0x20) {
                        static constexpr char kHex[] = "0123456789abcdef";
                        out += "\\u00";
                        out += kHex[c >> 4];
                        out += kHex[c & 15];
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
        }
        out += '"';
    }
    void path(std::string_view s) {
        if (!valid_utf8(s)) fail("path contains invalid UTF-8 characters");
        string(s);
    }
    void boolean(bool v) { out += v ? "true" : "false"; }
    void integer(std::uint64_t v) { out += std::to_string(v); }
    void number(float v, std::string_view member) {
        if (!std::isfinite(v)) {
            fail("the value of `" + std::string(member) + "` is not a finite number");
        }
        out += session_float_text(v);
    }
    template <class E>
    void name_of(E value, Names names, std::string_view member) {
        auto k = static_cast<std::size_t>(value);
        if (k >= names.size()) {
            fail("the value of `" + std::string(member) + "` is not one of its names");
            return;
        }
        string(names[k]);
    }
    void color(const Rgb& c) {
        begin('[');
        for (std::uint8_t v : {c.r, c.g, c.b}) {
            element();
            integer(v);
        }
        end(']');
    }

  private:
    void newline() {
        out += '\n';
        out.append(2 * static_cast<std::size_t>(level_), ' ');
    }
    void fail(std::string text) {
        if (error.empty()) error = std::move(text);
    }

    int level_ = 0;
    bool first_ = true;
    std::vector<bool> firsts_;
};

void write_note(Writer& w, const Note& n) {
    w.begin('{');
    w.key("kind");
    w.name_of(n.kind, kNoteKindNames, "kind");
    w.key("text");
    w.string(n.text);
    w.key("x");
    w.number(n.x, "x");
    w.key("y");
    w.number(n.y, "y");
    w.key("w");
    w.number(n.w, "w");
    w.key("h");
    w.number(n.h, "h");
    w.key("angle");
    w.number(n.angle, "angle");
    w.key("color");
    w.color(n.color);
    w.end('}');
}

void write_content(Writer& w, const SavedContent& content) {
    if (std::holds_alternative<SavedContent::Blank>(content.value)) {
        w.string("Blank");
        return;
    }
    w.begin('{');
    w.key(kContentNames[content.value.index()]);
    w.begin('{');
    if (auto* s = std::get_if<SavedContent::Sample>(&content.value)) {
        w.key("title");
        w.string(s->title);
        w.key("page");
        w.integer(s->page);
        w.key("seed");
        w.integer(s->seed);
    } else if (auto* im = std::get_if<SavedContent::Image>(&content.value)) {
        w.key("path");
        w.path(im->path);
        w.key("index");
        if (im->index) {
            w.integer(*im->index);
        } else {
            w.out += "null";
        }
    } else if (auto* t = std::get_if<SavedContent::Text>(&content.value)) {
        w.key("lines");
        w.begin('[');
        for (const std::string& line : t->lines) {
            w.element();
            w.string(line);
        }
        w.end(']');
        w.key("mono");
        w.boolean(t->mono);
    } else if (auto* l = std::get_if<SavedContent::Letterhead>(&content.value)) {
        w.key("name");
        w.string(l->name);
        w.key("color");
        w.color(l->color);
    }
    w.end('}');
    w.end('}');
}

void write_settings(Writer& w, const LayoutSettings& s) {
    w.begin('{');
    w.key("bypass");
    w.boolean(s.bypass);
    w.key("printer");
    w.string(s.printer);
    w.key("paper");
    w.name_of(s.paper, kPaperNames, "paper");
    w.key("double_sided");
    w.boolean(s.double_sided);
    w.key("binding");
    w.name_of(s.binding, kBindingNames, "binding");
    w.key("copies");
    w.integer(s.copies);
    w.key("collate");
    w.boolean(s.collate);
    w.key("layout");
    w.name_of(s.layout, kLayoutNames, "layout");
    w.key("across");
    w.boolean(s.across);
    w.key("repeat_pages");
    w.boolean(s.repeat_pages);
    w.key("right_to_left");
    w.boolean(s.right_to_left);
    w.key("remove_graphics");
    w.boolean(s.remove_graphics);
    w.key("grayscale");
    w.boolean(s.grayscale);
    w.key("lighten");
    w.boolean(s.lighten);
    w.key("lightness");
    w.integer(s.lightness);
    w.key("use_letterhead");
    w.boolean(s.use_letterhead);
    w.key("letterhead");
    w.integer(s.letterhead);
    w.key("use_page_tag");
    w.boolean(s.use_page_tag);
    w.key("page_tag");
    w.integer(s.page_tag);
    w.key("use_borders");
    w.boolean(s.use_borders);
    w.key("border_style");
    w.name_of(s.border_style, kBorderNames, "border_style");
    w.key("use_margins");
    w.boolean(s.use_margins);
    w.key("smart_margins");
    w.boolean(s.smart_margins);
    w.key("enlarge");
    w.integer(s.enlarge);
    w.key("use_separate_jobs");
    w.boolean(s.use_separate_jobs);
    w.key("separate_jobs");
    w.name_of(s.separate_jobs, kSeparationNames, "separate_jobs");
    w.key("use_gutter");
    w.boolean(s.use_gutter);
    w.key("gutter_in");
    w.number(s.gutter_in, "gutter_in");
    w.key("metric");
    w.boolean(s.metric);
    w.key("sub_booklet_sheets");
    w.integer(s.sub_booklet_sheets);
    w.key("use_sub_booklets");
    w.boolean(s.use_sub_booklets);
    w.end('}');
}

// ---------------------------------------------------------------------------------------
// Reader

struct ReadError {
    std::size_t offset;  // the byte at fault; ignored when at_end
    bool at_end;
    std::string text;
};

std::string quoted(std::string_view s) {
    Writer w;
    w.string(s);
    return std::move(w.out);
}

std::string unknown_variant(std::string_view found, Names names) {
    std::string t = "unknown variant `" + std::string(found) + "`, expected ";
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

bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// For a number literal that no float can hold: true when it is too large, false when it
// is too small (and reads as zero).
bool too_large(std::string_view t) {
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    std::int64_t int_digits = 0, first_nonzero = -1, pos = 0;
    std::size_t k = 0;
    for (; k < t.size() && (is_digit(t[k]) || t[k] == '.'); ++k) {
        if (t[k] == '.') {
            int_digits = pos;
            continue;
        }
        if (first_nonzero < 0 && t[k] != '0') first_nonzero = pos;
        ++pos;
    }
    if (t.substr(0, k).find('.') == std::string_view::npos) int_digits = pos;
    if (first_nonzero < 0) return false;
    std::int64_t exp10 = 0;
    if (k < t.size()) {  // 'e' or 'E'
        ++k;
        bool neg = k < t.size() && t[k] == '-';
        if (k < t.size() && (t[k] == '-' || t[k] == '+')) ++k;
        for (; k < t.size(); ++k) {
            if (exp10 < 1'000'000'000) exp10 = exp10 * 10 + (t[k] - '0');
        }
        if (neg) exp10 = -exp10;
    }
    return int_digits - first_nonzero + exp10 > 0;
}

class Reader {
  public:
    explicit Reader(std::string_view s) : s_(s) {}

    SavedSession session() {
        SavedSession out;
        record("struct SavedSession", "struct SavedSession with 3 elements", kSessionMembers, 3,
               0b111, [&](std::size_t k) {
                   switch (k) {
                       case 0:
                           read_string("a string");
                           break;  // any format reads the same
                       case 1:
                           read_seq([&] { out.jobs.push_back(job()); });
                           break;
                       case 2:
                           out.settings = settings();
                           break;
                   }
               });
        if (peek() != -1) fail_at(i_, "trailing characters");
        return out;
    }

  private:
    struct Number {
        std::size_t begin;
        std::size_t end;
        bool integer;
    };
    struct Found {
        std::string text;
        std::size_t at;
    };

    [[noreturn]] void fail_at(std::size_t k, std::string text) {
        throw ReadError{k, false, std::move(text)};
    }
    [[noreturn]] void fail_end(std::string text) {
        throw ReadError{s_.size(), true, std::move(text)};
    }
    bool at_end() const { return i_ >= s_.size(); }
    int byte(std::size_t k) const { return static_cast<unsigned char>(s_[k]); }

    // The next byte after whitespace, or -1 at the end of the text.
    int peek() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return byte(i_);
            ++i_;
        }
        return -1;
    }

    [[noreturn]] void fail_no_value() {
        if (at_end()) fail_end("EOF while parsing a value");
        fail_at(i_, "expected value");
    }

    // At '[' or '{'.
    void enter() {
        if (++depth_ >= 128) fail_at(i_, "recursion limit exceeded");
        ++i_;
    }

    void literal(std::string_view word) {
        ++i_;
        for (std::size_t k = 1; k < word.size(); ++k) {
            if (at_end()) fail_end("EOF while parsing a value");
            if (s_[i_] != word[k]) fail_at(i_, "expected ident");
            ++i_;
        }
    }

    Number number() {
        std::size_t begin = i_;
        auto need_digit = [&] {
            if (at_end()) fail_end("EOF while parsing a value");
            if (!is_digit(byte(i_))) fail_at(i_, "invalid number");
        };
        auto digits = [&] {
            while (!at_end() && is_digit(byte(i_))) ++i_;
        };
        if (s_[i_] == '-') ++i_;
        need_digit();
        if (s_[i_] == '0') {
            ++i_;
            if (!at_end() && is_digit(byte(i_))) fail_at(i_, "invalid number");
        } else {
            digits();
        }
        bool integer = true;
        if (!at_end() && s_[i_] == '.') {
            integer = false;
            ++i_;
            need_digit();
            digits();
        }
        if (!at_end() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            integer = false;
            ++i_;
            if (!at_end() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            need_digit();
            digits();
        }
        return {begin, i_, integer};
    }

    std::string_view text_of(const Number& n) const { return s_.substr(n.begin, n.end - n.begin); }

    double to_double(const Number& n) {
        std::string_view t = text_of(n);
        double d = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), d);
        if (r.ec == std::errc::result_out_of_range) {
            if (too_large(t)) fail_at(n.end - 1, "number out of range");
            return t.front() == '-' ? -0.0 : 0.0;
        }
        return d;
    }

    std::string describe(const Number& n) {
        if (n.integer) return "integer `" + std::string(text_of(n)) + "`";
        return "floating point `" + double_text(to_double(n)) + "`";
    }

    // What stands at the current value, for "invalid type" texts. Scalars are read whole
    // and the error points at their last byte; arrays and objects at their bracket.
    Found found() {
        int c = peek();
        switch (c) {
            case 'n':
                literal("null");
                return {"null", i_ - 1};
            case 't':
                literal("true");
                return {"boolean `true`", i_ - 1};
            case 'f':
                literal("false");
                return {"boolean `false`", i_ - 1};
            case '"': {
                ++i_;
                std::string v;
                string_body(v);
                return {"string " + quoted(v), i_ - 1};
            }
            case '[':
                return {"sequence", i_};
            case '{':
                return {"map", i_};
            default:
                if (c == '-' || is_digit(c)) {
                    Number n = number();
                    return {describe(n), n.end - 1};
                }
                fail_no_value();
        }
    }

    [[noreturn]] void invalid_type(std::string_view expected) {
        Found f = found();
        fail_at(f.at, "invalid type: " + f.text + ", expected " + std::string(expected));
    }

    // After the opening quote; leaves `i_` after the closing one.
    void string_body(std::string& out) {
        for (;;) {
            std::size_t start = i_;
            while (i_ < s_.size()) {
                int c = byte(i_);
                if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
                ++i_;
            }
            out.append(s_.substr(start, i_ - start));
            if (at_end()) fail_end("EOF while parsing a string");
            int c = byte(i_);
            if (c == '"') {
                ++i_;
                return;
            }
            if (c < 0x20) {
                fail_at(i_, "control character (\\u0000-\\u001F) found while parsing a string");
            }
            if (c == '\\') {
                ++i_;
                escape(out);
                continue;
            }
            Utf8Step st = utf8_step(s_, i_);
            if (st.len == 0) {
                if (st.bad >= s_.size()) fail_end("EOF while parsing a string");
                fail_at(st.bad, "invalid unicode code point");
            }
            out.append(s_.substr(i_, st.len));
            i_ += st.len;
        }
    }

    void escape(std::string& out) {
        if (at_end()) fail_end("EOF while parsing a string");
        char c = s_[i_++];
        switch (c) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
                unicode_escape(out);
                break;
            default:
                fail_at(i_ - 1, "invalid escape");
        }
    }

    std::uint32_t hex4() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            if (at_end()) fail_end("EOF while parsing a string");
            int d = hex_value(s_[i_]);
            if (d < 0) fail_at(i_, "unexpected end of hex escape");
            v = v * 16 + static_cast<std::uint32_t>(d);
            ++i_;
        }
        return v;
    }

    void unicode_escape(std::string& out) {
        std::uint32_t cp = hex4();
        if (cp >= 0xDC00 && cp <= 0xDFFF) fail_at(i_ - 1, "invalid unicode code point");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            for (char want : {'\\', 'u'}) {
                if (at_end()) fail_end("EOF while parsing a string");
                if (s_[i_] != want) fail_at(i_, "lone leading surrogate in hex escape");
                ++i_;
            }
            std::uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) {
                fail_at(i_ - 1, "lone leading surrogate in hex escape");
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, cp);
    }

    // Before each element of an array whose bracket has been read: true when an element
    // follows, false once the closing bracket has been read.
    bool seq_next(bool& first) {
        int c = peek();
        if (c == -1) fail_end("EOF while parsing a list");
        if (c == ']') {
            close_at_ = i_++;
            --depth_;
            return false;
        }
        if (first) {
            first = false;
            return true;
        }
        if (c != ',') fail_at(i_, "expected `,` or `]`");
        ++i_;
        if (peek() == ']') fail_at(i_, "trailing comma");
        return true;
    }

    // Before each member of an object whose brace has been read: true with the member's
    // name read and its colon passed, false once the closing brace has been read.
    bool map_next(bool& first, std::string& key, std::size_t& key_at) {
        int c = peek();
        if (c == -1) fail_end("EOF while parsing an object");
        if (c == '}') {
            close_at_ = i_++;
            --depth_;
            return false;
        }
        if (!first) {
            if (c != ',') fail_at(i_, "expected `,` or `}`");
            ++i_;
            c = peek();
            if (c == '}') fail_at(i_, "trailing comma");
            if (c == -1) fail_end("EOF while parsing an object");
        }
        first = false;
        if (c != '"') fail_at(i_, "key must be a string");
        ++i_;
        key.clear();
        string_body(key);
        key_at = i_ - 1;
        colon();
        return true;
    }

    void colon() {
        int c = peek();
        if (c == -1) fail_end("EOF while parsing an object");
        if (c != ':') fail_at(i_, "expected `:`");
        ++i_;
    }

    // The end of a one-member object: an enumeration or a page content.
    void close_union() {
        int c = peek();
        if (c == -1) fail_end("EOF while parsing an object");
        if (c != '}') fail_at(i_, "expected value");
        ++i_;
        --depth_;
    }

    void skip_value() {
        int c = peek();
        switch (c) {
            case 'n':
                literal("null");
                return;
            case 't':
                literal("true");
                return;
            case 'f':
                literal("false");
                return;
            case '"': {
                ++i_;
                scratch_.clear();
                string_body(scratch_);
                return;
            }
            case '[': {
                enter();
                bool first = true;
                while (seq_next(first)) skip_value();
                return;
            }
            case '{': {
                enter();
                bool first = true;
                std::string key;
                std::size_t at = 0;
                while (map_next(first, key, at)) skip_value();
                return;
            }
            default:
                if (c == '-' || is_digit(c)) {
                    number();
                    return;
                }
                fail_no_value();
        }
    }

    // A record in object form (members by name) or positional form (values in member
    // order). `required` marks the members an object must name; a positional form must
    // give at least `positional_min` values.
    template <class F>
    void record(std::string_view expected, std::string_view length_text, Names names,
                std::size_t positional_min, std::uint64_t required, F&& member) {
        int c = peek();
        if (c == '{') {
            enter();
            bool first = true;
            std::string key;
            std::size_t key_at = 0;
            std::uint64_t seen = 0;
            while (map_next(first, key, key_at)) {
                std::size_t k = find_name(names, key);
                if (k == kNotFound) {
                    skip_value();
                    continue;
                }
                if (seen & (std::uint64_t{1} << k)) {
                    fail_at(key_at, "duplicate field `" + std::string(names[k]) + "`");
                }
                seen |= std::uint64_t{1} << k;
                member(k);
            }
            for (std::size_t k = 0; k < names.size(); ++k) {
                std::uint64_t bit = std::uint64_t{1} << k;
                if ((required & bit) && !(seen & bit)) {
                    fail_at(close_at_, "missing field `" + std::string(names[k]) + "`");
                }
            }
        } else if (c == '[') {
            enter();
            bool first = true;
            std::size_t count = 0;
            while (seq_next(first)) {
                if (count == names.size()) fail_at(i_, "trailing characters");
                member(count++);
            }
            if (count < positional_min) {
                fail_at(close_at_, "invalid length " + std::to_string(count) + ", expected " +
                                       std::string(length_text));
            }
        } else {
            invalid_type(expected);
        }
    }

    template <class F>
    void read_seq(F&& element) {
        if (peek() != '[') invalid_type("a sequence");
        enter();
        bool first = true;
        while (seq_next(first)) element();
    }

    std::string read_string(std::string_view expected) {
        if (peek() != '"') invalid_type(expected);
        ++i_;
        std::string v;
        string_body(v);
        return v;
    }

    bool read_bool() {
        int c = peek();
        if (c == 't') {
            literal("true");
            return true;
        }
        if (c == 'f') {
            literal("false");
            return false;
        }
        invalid_type("a boolean");
    }

    std::uint64_t read_uint(std::uint64_t max, std::string_view type_name) {
        int c = peek();
        if (c != '-' && !is_digit(c)) invalid_type(type_name);
        Number n = number();
        if (!n.integer) {
            fail_at(n.end - 1,
                    "invalid type: " + describe(n) + ", expected " + std::string(type_name));
        }
        std::string_view t = text_of(n);
        std::string_view digits = t.front() == '-' ? t.substr(1) : t;
        std::uint64_t v = 0;
        bool over = false;
        for (char d : digits) {
            auto dv = static_cast<std::uint64_t>(d - '0');
            if (v > (std::numeric_limits<std::uint64_t>::max() - dv) / 10) {
                over = true;
                break;
            }
            v = v * 10 + dv;
        }
        if (over || v > max || (t.front() == '-' && v != 0)) {
            fail_at(n.end - 1, "invalid value: integer `" + std::string(t) + "`, expected " +
                                   std::string(type_name));
        }
        return v;
    }

    std::uint8_t read_u8() { return static_cast<std::uint8_t>(read_uint(0xFF, "u8")); }
    std::uint32_t read_u32() { return static_cast<std::uint32_t>(read_uint(0xFFFFFFFF, "u32")); }
    std::uint64_t read_u64() { return read_uint(std::numeric_limits<std::uint64_t>::max(), "u64"); }

    float read_f32() {
        int c = peek();
        if (c != '-' && !is_digit(c)) invalid_type("f32");
        Number n = number();
        std::string_view t = text_of(n);
        float f = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), f);
        if (r.ec == std::errc::result_out_of_range) {
            if (!too_large(t)) return t.front() == '-' ? -0.0f : 0.0f;
            to_double(n);  // "number out of range" when not even a double holds it
            fail_at(n.end - 1, "invalid value: " + describe(n) + ", expected f32");
        }
        return f;
    }

    std::optional<std::uint32_t> read_index() {
        if (peek() == 'n') {
            literal("null");
            return std::nullopt;
        }
        return read_u32();
    }

    void read_unit() {
        if (peek() == 'n') {
            literal("null");
            return;
        }
        invalid_type("unit");
    }

    Rgb read_color() {
        if (peek() != '[') invalid_type("an array of length 3");
        enter();
        std::array<std::uint8_t, 3> v{};
        std::size_t count = 0;
        bool first = true;
        while (seq_next(first)) {
            if (count == 3) fail_at(i_, "trailing characters");
            v[count++] = read_u8();
        }
        if (count < 3) {
            fail_at(close_at_,
                    "invalid length " + std::to_string(count) + ", expected an array of length 3");
        }
        return {v[0], v[1], v[2]};
    }

    // The name of a variant, as a string or as the key of a one-member object; the
    // object's value is then read by `value(k)`. Returns the variant's position and sets
    // `plain` when it was given as a string.
    template <class F>
    std::size_t union_name(Names names, bool& plain, F&& value) {
        int c = peek();
        if (c == '"') {
            ++i_;
            std::string v;
            string_body(v);
            std::size_t k = find_name(names, v);
            if (k == kNotFound) fail_at(i_ - 1, unknown_variant(v, names));
            plain = true;
            return k;
        }
        if (c == '{') {
            enter();
            c = peek();
            if (c == -1) fail_end("EOF while parsing an object");
            if (c == '}') fail_at(i_, "expected value");
            if (c != '"') fail_at(i_, "key must be a string");
            ++i_;
            std::string v;
            string_body(v);
            std::size_t k = find_name(names, v);
            if (k == kNotFound) fail_at(i_ - 1, unknown_variant(v, names));
            colon();
            value(k);
            close_union();
            plain = false;
            return k;
        }
        fail_no_value();
    }

    template <class E>
    E read_enum(Names names) {
        bool plain = false;
        return static_cast<E>(union_name(names, plain, [&](std::size_t) { read_unit(); }));
    }

    SavedContent content() {
        SavedContent out;
        std::size_t plain_at = 0;
        bool plain = false;
        std::size_t k = union_name(kContentNames, plain, [&](std::size_t variant) {
            switch (variant) {
                case 0:
                    out.value = sample();
                    break;
                case 1:
                    out.value = image();
                    break;
                case 2:
                    out.value = text();
                    break;
                case 3:
                    read_unit();
                    break;
                case 4:
                    out.value = letterhead();
                    break;
            }
        });
        plain_at = i_ - 1;
        if (plain && k != 3)
            fail_at(plain_at, "invalid type: unit variant, expected struct variant");
        if (k == 3) out.value = SavedContent::Blank{};
        return out;
    }

    SavedContent::Sample sample() {
        SavedContent::Sample v;
        record("struct variant SavedContent::Sample",
               "struct variant SavedContent::Sample with 3 elements", kSampleMembers, 3, 0b111,
               [&](std::size_t k) {
                   switch (k) {
                       case 0:
                           v.title = read_string("a string");
                           break;
                       case 1:
                           v.page = read_u64();
                           break;
                       case 2:
                           v.seed = read_u32();
                           break;
                   }
               });
        return v;
    }

    SavedContent::Image image() {
        SavedContent::Image v;
        record("struct variant SavedContent::Image",
               "struct variant SavedContent::Image with 2 elements", kImageMembers, 1, 0b01,
               [&](std::size_t k) {
                   switch (k) {
                       case 0:
                           v.path = read_string("path string");
                           break;
                       case 1:
                           v.index = read_index();
                           break;
                   }
               });
        return v;
    }

    SavedContent::Text text() {
        SavedContent::Text v;
        record("struct variant SavedContent::Text",
               "struct variant SavedContent::Text with 2 elements", kTextMembers, 2, 0b11,
               [&](std::size_t k) {
                   switch (k) {
                       case 0:
                           read_seq([&] { v.lines.push_back(read_string("a string")); });
                           break;
                       case 1:
                           v.mono = read_bool();
                           break;
                   }
               });
        return v;
    }

    SavedContent::Letterhead letterhead() {
        SavedContent::Letterhead v;
        record("struct variant SavedContent::Letterhead",
               "struct variant SavedContent::Letterhead with 2 elements", kLetterheadMembers, 2,
               0b11, [&](std::size_t k) {
                   switch (k) {
                       case 0:
                           v.name = read_string("a string");
                           break;
                       case 1:
                           v.color = read_color();
                           break;
                   }
               });
        return v;
    }

    Note note() {
        Note v;
        record("struct Note", "struct Note with 8 elements", kNoteMembers, 8, 0xFF,
               [&](std::size_t k) {
                   switch (k) {
                       case 0:
                           v.kind = read_enum<NoteKind>(kNoteKindNames);
                           break;
                       case 1:
                           v.text = read_string("a string");
                           break;
                       case 2:
                           v.x = read_f32();
                           break;
                       case 3:
                           v.y = read_f32();
                           break;
                       case 4:
                           v.w = read_f32();
                           break;
                       case 5:
                           v.h = read_f32();
                           break;
                       case 6:
                           v.angle = read_f32();
                           break;
                       case 7:
                           v.color = read_color();
                           break;
                   }
               });
        return v;
    }

    SavedPage page() {
        SavedPage v;
        record("struct SavedPage", "struct SavedPage with 5 elements", kPageMembers, 5, 0x1F,
               [&](std::size_t k) {
                   switch (k) {
                       case 0:
                           v.w = read_f32();
                           break;
                       case 1:
                           v.h = read_f32();
                           break;
                       case 2:
                           v.content = content();
                           break;
                       case 3:
                           v.rotation = read_u8();
                           break;
                       case 4:
                           read_seq([&] { v.notes.push_back(note()); });
                           break;
                   }
               });
        return v;
    }

    SavedJob job() {
        SavedJob v;
        record("struct SavedJob", "struct SavedJob with 2 elements", kJobMembers, 2, 0b11,
               [&](std::size_t k) {
                   switch (k) {
                       case 0:
                           v.name = read_string("a string");
                           break;
                       case 1:
                           read_seq([&] { v.pages.push_back(page()); });
                           break;
                   }
               });
        return v;
    }

    LayoutSettings settings() {
        LayoutSettings s;
        record("struct LayoutSettings", "", kSettingsMembers, 0, 0, [&](std::size_t k) {
            switch (k) {
                case 0:
                    s.bypass = read_bool();
                    break;
                case 1:
                    s.printer = read_string("a string");
                    break;
                case 2:
                    s.paper = read_enum<PaperSize>(kPaperNames);
                    break;
                case 3:
                    s.double_sided = read_bool();
                    break;
                case 4:
                    s.binding = read_enum<Binding>(kBindingNames);
                    break;
                case 5:
                    s.copies = read_u32();
                    break;
                case 6:
                    s.collate = read_bool();
                    break;
                case 7:
                    s.layout = read_enum<LayoutMode>(kLayoutNames);
                    break;
                case 8:
                    s.across = read_bool();
                    break;
                case 9:
                    s.repeat_pages = read_bool();
                    break;
                case 10:
                    s.right_to_left = read_bool();
                    break;
                case 11:
                    s.remove_graphics = read_bool();
                    break;
                case 12:
                    s.grayscale = read_bool();
                    break;
                case 13:
                    s.lighten = read_bool();
                    break;
                case 14:
                    s.lightness = read_u32();
                    break;
                case 15:
                    s.use_letterhead = read_bool();
                    break;
                case 16:
                    s.letterhead = read_u64();
                    break;
                case 17:
                    s.use_page_tag = read_bool();
                    break;
                case 18:
                    s.page_tag = read_u64();
                    break;
                case 19:
                    s.use_borders = read_bool();
                    break;
                case 20:
                    s.border_style = read_enum<BorderStyle>(kBorderNames);
                    break;
                case 21:
                    s.use_margins = read_bool();
                    break;
                case 22:
                    s.smart_margins = read_bool();
                    break;
                case 23:
                    s.enlarge = read_u32();
                    break;
                case 24:
                    s.use_separate_jobs = read_bool();
                    break;
                case 25:
                    s.separate_jobs = read_enum<JobSeparation>(kSeparationNames);
                    break;
                case 26:
                    s.use_gutter = read_bool();
                    break;
                case 27:
                    s.gutter_in = read_f32();
                    break;
                case 28:
                    s.metric = read_bool();
                    break;
                case 29:
                    s.sub_booklet_sheets = read_u32();
                    break;
                case 30:
                    s.use_sub_booklets = read_bool();
                    break;
            }
        });
        return s;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    int depth_ = 0;
    std::size_t close_at_ = 0;  // the last closing bracket or brace read
    std::string scratch_;
};

std::string with_position(std::string_view s, const ReadError& e) {
    std::size_t limit = e.at_end ? s.size() : std::min(e.offset, s.size());
    std::size_t line = 1, line_start = 0;
    for (std::size_t k = 0; k < limit; ++k) {
        if (s[k] == '\n') {
            ++line;
            line_start = k + 1;
        }
    }
    std::size_t column = e.at_end ? s.size() - line_start : limit - line_start + 1;
    return e.text + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

std::string session_float_text(float value) {
    if (!std::isfinite(value)) return "null";
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return shape_scientific(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

std::expected<std::string, std::string> write_session_text(const SavedSession& session) {
    try {
        Writer w;
        w.begin('{');
        w.key("format");
        w.string(kSessionFormat);
        w.key("jobs");
        w.begin('[');
        for (const SavedJob& job : session.jobs) {
            w.element();
            w.begin('{');
            w.key("name");
            w.string(job.name);
            w.key("pages");
            w.begin('[');
            for (const SavedPage& page : job.pages) {
                w.element();
                w.begin('{');
                w.key("w");
                w.number(page.w, "w");
                w.key("h");
                w.number(page.h, "h");
                w.key("content");
                write_content(w, page.content);
                w.key("rotation");
                w.integer(page.rotation);
                w.key("notes");
                w.begin('[');
                for (const Note& note : page.notes) {
                    w.element();
                    write_note(w, note);
                }
                w.end(']');
                w.end('}');
            }
            w.end(']');
            w.end('}');
        }
        w.end(']');
        w.key("settings");
        write_settings(w, session.settings);
        w.end('}');
        if (!w.error.empty()) return std::unexpected(std::move(w.error));
        return std::move(w.out);
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("not enough memory to write the session"));
    } catch (const std::length_error&) {
        return std::unexpected(std::string("not enough memory to write the session"));
    }
}

std::expected<SavedSession, std::string> read_session_text(std::string_view bytes) {
    try {
        Reader reader(bytes);
        return reader.session();
    } catch (const ReadError& e) {
        return std::unexpected(with_position(bytes, e));
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("not enough memory to read the session"));
    } catch (const std::length_error&) {
        return std::unexpected(std::string("not enough memory to read the session"));
    }
}

}  // namespace qb
