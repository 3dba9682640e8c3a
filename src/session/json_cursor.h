// A strict cursor over the bytes of one JSON text: tokens, nesting, numbers and strings
// exactly as RFC 8259 has them, and the file's error texts with the byte where reading
// stopped. It knows nothing of the records; the field tables drive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qb {

// Thrown by the cursor and caught where reading began; `with_position` makes its text.
struct JsonError {
    std::size_t offset;  // the byte at fault; ignored when at_end
    bool at_end;
    std::string text;
};

class JsonCursor {
  public:
    explicit JsonCursor(std::string_view s) : s_(s) {}

    // The next byte after whitespace, or -1 at the end of the text.
    int peek();
    std::size_t pos() const { return i_; }
    // Where the last closing bracket or brace stood.
    std::size_t last_close() const { return close_at_; }

    [[noreturn]] void fail_at(std::size_t k, std::string text) const;
    [[noreturn]] void fail_end(std::string text) const;
    // "EOF while parsing a value" or "expected value" at the current byte.
    [[noreturn]] void fail_no_value() const;
    // "invalid type: {found}, expected {expected}" for the value at the cursor.
    [[noreturn]] void invalid_type(std::string_view expected);
    // "trailing characters" unless only whitespace is left.
    void expect_end();

    // At '[' or '{': one level deeper, past the bracket.
    void enter();
    // At the first letter of true, false or null.
    void literal(std::string_view word);

    // Before each element of an array whose bracket has been read: true when an element
    // follows, false once the closing bracket has been read.
    bool seq_next(bool& first);
    // Before each member of an object whose brace has been read: true with the member's
    // name read and its colon passed, false once the closing brace has been read.
    bool map_next(bool& first, std::string& key, std::size_t& key_at);
    void colon();
    // The closing brace of an object that may hold one member only.
    void close_one_member();
    void skip_value();

    // At a quotation mark: the string's text; `pos() - 1` is then its closing quote.
    std::string string_token();
    std::string read_string(std::string_view expected);
    bool read_bool();
    // An integer 0..max; `type_name` is the expected-type text of its errors.
    std::uint64_t read_uint(std::uint64_t max, std::string_view type_name);
    float read_f32();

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

    bool at_end() const { return i_ >= s_.size(); }
    int byte(std::size_t k) const { return static_cast<unsigned char>(s_[k]); }
    Number number();
    std::string_view text_of(const Number& n) const { return s_.substr(n.begin, n.end - n.begin); }
    double to_double(const Number& n);
    std::string describe(const Number& n);
    Found found();
    void string_body(std::string& out);
    void escape(std::string& out);
    std::uint32_t hex4();
    void unicode_escape(std::string& out);

    std::string_view s_;
    std::size_t i_ = 0;
    int depth_ = 0;
    std::size_t close_at_ = 0;
    std::string scratch_;
};

// Input that an error text quotes (a string, a number, a name), cut after its first
// kQuotedInputBytes bytes with "…", so that a huge value still gives a readable text.
inline constexpr std::size_t kQuotedInputBytes = 64;
std::string quoted_input(std::string_view text);

// "{text} at line {} column {}", the line from 1, the column in bytes of that line.
std::string with_position(std::string_view s, const JsonError& e);

}  // namespace qb
