// Placeholder expansion with a fixed clock and a fixed environment.
#include "model/placeholders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace qb {
namespace {

// A tm counts years from 1900 and months from zero, so March 2025 is stored as 125 and 2. Fields
// not set here, such as the seconds and the weekday, stay zero.
std::tm local_time(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
}

using Env = std::map<std::string, std::string>;

// Builds sources that don't depend on the machine. The map and the host name are captured by
// value, so the returned object stays valid after the parameters are gone.
PlaceholderSources fixed(std::tm now, Env env = {}, std::string host = "workstation") {
    PlaceholderSources s;
    s.local_time = now;
    s.env = [env = std::move(env)](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        // An absent name gives nullopt, while a name set to an empty string gives that string. The
        // <User> rule depends on this difference.
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    s.host_name = [host] { return host; };
    return s;
}

// 7 March 2025, 14:05, with no environment variables. The single-digit month, day and minute show
// which parts are padded.
const PlaceholderSources kMarch7 = fixed(local_time(2025, 3, 7, 14, 5));

// By default the inside edge is the right one, and the job and printer names are empty.
PlaceholderContext context(std::uint32_t page, std::uint32_t total, std::string job = "",
                           std::string printer = "", bool inside_is_left = false) {
    PlaceholderContext ctx;
    ctx.job_name = std::move(job);
    ctx.printer = std::move(printer);
    ctx.page_number = page;
    ctx.total_pages = total;
    ctx.inside_is_left = inside_is_left;
    return ctx;
}

// The expected line for text without an alignment marker, since such text goes to the centre.
AlignedLine C(std::string center) { return {.left = "", .center = std::move(center), .right = ""}; }

struct Case {
    std::string tmpl;
    std::vector<AlignedLine> lines;
};

// Runs a table of templates against one context, one number width and one set of sources, and
// compares every output line with its three parts.
void expect_cases(const std::vector<Case>& cases, const PlaceholderContext& ctx,
                  std::uint32_t bates, const PlaceholderSources& src) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpl);
        EXPECT_EQ(expand_placeholders(c.tmpl, ctx, bates, src), c.lines);
    }
}

TEST(FirstPatternMatch, EarliestOccurrenceAndTies) {
    const std::string_view markers[] = {"<Left>", "<Center>", "<Right>", "<Le"};
    using M = PatternMatch;
    // The fields of a match are start, index in the marker list, and length. Here "<Right>" starts
    // at 2, is entry 2 and is 7 long; "<Left>" comes later in the text and loses.
    EXPECT_EQ(first_pattern_match("ab<Right>c<Left>", markers), (M{2, 2, 7}));
    // "<Left>" and "<Le" both start at 0: the earlier in the list wins.
    EXPECT_EQ(first_pattern_match("<Left>x", markers), (M{0, 0, 6}));
    EXPECT_EQ(first_pattern_match("plain", markers), std::nullopt);
    // The starting best stands unless a marker lies strictly before it.
    EXPECT_EQ(first_pattern_match("ab<Right>", markers, M{2, 9, 1}), (M{2, 9, 1}));
    // The starting best begins at 3 and "<Right>" at 2, so the marker replaces it. In the line
    // above both begin at 2, and the tie keeps the starting best.
    EXPECT_EQ(first_pattern_match("ab<Right>", markers, M{3, 9, 1}), (M{2, 2, 7}));
    EXPECT_EQ(first_pattern_match("plain", markers, M{1, 9, 1}), (M{1, 9, 1}));
    // An empty pattern would match at 0 and beat everything, so it is skipped and "b" at position
    // 1 wins.
    const std::string_view with_empty[] = {"", "b"};
    EXPECT_EQ(first_pattern_match("ab", with_empty), (M{1, 1, 1}));
}

