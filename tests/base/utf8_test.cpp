/*
 * Checks the helpers that turn arbitrary bytes and paths into displayable text and cut text by
 * characters. Ill-formed input is never rejected here: it becomes U+FFFD, in file names as well.
 * Counts and limits are in scalar values, while cut positions are in bytes.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

// U+FFFD, the replacement character, in UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8, LossyDecodingReplacesEachIllFormedPart) {
    struct Case {
        std::string in;
        std::string out;
    };
    // A sequence that starts well but is cut short gives one replacement for all its bytes,
    // whereas bytes that cannot form a start give one each. Some literals are split because a hex
    // escape would swallow a following b.
    const Case cases[] = {
        {"plain", "plain"},
        {"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80",
         "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" + kFffd + "b"},
        {"\xC0\xAF", kFffd + kFffd},                          // overlong
        {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // surrogate
        {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // beyond U+10FFFF
        {"\xE2\x82", kFffd},                                  // cut short at the end
        {"\xE2\x82"
         "x",
         kFffd + "x"},
        {"\xF0\x9F\x98", kFffd},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_utf8_lossy(std::string_view(c.in)), c.out) << c.in;
    }
}

TEST(Utf8, CountsAndCutsByScalarValues) {
    const std::string text =
        "\xC3\xA4\xE2\x82\xAC"
        "a\xF0\x9F\x98\x80";  // ä € a 😀
    EXPECT_EQ(utf8_count(text), 4u);
    // Two characters take 2 + 3 bytes. A limit beyond the four characters gives the whole length
    // instead of failing.
    EXPECT_EQ(utf8_prefix_bytes(text, 2), 5u);
    EXPECT_EQ(utf8_prefix_bytes(text, 10), text.size());
    const auto pieces = utf8_chunks(text, 3);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0],
              "\xC3\xA4\xE2\x82\xAC"
              "a");
    EXPECT_EQ(pieces[1], "\xF0\x9F\x98\x80");
    // Empty text gives one empty piece, not an empty list.
    EXPECT_EQ(utf8_chunks("", 90), std::vector<std::string>{""});
    EXPECT_EQ(utf8_chunks("abcdef", 3), (std::vector<std::string>{"abc", "def"}));
}

TEST(Utf8, FileNameOfAPath) {
    struct Case {
        const char* path;
        std::string name;
    };
    // A trailing slash or "/." is skipped to reach the last real name; "..", "." and the root have
    // none and give empty text.
    const Case cases[] = {
        {"/home/kim/Report 2024.pdf", "Report 2024.pdf"},
        {"notes.txt", "notes.txt"},
        {"/home/kim/folder/", "folder"},
        {"/home/kim/folder/.", "folder"},
        {"/home/kim/..", ""},
        {"/", ""},
        {"", ""},
        {".", ""},
        {"/tmp/bad\xFFname.png", "bad" + kFffd + "name.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(file_name_text(c.path), c.name) << c.path;
    EXPECT_EQ(path_to_text("/tmp/\xE9t\xE9.pdf"), "/tmp/" + kFffd + "t" + kFffd + ".pdf");
}

}  // namespace
}  // namespace qb
