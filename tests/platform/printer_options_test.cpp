// The option text of stored printer settings: what we write is what the print server's
// parser reads back, whatever the values hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/printers.h"

namespace qb {
namespace {

// Spaces, quotes, backslashes, braces, equals signs, control characters and empty values must
// survive formatting and parsing, in names as well as in values.
TEST(PrinterOptions, FormattedTextParsesBackToTheSameOptions) {
    const PrinterOptionList cases[] = {
        {},
        {{"media", "iso_a4_210x297mm"}, {"print-quality", "5"}},
        {{"media-type", "with space"}, {"output-bin", "quote'and\"double"}},
        {{"a", "back\\slash"}, {"b", "comma,list"}, {"c", "{brace}"}, {"d", "=equals"}},
        {{"e", "B\xC3\xBCro"}, {"f", ""}},
        {{"{", "x"}},
        {{"{", "}"}, {"two words", "a=b"}, {"x=y", "1"}, {"back\\slash", "'"}},
        {{"\"quoted\"", "v"}, {"no-colour", "{"}, {"tab\there", "\n"}},
    };
    for (const PrinterOptionList& options : cases) {
        const std::string text = format_printer_options(options);
        // The parser returns options in sorted order, whatever their order in the text, so the
        // expected list is sorted as well.
        PrinterOptionList sorted = options;
        std::ranges::sort(sorted);
        EXPECT_EQ(parse_printer_options(text), sorted) << text;
    }
    // Plain values are written without quoting, one space between options.
    EXPECT_EQ(format_printer_options({{"media", "iso_a4_210x297mm"}, {"sides", "one-sided"}}),
              "media=iso_a4_210x297mm sides=one-sided");
}

// Texts that earlier versions stored, and the print server's own forms written by hand.
TEST(PrinterOptions, StoredAndHandWrittenTextsReadAsTheyDid) {
    // A bare name reads as true and a leading "no" as false. Names match without regard to case:
    // "media=a4 Media=letter" keeps the first spelling with the last value. A value without a name
    // is dropped.
    const struct {
        std::string text;
        PrinterOptionList options;
    } cases[] = {
        {"media=iso_a4_210x297mm sides=two-sided-long-edge",
         {{"media", "iso_a4_210x297mm"}, {"sides", "two-sided-long-edge"}}},
        {"media-type=with\\ space output-bin=quote\\'and\\\"double",
         {{"media-type", "with space"}, {"output-bin", "quote'and\"double"}}},
        {"a=back\\\\slash c=\\{brace\\} d=\\=equals",
         {{"a", "back\\slash"}, {"c", "{brace}"}, {"d", "=equals"}}},
        {"  media-type=\"with space\"\tfinishings={3 4}  ",
         {{"finishings", "{3 4}"}, {"media-type", "with space"}}},
        {"Collate nofit-to-page", {{"Collate", "true"}, {"fit-to-page", "false"}}},
        {"media=a4 Media=letter", {{"media", "letter"}}},
        {"=x", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_printer_options(c.text), c.options) << c.text;
}

TEST(PrinterOptions, ParsingIsBoundedAndTakesTheLastOfARepeatedName) {
    EXPECT_EQ(parse_printer_options("sides=one-sided sides=two-sided-long-edge"),
              (PrinterOptionList{{"sides", "two-sided-long-edge"}}));
    // Each name carries the length of the text so far, so no name repeats and none are merged.
    std::string huge;
    while (huge.size() < 4 * kMaxOptionTextBytes) huge += "o" + std::to_string(huge.size()) + "=1 ";
    // An option takes at least five bytes, as in "o0=1 ", so reading no more than the limit yields
    // fewer than a quarter as many options.
    EXPECT_LT(parse_printer_options(huge).size(), kMaxOptionTextBytes / 4);
}

}  // namespace
}  // namespace qb
