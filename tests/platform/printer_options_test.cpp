// The option text of stored printer settings: what we write is what the print server's
// parser reads back, whatever the values hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/printers.h"

namespace qb {
namespace {

TEST(PrinterOptions, FormattedTextParsesBackToTheSameOptions) {
    // Beside plain values, these hold the characters that could break the text apart: spaces, both
    // quotes, backslash, comma, braces and equals sign, then non-ASCII bytes and an empty value.
    const PrinterOptionList cases[] = {
        {},
        {{"media", "iso_a4_210x297mm"}, {"print-quality", "5"}},
        {{"media-type", "with space"}, {"output-bin", "quote'and\"double"}},
        {{"a", "back\\slash"}, {"b", "comma,list"}, {"c", "{brace}"}, {"d", "=equals"}},
        {{"e", "B\xC3\xBCro"}, {"f", ""}},
    };
    for (const PrinterOptionList& options : cases) {
        const std::string text = format_printer_options(options);
        // The expected list is put in name order, the order in which the parser must return it.
        PrinterOptionList sorted = options;
        std::ranges::sort(sorted);
        EXPECT_EQ(parse_printer_options(text), sorted) << text;
    }
    EXPECT_EQ(format_printer_options({{"media", "iso_a4_210x297mm"}, {"sides", "one-sided"}}),
              "media=iso_a4_210x297mm sides=one-sided");
}

TEST(PrinterOptions, ParsingIsBoundedAndTakesTheLastOfARepeatedName) {
    EXPECT_EQ(parse_printer_options("sides=one-sided sides=two-sided-long-edge"),
              (PrinterOptionList{{"sides", "two-sided-long-edge"}}));
    // Each name contains the length so far, as in "o0=1 o5=1 o10=1 ", so no name repeats and
    // merging cannot explain a small result.
    std::string huge;
    while (huge.size() < 4 * kMaxOptionTextBytes) huge += "o" + std::to_string(huge.size()) + "=1 ";
    // An entry takes at least 5 bytes with its space, so text within the bound yields about a
    // fifth as many options at most.
    EXPECT_LT(parse_printer_options(huge).size(), kMaxOptionTextBytes / 4);
}

}  // namespace
}  // namespace qb
