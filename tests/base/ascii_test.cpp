/*
 * Checks case changes, comparison and trimming that act on ASCII alone, so that UTF-8 text passes
 * through with its other bytes unchanged.
 */
#include "base/ascii.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(Ascii, CaseChangesOnlyAsciiLetters) {
    EXPECT_EQ(ascii_lowercase("Report.PDF"), "report.pdf");
    EXPECT_EQ(ascii_lowercase("@[`{09_"), "@[`{09_");      // the neighbours of both alphabets
    EXPECT_EQ(ascii_lowercase("\xC3\x84Z"), "\xC3\x84z");  // UTF-8 bytes stay as they are
    EXPECT_EQ(ascii_upper('q'), 'Q');
    // A byte above 0x7F has no case here, though E4 is a letter in Latin-1.
    EXPECT_EQ(ascii_upper('\xE4'), '\xE4');
    EXPECT_TRUE(ascii_letter('a') && ascii_letter('Z'));
    EXPECT_FALSE(ascii_letter('1') || ascii_letter('_') || ascii_letter('\xC3'));
}

TEST(Ascii, ComparesIgnoringCase) {
    EXPECT_TRUE(ascii_iequals("PdF", "pdf"));
    EXPECT_FALSE(ascii_iequals("pdf", "pd"));
    EXPECT_FALSE(ascii_iequals("\xC3\x84", "\xC3\xA4"));  // Ä and ä are not ASCII
    EXPECT_TRUE(ascii_iends_with("scheme 'prefer-DARK'", "dark'"));
    // A suffix longer than the text is no match, even though the text's own characters agree with
    // its end.
    EXPECT_FALSE(ascii_iends_with("k'", "dark'"));
    EXPECT_TRUE(ascii_iends_with("anything", ""));
}

TEST(Ascii, TrimsWhiteSpace) {
    EXPECT_EQ(trim_space(" \t dark \r\n"), "dark");
    EXPECT_EQ(trim_space("a b"), "a b");
    // Form feed and vertical tab count as white space too, and a text of nothing else trims to
    // empty.
    EXPECT_EQ(trim_space(" \f\v "), "");
    EXPECT_EQ(trim_space(""), "");
}

}  // namespace
}  // namespace qb
