// The command line, argument by argument.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qb {
namespace {

using Args = std::vector<std::string>;
using Words = std::vector<std::string>;

// Feeds argument lists to parse_command_line and compares the result, field by field, with a table
// row; a second group checks what window_options derives from a StartOptions. Default member
// values stand for "nothing happened", so a row names just the fields it expects to differ. One
// parameterised body serves the whole table. The look into the inbox is replaced by a callback
// that returns the row's flag and counts its calls, so the tests need no real inbox.
struct Case {
    const char* name;
    Args args;
    bool inbox_has_pdf = false;
    // Expected outcome.
    Words presets = {};
    std::optional<std::string> screenshot = {};
    bool print_job = false;
    std::vector<std::string> files = {};
    std::optional<OneShotAction> one_shot = {};
    bool end_now = false;
};

// The folder is the exact text the parser has to hand over: its default, or whatever argument
// followed the option.
OneShotAction icons(const char* folder) { return {OneShotAction::Kind::WriteIcon, folder}; }
OneShotAction iconset(const char* folder) { return {OneShotAction::Kind::WriteIconset, folder}; }
OneShotAction printer() { return {OneShotAction::Kind::InstallPrinter, {}}; }

// Row names become gtest test names, so they must be unique and use just letters, digits and
// underscores. The preset rows fix the splitting rule: " 1up ,   ,dark" is cut at the commas into
// three parts, each is trimmed, and the middle one stays as an empty string.
const Case kCases[] = {
    {.name = "nothing", .args = {}},
    {.name = "later_preset_replaces_earlier",
     .args = {"--preset", "a,b", "--preset", "c"},
     .presets = {"c"}},
    {.name = "preset_parts_trimmed_empty_kept",
     .args = {"--preset", " 1up ,   ,dark"},
     .presets = {"1up", "", "dark"}},
    {.name = "preset_trailing_comma", .args = {"--preset", "2up,"}, .presets = {"2up", ""}},
    {.name = "preset_without_value_changes_nothing",
     .args = {"--preset", "thumbs", "--preset"},
     .presets = {"thumbs"}},
    {.name = "preset_value_taken_whatever_it_looks_like",
     .args = {"--preset", "--print-job"},
     .presets = {"--print-job"}},
    {.name = "screenshot_path", .args = {"--screenshot", "out.png"}, .screenshot = "out.png"},
    {.name = "screenshot_replaced",
     .args = {"--screenshot", "a.png", "--screenshot", "b.png"},
     .screenshot = "b.png"},
    {.name = "screenshot_cleared_by_last_bare_option",
     .args = {"--screenshot", "a.png", "--screenshot"}},
    {.name = "print_job", .args = {"--print-job"}, .print_job = true},
    {.name = "background_with_pdf_goes_on",
     .args = {"--background", "--preset", "dark", "x.pdf"},
     .inbox_has_pdf = true,
     .presets = {"dark"},
     .print_job = true,
     .files = {"x.pdf"}},
    {.name = "background_without_pdf_ends",
     .args = {"--print-job", "--background", "x.pdf"},
     .print_job = true,
     .end_now = true},
    {.name = "write_icon_default_folder", .args = {"--write-icon"}, .one_shot = icons("assets")},
    {.name = "write_icon_takes_next_argument_as_folder",
     .args = {"--write-icon", "--print-job"},
     .one_shot = icons("--print-job")},
    {.name = "file_then_iconset_never_opens_the_file",
     .args = {"report.txt", "--write-iconset"},
     .files = {"report.txt"},
     .one_shot = iconset("Quirebind.iconset")},
    {.name = "one_shot_stops_the_scan",
     .args = {"--install-printer", "--print-job", "--write-icon"},
     .one_shot = printer()},
    {.name = "pdf_service_is_the_printer",
     .args = {"--install-pdf-service"},
     .one_shot = printer()},
    {.name = "psn_arguments_ignored",
     .args = {"-psn_0_12345", "-psn_", "-psn", "a.png"},
     .files = {"-psn", "a.png"}},
    {.name = "unknown_options_are_files",
     .args = {"--help", "--PRESET", "-", "week.qbs"},
     .files = {"--help", "--PRESET", "-", "week.qbs"}},
};

// gtest finds this by argument-dependent lookup and so prints the row's name on failure instead of
// the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CommandLineCase : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineCase, GivesTheStartOptions) {
    const Case& c = GetParam();
    int asked = 0;
    // The callback counts its calls by reference, so the last check can tell how often the parser
    // asked, not just what it did with the answer.
    const CommandLine cl = parse_command_line(c.args, [&] {
        ++asked;
        return c.inbox_has_pdf;
    });
    EXPECT_EQ(cl.options.presets, c.presets);
    if (c.screenshot) {
        // ASSERT ends the test here, since the next line would dereference an empty optional.
        ASSERT_TRUE(cl.options.screenshot_path.has_value());
        EXPECT_EQ(cl.options.screenshot_path->string(), *c.screenshot);
    } else {
        EXPECT_FALSE(cl.options.screenshot_path.has_value());
    }
    EXPECT_EQ(cl.options.print_job_mode, c.print_job);
    std::vector<std::string> files;
    for (const auto& f : cl.options.files) files.push_back(f.string());
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(cl.one_shot, c.one_shot);
    EXPECT_EQ(cl.end_now, c.end_now);
    // The inbox is looked at only for --background.
    bool background = false;
    // This finds the word anywhere in the list. A new row that passes --background as another
    // option's value, or after a one-shot option, would need its own expected count.
    for (const auto& a : c.args) background |= a == "--background";
    EXPECT_EQ(asked, background ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineCase, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(WindowOptions, DescribeTheMainWindow) {
    const HostOptions plain = window_options(StartOptions{});
    EXPECT_EQ(plain.title, "Quirebind");
    EXPECT_EQ(plain.class_name, "Window Class");
    EXPECT_EQ(plain.app_name, "Quirebind");
    EXPECT_EQ(plain.width, 1280);
    EXPECT_EQ(plain.height, 820);
    EXPECT_EQ(plain.min_width, 820);
    EXPECT_EQ(plain.min_height, 520);
    EXPECT_TRUE(plain.file_drops);
    EXPECT_FALSE(plain.unobtrusive);
    EXPECT_EQ(plain.icon_width, 64);
    EXPECT_EQ(plain.icon_height, 64);
    // Four bytes for each pixel: 64 * 64 * 4 = 16384.
    EXPECT_EQ(plain.icon_rgba.size(), 16384u);
}

TEST(WindowOptions, UnobtrusiveOnlyForScreenshotsAndTheExactIdleWord) {
    StartOptions o;
    // Near misses: a capital letter and a leading space must not match. The exact word is then
    // added last, behind the others, so its position does not matter.
    o.presets = {"Idletest", " idletest", "dark"};
    EXPECT_FALSE(window_options(o).unobtrusive);
    o.presets.push_back("idletest");
    EXPECT_TRUE(window_options(o).unobtrusive);
    // A fresh value without presets, so that the screenshot path alone accounts for the result.
    StartOptions shot;
    shot.screenshot_path = "out.png";
    EXPECT_TRUE(window_options(shot).unobtrusive);
}

}  // namespace
}  // namespace qb
