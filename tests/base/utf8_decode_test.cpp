/*
 * Checks that for_each_char yields one scalar value per well-formed sequence and one U+FFFD per
 * malformed byte.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb {
namespace {

std::vector<char32_t> decode(std::string_view s) {
    std::vector<char32_t> out;
    for_each_char(s, [&](char32_t c) { out.push_back(c); });
    return out;
}

TEST(Utf8, DecodesScalarValuesAndReplacesEachMalformedByte) {
    struct Case {
        std::string text;
        std::vector<char32_t> chars;
    };
    // The replacement goes byte by byte: the cut-off pair E2 82 gives two U+FFFD here, while
    // decode_utf8_lossy gives one for the same bytes. Decoding resumes right after a bad byte, so
    // the z following FF survives.
    const std::vector<Case> cases = {
        {"", {}},
        {"A b", {U'A', U' ', U'b'}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\x80", {0xFFFD}},
        {"\xE2\x82", {0xFFFD, 0xFFFD}},                          // cut short
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},                          // overlong
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},              // surrogate
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // beyond U+10FFFF
        {"a\xFFz", {U'a', 0xFFFD, U'z'}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.text), c.chars) << c.text;
}

}  // namespace
}  // namespace qb