// A marker selects the part that receives the text after it, and returning to a part appends:
// "<Left>a<Right>b<Left>c" gives "ac" on the left and "b" on the right. Each new line starts in
// the centre again. A trailing <NewLine> adds an empty line, and an empty template still gives one
// line. Spaces are kept.
TEST(ExpandPlaceholders, AlignmentAndLines) {
    const PlaceholderContext ctx = context(3, 12);
    expect_cases(
        {
            {"", {C("")}},
            {"plain text ", {C("plain text ")}},
            {"abc<Left>def", {{"def", "abc", ""}}},
            {"<Left>a<Right>b<Left>c", {{"ac", "", "b"}}},
            {"<Right> r <Center> c <Left> l ", {{" l ", " c ", " r "}}},
            {"one<NewLine>two<NewLine>", {C("one"), C("two"), C("")}},
            {"<NewLine>", {C(""), C("")}},
            {"<Left>a<NewLine>b", {{"a", "", ""}, C("b")}},
            // Not markers: left as they are.
            {"<left>x<Middle>", {C("<left>x<Middle>")}},
            {"<Left", {C("<Left")}},
        },
        ctx, 0, kMarch7);
}

TEST(ExpandPlaceholders, DateTimeAndPageFooter) {
    const PlaceholderContext ctx = context(3, 12);
    expect_cases({{"<Left><Date> <Time><Right>Page <Page> of <TotalPages>",
                   {{"3/7/2025 2:05 PM", "", "Page 3 of 12"}}}},
                 ctx, 0, kMarch7);
}

// Hours 0 and 12 both print as 12, with AM and PM telling them apart, and 13 prints as 1. Minutes
// have two digits; month, day and hour have no leading zero.
TEST(ExpandPlaceholders, ClockFormats) {
    struct ClockCase {
        std::tm now;
        std::string expected;
    };
    const ClockCase cases[] = {
        {local_time(2025, 3, 7, 0, 5), "3/7/2025 12:05 AM"},
        {local_time(2025, 3, 7, 12, 0), "3/7/2025 12:00 PM"},
        {local_time(2025, 3, 7, 11, 59), "3/7/2025 11:59 AM"},
        {local_time(2025, 3, 7, 23, 9), "3/7/2025 11:09 PM"},
        {local_time(2024, 12, 31, 9, 5), "12/31/2024 9:05 AM"},
        {local_time(2026, 1, 1, 13, 30), "1/1/2026 1:30 PM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(expand_placeholders("<Date> <Time>", {}, 0, fixed(c.now)),
                  std::vector{C(c.expected)});
    }
}

// Shape of a text against a pattern where '9' stands for one or two digits, '0' for exactly
// one digit and every other character for itself.
bool has_shape(std::string_view text, std::string_view shape) {
    // Checks the bounds before reading, so asking about the position after the last character is
    // fine. The cast is needed because isdigit is undefined for negative char values.
    const auto digit = [&](std::size_t i) {
        return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
    };
    std::size_t i = 0;
    for (char c : shape) {
        if (c == '9') {
            if (!digit(i)) return false;
            // Takes a second digit whenever there is one, so "12" uses up a single '9' of the
            // shape.
            i += digit(i + 1) ? 2 : 1;
        } else if (c == '0') {
            if (!digit(i++)) return false;
        } else if (i >= text.size() || text[i++] != c) {
            return false;
        }
    }
    // Text left over after the shape has ended is a mismatch.
    return i == text.size();
}

TEST(ExpandPlaceholders, SystemClockGivesADateAndTime) {
    // No sources are passed, so the real clock is read and only the form of the result can be
    // tested. AM and PM are literal characters in a shape, hence the two attempts below.
    const auto lines = expand_placeholders("<Date>|<Time>", {}, 0);
    ASSERT_EQ(lines.size(), 1u);
    const std::string& s = lines[0].center;
    EXPECT_TRUE(has_shape(s, "9/9/0000|9:00 AM") || has_shape(s, "9/9/0000|9:00 PM")) << s;
}

