/*
 * Checks the single decoding step beneath the UTF-8 helpers, then validation and encoding.
 * utf8_step reports the length of a well-formed sequence or, with length 0, the position of the
 * byte that broke it. The last test goes the other way and reads back what append_utf8 wrote.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace qb {
namespace {

TEST(Utf8, StepSaysWhereASequenceGoesWrong) {
    struct Case {
        std::string text;
        std::size_t len;
        // Position of the first byte that cannot belong to the sequence. For ED A0 80 it is 1,
        // since ED allows only 80 to 9F next; for a text that ends too early it is the text's
        // length.
        std::size_t bad;
    };
    const Case cases[] = {
        {"a", 1, 0},
        {"\xC3\xA9", 2, 0},
        {"\xE2\x82\xAC", 3, 0},
        {"\xF4\x8F\xBF\xBF", 4, 0},  // U+10FFFF
        {"\x80", 0, 0},              // a continuation byte cannot start
        {"\xC1\xBF", 0, 0},          // overlong two-byte lead
        {"\xF5\x80\x80\x80", 0, 0},  // lead beyond U+10FFFF
        {"\xE0\x9F\x80", 0, 1},      // overlong three-byte form
        {"\xED\xA0\x80", 0, 1},      // surrogate
        {"\xF0\x8F\x80\x80", 0, 1},  // overlong four-byte form
        {"\xF4\x90\x80\x80", 0, 1},  // beyond U+10FFFF
        {"\xE2\x82x", 0, 2},
        {"\xE2\x82", 0, 2},  // ends inside: the text's end
        {"\xF0\x9F\x98", 0, 3},
    };
    for (const Case& c : cases) {
        const Utf8Step st = utf8_step(c.text, 0);
        EXPECT_EQ(st.len, c.len) << testing::PrintToString(c.text);
        // The bad position has a meaning only when no sequence was found.
        if (c.len == 0) {
            EXPECT_EQ(st.bad, c.bad) << testing::PrintToString(c.text);
        }
    }
    // Positions are those of the whole text.
    EXPECT_EQ(utf8_step("ab\xE2\x82", 2).bad, 4u);
    // E2 is at 2 and 82 at 3, so the x that breaks the sequence is at 4, counted from the start of
    // the text and not from the step.
    EXPECT_EQ(utf8_step("ab\xE2\x82x", 2).bad, 4u);
}

TEST(Utf8, ValidityOfWholeTexts) {
    EXPECT_TRUE(valid_utf8(""));
    EXPECT_TRUE(valid_utf8("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"));
    // The explicit length keeps the NUL and the b; a plain literal would end at the NUL.
    EXPECT_TRUE(valid_utf8(std::string("a\0b", 3)));
    for (const char* bad : {"a\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "x\x80y"}) {
        EXPECT_FALSE(valid_utf8(bad)) << testing::PrintToString(std::string(bad));
    }
}

TEST(Utf8, AppendedCodePointsDecodeBack) {
    // These values sit on both sides of each change in encoded length: 7F and 80, 7FF and 800,
    // FFFF and 10000.
    for (char32_t cp : {U'\0', U'A', char32_t(0x7F), char32_t(0x80), char32_t(0x7FF),
                        char32_t(0x800), char32_t(0xFFFD), char32_t(0xFFFF), char32_t(0x10000),
                        char32_t(0x1F600), char32_t(0x10FFFF)}) {
        std::string s = "x";
        append_utf8(s, cp);
        EXPECT_TRUE(valid_utf8(s)) << std::uint32_t(cp);
        // Decoding starts behind the x, and next_char must move i exactly to the end of the
        // appended bytes.
        std::size_t i = 1;
        EXPECT_EQ(next_char(s, i), cp);
        EXPECT_EQ(i, s.size());
    }
    std::string euro;
    append_utf8(euro, 0x20AC);
    EXPECT_EQ(euro, "\xE2\x82\xAC");
}

}  // namespace
}  // namespace qb
