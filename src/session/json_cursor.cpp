/*
 * Reads JSON text in place, value by value as the caller asks, and stops at the first fault by
 * throwing a JsonError with a byte offset. The shared position is i_: peek skips whitespace and
 * leaves it on the next token, and the token readers leave it just past what they consumed. An
 * array or object is walked by enter and then seq_next or map_next until they return false, with
 * depth_ counting the open brackets. A value of the wrong type is read by found to describe it in
 * the message, and with_position turns an offset into line and column.
 */
#include "session/json_cursor.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/utf8.h"
#include "session/json_writer.h"

namespace qb {

namespace {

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
    // Positions count digits without the point, so with no point all of them are integer digits.
    if (t.substr(0, k).find('.') == std::string_view::npos) int_digits = pos;
    if (first_nonzero < 0) return false;
    std::int64_t exp10 = 0;
    if (k < t.size()) {  // 'e' or 'E'
        ++k;
        bool neg = k < t.size() && t[k] == '-';
        if (k < t.size() && (t[k] == '-' || t[k] == '+')) ++k;
        for (; k < t.size(); ++k) {
            // Growth stops once the exponent reaches 10^9, so a very long exponent cannot
            // overflow.
            if (exp10 < 1'000'000'000) exp10 = exp10 * 10 + (t[k] - '0');
        }
        if (neg) exp10 = -exp10;
    }
    // Counts the places before the point once the exponent is applied. For 0.001e5 that is 1 - 3 +
    // 5 = 3, as in 100; for 0.01e-400 it is negative. The sign is enough because the caller
    // already knows that the number is out of range.
    return int_digits - first_nonzero + exp10 > 0;
}

}  // namespace

std::string quoted_input(std::string_view text) {
    if (text.size() <= kQuotedInputBytes) return std::string(text);
    // The text is longer than the limit here, so text[cut] exists. A cut inside a three-byte
    // character moves back to its first byte and drops the whole character.
    std::size_t cut = kQuotedInputBytes;
    // Never inside a character: the quoted texts are valid UTF-8.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "\u2026";
}

int JsonCursor::peek() {
    while (i_ < s_.size()) {
        char c = s_[i_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return byte(i_);
        ++i_;
    }
    return -1;
}

void JsonCursor::fail_at(std::size_t k, std::string text) const {
    throw JsonError{k, false, std::move(text)};
}

// at_end makes with_position count the column up to the last byte instead of pointing at one.
void JsonCursor::fail_end(std::string text) const {
    throw JsonError{s_.size(), true, std::move(text)};
}

void JsonCursor::fail_no_value() const {
    if (at_end()) fail_end("EOF while parsing a value");
    fail_at(i_, "expected value");
}

// found reads a scalar to its end, so a malformed one reports its own syntax error before any type
// error.
void JsonCursor::invalid_type(std::string_view expected) {
    Found f = found();
    fail_at(f.at, "invalid type: " + f.text + ", expected " + std::string(expected));
}

void JsonCursor::expect_end() {
    if (peek() != -1) fail_at(i_, "trailing characters");
}

void JsonCursor::enter() {
    // Checked before i_ moves, so the error points at the bracket. At most 127 levels can be open,
    // which also bounds the recursion of skip_value.
    if (++depth_ >= 128) fail_at(i_, "recursion limit exceeded");
    ++i_;
}

// The caller has matched the first character, so comparing starts at the second. What follows the
// word is left to the next read.
void JsonCursor::literal(std::string_view word) {
    ++i_;
    for (std::size_t k = 1; k < word.size(); ++k) {
        if (at_end()) fail_end("EOF while parsing a value");
        if (s_[i_] != word[k]) fail_at(i_, "expected ident");
        ++i_;
    }
}

// Checks the grammar and returns the range of the text; conversion is left to the callers, which
// differ in type and limits.
JsonCursor::Number JsonCursor::number() {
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
        // A leading zero must stand alone: 0.5 passes and 05 is refused.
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
        // An exponent makes the number floating even when its value is whole, so read_uint refuses
        // 1e2.
        integer = false;
        ++i_;
        if (!at_end() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
        need_digit();
        digits();
    }
    return {begin, i_, integer};
}

double JsonCursor::to_double(const Number& n) {
    std::string_view t = text_of(n);
    double d = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), d);
    // from_chars gives the same code for too large and too small and leaves d untouched, so the
    // literal's text has to decide. Too small becomes a zero that keeps its sign.
    if (r.ec == std::errc::result_out_of_range) {
        if (too_large(t)) fail_at(n.end - 1, "number out of range");
        return t.front() == '-' ? -0.0 : 0.0;
    }
    return d;
}

// An integer is quoted as written, whatever its size. A floating number goes through to_double,
// which can itself throw when the value is out of range.
std::string JsonCursor::describe(const Number& n) {
    if (n.integer) return "integer `" + quoted_input(text_of(n)) + "`";
    return "floating point `" + json_double_text(to_double(n)) + "`";
}

// Scalars are read whole and the error points at their last byte; arrays and objects at
// their bracket.
JsonCursor::Found JsonCursor::found() {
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
            std::string v = string_token();
            return {"string " + json_quoted(quoted_input(v)), i_ - 1};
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
            // Throws on either path, so no result is needed here.
            fail_no_value();
    }
}

std::string JsonCursor::string_token() {
    ++i_;
    std::string v;
    string_body(v);
    return v;
}