// The width is a minimum for <Page> alone: 42 with width 6 becomes "000042", while <TotalPages> is
// not padded. The largest 32-bit number has ten digits, so width 12 puts two zeros before it.
TEST(ExpandPlaceholders, PageNumbersAndBatesWidth) {
    struct PageCase {
        std::uint32_t page, total, bates;
        std::string tmpl, expected;
    };
    const PageCase cases[] = {
        {42, 100, 6, "<Page>", "000042"},
        {42, 100, 0, "<Page>", "42"},
        {7, 9, 4, "<Page>/<TotalPages>", "0007/9"},
        {123456, 7, 3, "<Page>/<TotalPages>", "123456/7"},  // never cut
        {0, 0, 2, "<Page> <TotalPages>", "00 0"},
        {4294967295u, 4294967295u, 12, "<Page> <TotalPages>", "004294967295 4294967295"},
        {5, 5, 3, "<Page><Page>", "005005"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpl + " " + c.expected);
        const PlaceholderContext ctx = context(c.page, c.total);
        EXPECT_EQ(expand_placeholders(c.tmpl, ctx, c.bates, kMarch7), std::vector{C(c.expected)});
    }
}

// The same template is run with both bindings, and the two texts change sides while the centre
// stays empty.
TEST(ExpandPlaceholders, InsideAndOutsideFollowTheBinding) {
    const std::string tmpl = "<Inside>x<Outside>y";
    EXPECT_EQ(expand_placeholders(tmpl, context(1, 1, "", "", true), 0, kMarch7),
              (std::vector<AlignedLine>{{"x", "", "y"}}));
    EXPECT_EQ(expand_placeholders(tmpl, context(1, 1, "", "", false), 0, kMarch7),
              (std::vector<AlignedLine>{{"y", "", "x"}}));
}

// A USERNAME that is set but empty still wins over USER; only an unset one moves on. With neither
// set the value is empty, and the brackets in that row show that the placeholder itself was
// removed. The computer name comes from COMPUTERNAME first, then from the host name source.
TEST(ExpandPlaceholders, UserComputerOsJobAndPrinter) {
    struct EnvCase {
        const char* what;
        Env env;
        std::string tmpl;
        std::string expected;
    };
    const EnvCase cases[] = {
        {"USERNAME wins", {{"USERNAME", "ana"}, {"USER", "kim"}}, "<User>", "ana"},
        {"USERNAME unset", {{"USER", "kim"}}, "<User>", "kim"},
        {"USERNAME empty", {{"USERNAME", ""}, {"USER", "kim"}}, "<User>", ""},
        {"neither set", {}, "[<User>]", "[]"},
        {"COMPUTERNAME set", {{"COMPUTERNAME", "DESK-7"}}, "<Computer>", "DESK-7"},
        {"COMPUTERNAME unset", {}, "<Computer>", "workstation"},
        {"OS", {}, "<OS>", "Linux"},
        {"job and printer", {}, "<JobName> on <Printer>", "Report.pdf on Office Laser"},
    };
    const PlaceholderContext ctx = context(1, 1, "Report.pdf", "Office Laser");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(expand_placeholders(c.tmpl, ctx, 0, fixed(local_time(2025, 3, 7, 14, 5), c.env)),
                  std::vector{C(c.expected)});
    }
}

// The real environment: a USERNAME that is not valid UTF-8 counts as unset.
TEST(ExpandPlaceholders, UserNameThatIsNotUtf8FallsBackToUser) {
    // The bytes 0xff and 0xfe never occur in valid UTF-8. The last argument of setenv overwrites a
    // value the machine may already have. Such changes last for the whole process, so a test that
    // reads the real environment must set or clear the variables it needs.
    ASSERT_EQ(::setenv("USERNAME", "bad\xff\xfe", 1), 0);
    ASSERT_EQ(::setenv("USER", "kim", 1), 0);
    EXPECT_EQ(expand_placeholders("<User>", {}, 0), std::vector{C("kim")});
    // 0xc3 opens a two-byte sequence, but 0x28 can't continue it. With both names invalid the
    // result is empty.
    ASSERT_EQ(::setenv("USER", "\xc3\x28", 1), 0);
    EXPECT_EQ(expand_placeholders("<User>", {}, 0), std::vector{C("")});
    // Now USERNAME is really unset, and the result is the same as for the invalid value above.
    ASSERT_EQ(::unsetenv("USERNAME"), 0);
    ASSERT_EQ(::setenv("USER", "kim", 1), 0);
    EXPECT_EQ(expand_placeholders("<User>", {}, 0), std::vector{C("kim")});
}

