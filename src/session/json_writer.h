// The session file's JSON text as one exact layout: two spaces a level, one member or
// element a line, the file's string escapes and its shortest float form. It knows nothing
// of the records; the field tables drive it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

class JsonWriter {
  public:
    std::string out;
    std::string error;  // the first reason the text cannot be a file

    // An array or object; `end` takes the matching bracket.
    void begin(char bracket);
    void end(char bracket);
    // Before each element of an array.
    void element();
    // Before each member of an object: the name, a colon and a space.
    void key(std::string_view name);

    // Invalid UTF-8 is written as U+FFFD, one for each bad sequence.
    void string(std::string_view s);
    void boolean(bool v);
    void integer(std::uint64_t v);
    void null();
    // Not-finite values cannot be read again: they fail, naming `member`.
    void number(float v, std::string_view member);

    // Keeps the first failure only.
    void fail(std::string text);

  private:
    void newline();

    int level_ = 0;
    bool first_ = true;
    std::vector<bool> firsts_;
};

// The text as the writer quotes it.
std::string json_quoted(std::string_view s);

// Shortest digits that read back to the same value, plain for decimal exponents -6 to 12
// and in e-notation beyond; "null" when not finite.
std::string json_float_text(float value);
std::string json_double_text(double value);

}  // namespace qb