// After the opening quote; leaves `i_` after the closing one.
void JsonCursor::string_body(std::string& out) {
    for (;;) {
        // Plain ASCII is copied in whole runs; the scan stops at a quote, a backslash, a control
        // character or a byte outside ASCII. Text is appended to out, so callers pass it empty.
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
            // A character cut short by the end of the input is reported as an early end, not as
            // bad encoding.
            if (st.bad >= s_.size()) fail_end("EOF while parsing a string");
            fail_at(st.bad, "invalid unicode code point");
        }
        out.append(s_.substr(i_, st.len));
        i_ += st.len;
    }
}

void JsonCursor::escape(std::string& out) {
    if (at_end()) fail_end("EOF while parsing a string");
    // i_ moves past the escape letter at once, which is why the error below steps back by one.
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

// Takes exactly four digits of either case and leaves i_ after them: 00e9 gives 233.
std::uint32_t JsonCursor::hex4() {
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

void JsonCursor::unicode_escape(std::string& out) {
    std::uint32_t cp = hex4();
    // A low surrogate cannot come first; i_ - 1 is the last hex digit.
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
        // Each half carries ten bits: d83d and de00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, cp);
}

// Call after enter with first set to true, and read one element after each true. The closing
// bracket is consumed here, its offset kept in close_at_ and the level opened by enter given back.
bool JsonCursor::seq_next(bool& first) {
    int c = peek();
    if (c == -1) fail_end("EOF while parsing a list");
    if (c == ']') {
        close_at_ = i_++;
        --depth_;
        return false;
    }
    // No check for a value here: in "[," the comma is left for the element's reader to refuse.
    if (first) {
        first = false;
        return true;
    }
    if (c != ',') fail_at(i_, "expected `,` or `]`");
    ++i_;
    // Looks past the comma so that "[1,]" fails at the bracket. If the input ends here, the
    // element's reader reports it.
    if (peek() == ']') fail_at(i_, "trailing comma");
    return true;
}

// Same protocol as seq_next, but the key and its colon are consumed too, leaving i_ before the
// member's value.
bool JsonCursor::map_next(bool& first, std::string& key, std::size_t& key_at) {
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
    // The offset of the key's closing quote, so errors about a key point at its last byte.
    key_at = i_ - 1;
    colon();
    return true;
}

void JsonCursor::colon() {
    int c = peek();
    if (c == -1) fail_end("EOF while parsing an object");
    if (c != ':') fail_at(i_, "expected `:`");
    ++i_;
}

// For an object that may hold a single member: after its value a comma is refused like anything
// else but the closing brace. Undoes one enter.
void JsonCursor::close_one_member() {
    int c = peek();
    if (c == -1) fail_end("EOF while parsing an object");
    if (c != '}') fail_at(i_, "expected value");
    ++i_;
    --depth_;
}

// Skipped values are still checked for syntax, including escapes and encoding. Numbers are checked
// for form but not range, so 1e999 passes.
void JsonCursor::skip_value() {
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
            // Decoded into a reused buffer only to validate the string; the text is not kept.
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

std::string JsonCursor::read_string(std::string_view expected) {
    if (peek() != '"') invalid_type(expected);
    return string_token();
}

bool JsonCursor::read_bool() {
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

std::uint64_t JsonCursor::read_uint(std::uint64_t max, std::string_view type_name) {
    int c = peek();
    if (c != '-' && !is_digit(c)) invalid_type(type_name);
    Number n = number();
    // A fraction or exponent is a type error even for a whole value such as 1.0.
    if (!n.integer) {
        fail_at(n.end - 1, "invalid type: " + describe(n) + ", expected " + std::string(type_name));
    }
    std::string_view t = text_of(n);
    std::string_view digits = t.front() == '-' ? t.substr(1) : t;
    std::uint64_t v = 0;
    bool over = false;
    for (char d : digits) {
        auto dv = static_cast<std::uint64_t>(d - '0');
        // Tests before multiplying, since unsigned overflow would wrap silently. With v at
        // 1844674407370955161 a next digit of 5 just fits and 6 does not.
        if (v > (std::numeric_limits<std::uint64_t>::max() - dv) / 10) {
            over = true;
            break;
        }
        v = v * 10 + dv;
    }
    // Minus zero is accepted as 0; other negative integers are out of range.
    if (over || v > max || (t.front() == '-' && v != 0)) {
        fail_at(n.end - 1, "invalid value: integer `" + quoted_input(t) + "`, expected " +
                               std::string(type_name));
    }
    return v;
}

float JsonCursor::read_f32() {
    int c = peek();
    if (c != '-' && !is_digit(c)) invalid_type("f32");
    Number n = number();
    std::string_view t = text_of(n);
    float f = 0;
    // Parsed straight to float, as going through double could round twice.
    auto r = std::from_chars(t.data(), t.data() + t.size(), f);
    if (r.ec == std::errc::result_out_of_range) {
        if (!too_large(t)) return t.front() == '-' ? -0.0f : 0.0f;
        // The order picks the message: 1e400 throws here, while 1e39 fits a double and goes on to
        // the f32 error below.
        to_double(n);  // "number out of range" when not even a double holds it
        fail_at(n.end - 1, "invalid value: " + describe(n) + ", expected f32");
    }
    return f;
}

std::string with_position(std::string_view s, const JsonError& e) {
    // Newlines are counted before the faulty byte, so a fault on a newline belongs to the line it
    // ends.
    std::size_t limit = e.at_end ? s.size() : std::min(e.offset, s.size());
    std::size_t line = 1, line_start = 0;
    for (std::size_t k = 0; k < limit; ++k) {
        if (s[k] == '\n') {
            ++line;
            line_start = k + 1;
        }
    }
    // Columns count bytes, not characters. A fault at offset 5 of the first line is column 6;
    // input that ends after the three bytes "[1," gives column 3.
    std::size_t column = e.at_end ? s.size() - line_start : limit - line_start + 1;
    return e.text + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace qb