TEST(ExpandPlaceholders, ComputerFallsBackToTheHostName) {
    // Must be cleared first, or a value from the machine would be used and the host name never
    // reached.
    ASSERT_EQ(::unsetenv("COMPUTERNAME"), 0);
    char host[256] = {};
    // The buffer starts as zeros and its last byte is withheld from the call, so the name ends in
    // a zero even if it was cut short.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(expand_placeholders("<Computer>", {}, 0), std::vector{C(host)});
    ASSERT_EQ(::setenv("COMPUTERNAME", "DESK-7", 1), 0);
    EXPECT_EQ(expand_placeholders("<Computer>", {}, 0), std::vector{C("DESK-7")});
}

// Values go through the later steps, but a value that holds its own placeholder or an
// earlier one is inserted once and left as it is.
TEST(ExpandPlaceholders, InsertedValuesCascadeButNeverLoop) {
    // Each placeholder has one step in a fixed order, and a step does not scan its own output
    // again. Date, user and page number come before the job name or printer they appear in here,
    // so they stay as text. The operating system, alignment and new lines come later and still act
    // on inserted values. With an empty job name, "<<JobName>JobName>" loses its inner marker and
    // the "<JobName>" that forms is left alone.
    struct CascadeCase {
        std::string job, printer, tmpl;
        std::vector<AlignedLine> lines;
    };
    const CascadeCase cases[] = {
        {"<JobName>", "", "<JobName>", {C("<JobName>")}},
        {"<JobName><JobName>", "", "[<JobName>]", {C("[<JobName><JobName>]")}},
        {"", "<Page>", "<Printer>", {C("<Page>")}},
        {"", "<Printer> <Page>", "<Printer>|<Printer>", {C("<Printer> <Page>|<Printer> <Page>")}},
        {"<JobName>", "", "<<JobName>JobName>", {C("<<JobName>JobName>")}},
        {"", "", "<<JobName>JobName>", {C("<JobName>")}},
        // Later steps still act on inserted values.
        {"Run on <OS>", "", "<JobName>", {C("Run on Linux")}},
        {"a<Right>b", "", "<JobName>", {{"", "a", "b"}}},
        {"", "P<NewLine>Q", "<Printer>", {C("P"), C("Q")}},
        {"", "<Inside>p", "<Printer>", {{"", "", "p"}}},
        {"<Printer>", "Laser", "<JobName>", {C("Laser")}},
        // Earlier steps do not.
        {"<Date> <User>", "", "<JobName>", {C("<Date> <User>")}},
    };
    for (const auto& c : cases) {
        // Several rows share the template "<JobName>", so the trace adds the job and printer
        // values to identify the failing row.
        SCOPED_TRACE(c.tmpl + " job=" + c.job + " printer=" + c.printer);
        const PlaceholderContext ctx = context(4, 9, c.job, c.printer);
        EXPECT_EQ(expand_placeholders(c.tmpl, ctx, 0, kMarch7), c.lines);
    }
}

TEST(ExpandPlaceholders, UserValueGoesThroughLaterSteps) {
    // The user step runs before the job name and operating system steps, so both markers inside
    // the user's value are replaced: first "J@<OS>" or "<JobName>@Linux", in the end "J@Linux".
    const auto src = fixed(local_time(2025, 3, 7, 14, 5), {{"USERNAME", "<JobName>@<OS>"}});
    EXPECT_EQ(expand_placeholders("<User>", context(1, 1, "J"), 0, src), std::vector{C("J@Linux")});
}

}  // namespace
}  // namespace qb
