/*
 * Pins down the saved session's text form from both sides: the exact bytes the writer produces,
 * the forms the reader accepts, and the wording and position of the reader's errors. Round trips
 * send a session through write_session_text and read_session_text and compare the whole value. The
 * refusal tests instead build one-line inputs with small wrappers, so that only the faulty
 * fragment varies and its column can be worked out by hand. The expected strings are exact, so a
 * change of indentation, member order, number style or error wording shows up here even when the
 * data still reads back.
 */
#include "session/session_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "base/float_bits.h"

namespace qb {
namespace {

// The whole file as the writer must lay it out: two spaces per level, members in a fixed order,
// and no line end after the last brace. Floats keep a decimal part (306.0) while integers such as
// copies do not. A content kind without data is a bare string (Blank), and one with data is an
// object with a single member (Sample).
const char* const kExample = R"({
  "format": "quirebind-session-1",
  "jobs": [
    {
      "name": "Meeting Notes",
      "pages": [
        {
          "w": 595.2756,
          "h": 841.88983,
          "content": {
            "Sample": {
              "title": "Meeting Notes",
              "page": 1,
              "seed": 29
            }
          },
          "rotation": 0,
          "notes": [
            {
              "kind": "Stamp",
              "text": "<Date>",
              "x": 306.0,
              "y": 396.0,
              "w": 170.0,
              "h": 44.0,
              "angle": 0.0,
              "color": [
                30,
                60,
                170
              ]
            }
          ]
        },
        {
          "w": 595.2756,
          "h": 841.88983,
          "content": "Blank",
          "rotation": 1,
          "notes": []
        }
      ]
    }
  ],
  "settings": {
    "bypass": false,
    "printer": "",
    "paper": "A4",
    "double_sided": false,
    "binding": "LongSide",
    "copies": 1,
    "collate": true,
    "layout": "OneUp",
    "across": false,
    "repeat_pages": false,
    "right_to_left": false,
    "remove_graphics": false,
    "grayscale": false,
    "lighten": false,
    "lightness": 30,
    "use_letterhead": false,
    "letterhead": 0,
    "use_page_tag": false,
    "page_tag": 0,
    "use_borders": false,
    "border_style": "Medium",
    "use_margins": false,
    "smart_margins": false,
    "enlarge": 1,
    "use_separate_jobs": false,
    "separate_jobs": "NewSheet",
    "use_gutter": false,
    "gutter_in": 0.394,
    "metric": true,
    "sub_booklet_sheets": 5,
    "use_sub_booklets": false
  }
})";

// Builds in memory the session that kExample spells out, so the two must be changed together. The
// first page has sample content and one stamp, the second is blank with rotation 1 and no notes,
// which puts both content forms and both an empty and a filled notes list into the text.
SavedSession example_session() {
    SizePt a4 = paper_size(PaperSize::A4);
    Note stamp;
    stamp.kind = NoteKind::Stamp;
    stamp.text = "<Date>";
    stamp.x = 306;
    stamp.y = 396;
    stamp.w = 170;
    stamp.h = 44;
    stamp.angle = 0;
    stamp.color = {30, 60, 170};
    SavedPage sample{a4.w, a4.h, {SavedContent::Sample{"Meeting Notes", 1, 29}}, 0, {stamp}};
    SavedPage blank{a4.w, a4.h, {SavedContent::Blank{}}, 1, {}};
    SavedSession s;
    s.jobs.push_back({"Meeting Notes", {sample, blank}});
    s.settings = LayoutSettings::with_printer("");
    return s;
}

// A file holding one page, written on one line.
std::string page_file(const std::string& page) {
    // The text before the page is 43 bytes long, so a page's first byte stands at column 44. In
    // {"w": null the null ends at byte 10 of the page, and the error is expected at column 53.
    // Changing this prefix shifts the expected columns of the page cases.
    return R"({"format":"f","jobs":[{"name":"j","pages":[)" + page + R"(]}],"settings":{}})";
}

// Here 35 bytes come before the settings value. In {"copies": 01} the second digit is byte 13 of
// the value, hence the expected column 48. Spaces added to this literal would move the settings
// columns in the error table.
std::string settings_file(const std::string& settings) {
    return R"({"format":"f","jobs":[],"settings":)" + settings + "}";
}

// Gives a fixed marker when the text is accepted, so that inputs which must read and inputs which
// must fail can share one table. The marker has no " column " in it, which the caret code in
// ReaderErrorTexts relies on.
std::string error_of(const std::string& text) {
    auto r = read_session_text(text);
    return r ? std::string("(read fine)") : r.error();
}

TEST(SessionFile, WritesTheExampleByteForByteAndReadsItBack) {
    auto text = write_session_text(example_session());
    // An ASSERT, since the next line dereferences the result; with an EXPECT the test would go on
    // and use a value that is not there.
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, kExample);

    // Reads the fixed text and not the one just written, so the reader is checked against the
    // stored layout even if the writer has drifted.
    auto back = read_session_text(kExample);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, example_session());
}

TEST(SessionFile, FloatTexts) {
    struct Case {
        float value;
        const char* text;
    };
    // The pairs around 1e12 and 1e-6 mark where plain notation ends: 1e12 is still written out in
    // full but 1e13 becomes 1e+13, and 0.000001 stays plain but 1e-7 does not. A positive exponent
    // carries a plus sign. The smallest and largest floats cover the ends of the range, and
    // infinity and NaN give null at this level, although write_session_text refuses a session that
    // holds them.
    const Case cases[] = {
        {612.0f, "612.0"},
        {0.394f, "0.394"},
        {1e13f, "1e+13"},
        {1e-7f, "1e-7"},
        {0.0000015f, "0.0000015"},
        {0.000001f, "0.000001"},
        {1e12f, "1000000000000.0"},
        {2.5e20f, "2.5e+20"},
        {-45.0f, "-45.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {1.5f, "1.5"},
        {-0.125f, "-0.125"},
        {123456.79f, "123456.79"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {-std::numeric_limits<float>::denorm_min(), "-1e-45"},
        {FLT_MIN, "1.1754944e-38"},
        {FLT_MAX, "3.4028235e+38"},
        {-FLT_MAX, "-3.4028235e+38"},
        {595.2755737f, "595.2756"},
        {841.8898315f, "841.88983"},
        {1190.5511475f, "1190.5511"},
        {419.5275574f, "419.52756"},
        {792.0f, "792.0"},
        {1008.0f, "1008.0"},
        {1224.0f, "1224.0"},
        {522.0f, "522.0"},
        {756.0f, "756.0"},
        {std::numeric_limits<float>::infinity(), "null"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(session_float_text(c.value), c.text) << c.text;
}

TEST(SessionFile, RandomFloatBitPatternsReadBackToTheSameBits) {
    // The fixed seed makes each run draw the same values, so a failure can be repeated.
    std::mt19937 rng(12345);
    SavedSession s;
    s.jobs.push_back({"floats", {}});
    std::size_t count = 0;
    // A page carries seven floats, two for its size and five in its note, so the loop stops after
    // 8572 pages with 60004 values. Putting them into real pages tests the float text and the
    // parser together through the public functions.
    while (count < 60000) {
        SavedPage page;
        float v[7];
        for (float& f : v) {
            do {
                // The cast to 32 bits matters because the generator's result type may be wider
                // than a float, and bit_cast needs equal sizes. Random bits also reach denormals
                // and extreme exponents, which a uniform range of values would hardly ever hit.
                // Infinities and NaNs are drawn again, as a single one would make the writer
                // refuse the whole session.
                f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
            } while (!std::isfinite(f));
        }
        page.w = v[0];
        page.h = v[1];
        Note n;
        n.x = v[2], n.y = v[3], n.w = v[4], n.h = v[5], n.angle = v[6];
        page.notes.push_back(n);
        s.jobs[0].pages.push_back(page);
        count += 7;
    }
    auto text = write_session_text(s);
    ASSERT_TRUE(text.has_value()) << text.error();
    auto back = read_session_text(*text);
    ASSERT_TRUE(back.has_value()) << back.error();
    // Checked before the loop, which indexes both page lists by the same k.
    ASSERT_EQ(back->jobs[0].pages.size(), s.jobs[0].pages.size());
    for (std::size_t k = 0; k < s.jobs[0].pages.size(); ++k) {
        // Stops at the first page that differs and prints its width, which can be searched for in
        // the written text.
        ASSERT_EQ(back->jobs[0].pages[k], s.jobs[0].pages[k])
            << session_float_text(s.jobs[0].pages[k].w);
    }
}

// Compares complete messages, position included. Lines count from 1 and columns count bytes from
// 1, with column 0 for an empty line; a character of several bytes therefore advances the column
// by more than one.
TEST(SessionFile, ReaderErrorTexts) {
    struct Case {
        std::string input;
        std::string error;
    };
    // The column of the refusal follows from the nesting: {"x": takes 6 bytes and the 127th
    // bracket is the one that goes too deep, so the error stands at 6 + 127 = 133. The arrays
    // belong to an unknown member, so the limit holds for skipped values too.
    const std::string deep126 = std::string(126, '[') + std::string(126, ']');
    const std::string deep127 = std::string(127, '[') + std::string(127, ']');
    // A value of the wrong type or range is reported at its last byte: in {"copies": 4294967296}
    // the number covers bytes 12 to 21 of the settings, so with the 35 bytes before them the
    // column is 56. For a string that last byte is the closing quote. A missing member is reported
    // at the brace that closes its object. Too few array elements give "invalid length", too many
    // give "trailing characters". 1e999 does not fit a double and is out of range as a number,
    // while 1e39 does fit one and is refused only as an f32.
    const Case cases[] = {
        // Not JSON.
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   \n  ", "EOF while parsing a value at line 2 column 2"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{\"format\": \"f\",", "EOF while parsing an object at line 1 column 15"},
        {"{\"format\": \"f", "EOF while parsing a string at line 1 column 13"},
        {"{\"format\" \"f\"}", "expected `:` at line 1 column 11"},
        {"{\"format\": \"f\" \"jobs\"}", "expected `,` or `}` at line 1 column 16"},
        {"{\"format\": \"f\",}", "trailing comma at line 1 column 16"},
        {"{\"format\": \"f\", 5: 1}", "key must be a string at line 1 column 17"},
        {"{\"format\": \"f\", \"jobs\": [,]}", "expected value at line 1 column 26"},
        {"{\"x\": [1, ]}", "trailing comma at line 1 column 11"},
        {"{\"x\": [{} {}]}", "expected `,` or `]` at line 1 column 11"},
        {"{\"format\": \"f\", \"jobs\": [", "EOF while parsing a list at line 1 column 25"},
        {"{\"format\": \"f\", \"jobs\": [], \"settings\": {}} x",
         "trailing characters at line 1 column 45"},
        {"{\"format\": \"f\", \"jobs\": [], \"settings\": {}}\r\n \t\n", "(read fine)"},
        {"{\"format\": \"f\", \"jobs\": [], \"settings\": {\"bypass\": tru}}",
         "expected ident at line 1 column 55"},
        {"{\"format\": \"f\", \"jobs\": [], \"settings\": {\"bypass\": nul",
         "EOF while parsing a value at line 1 column 54"},
        {"{\"format\": \"a\\qb\"}", "invalid escape at line 1 column 15"},
        {"{\"format\": \"\\u12g4\"}", "unexpected end of hex escape at line 1 column 17"},
        {"{\"format\": \"\\ud800x\"}", "lone leading surrogate in hex escape at line 1 column 19"},
        {"{\"format\": \"\\ud800\\u0041\"}",
         "lone leading surrogate in hex escape at line 1 column 24"},
        {"{\"format\": \"\\udc00\"}", "invalid unicode code point at line 1 column 18"},
        {"{\"format\": \"\xC3\x28\"}", "invalid unicode code point at line 1 column 14"},
        {"{\"format\": \"\xED\xA0\x80\"}", "invalid unicode code point at line 1 column 14"},
        {"{\"format\": \"a\tb\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 14"},
        {"{\"format\": \"a\nb\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 14"},
        {settings_file("{\"copies\": 01}"), "invalid number at line 1 column 48"},
        {settings_file("{\"copies\": -x}"), "invalid number at line 1 column 48"},
        {settings_file("{\"copies\": 1.}"), "invalid number at line 1 column 49"},
        {settings_file("{\"gutter_in\": 1e}"), "invalid number at line 1 column 52"},
        {settings_file("{\"gutter_in\": 1e999}"), "number out of range at line 1 column 54"},
        {settings_file("{\"gutter_in\": 1e39}"),
         "invalid value: floating point `1e+39`, expected f32 at line 1 column 53"},
        {settings_file("{\"gutter_in\": -4e38}"),
         "invalid value: floating point `-4e+38`, expected f32 at line 1 column 54"},
        {settings_file("{\"gutter_in\": null}"),
         "invalid type: null, expected f32 at line 1 column 53"},

        // JSON that does not fit the records.
        {"{\"jobs\": [], \"settings\": {}}", "missing field `format` at line 1 column 28"},
        {"{\"format\": \"f\", \"format\": \"g\"}", "duplicate field `format` at line 1 column 24"},
        {settings_file("{\"copies\": 1, \"copies\": 2}"),
         "duplicate field `copies` at line 1 column 57"},
        {"[\"f\", []]",
         "invalid length 2, expected struct SavedSession with 3 elements at line 1 "
         "column 9"},
        {"[\"f\", [], {}, 4]", "trailing characters at line 1 column 15"},
        {"5", "invalid type: integer `5`, expected struct SavedSession at line 1 column 1"},
        {"{\"format\": 1.5}",
         "invalid type: floating point `1.5`, expected a string at line 1 "
         "column 14"},
        {"{\"format\": \"f\", \"jobs\": {}}",
         "invalid type: map, expected a sequence at line 1 column 25"},
        {"{\"format\": \"f\", \"jobs\": [\"x\"]}",
         "invalid type: string \"x\", expected struct SavedJob at line 1 column 28"},
        {settings_file("{\"bypass\": 1}"),
         "invalid type: integer `1`, expected a boolean at line 1 column 47"},
        {settings_file("{\"printer\": false}"),
         "invalid type: boolean `false`, expected a string at line 1 column 52"},
        {settings_file("{\"binding\": \"Long\"}"),
         "unknown variant `Long`, expected `LongSide` or `ShortSide` at line 1 column 53"},
        {settings_file("{\"paper\": \"a4\"}"),
         "unknown variant `a4`, expected one of `Letter`, `Legal`, `Tabloid`, `Executive`, "
         "`A3`, `A4`, `A5` at line 1 column 49"},
        {settings_file("{\"paper\": 4}"), "expected value at line 1 column 46"},
        {settings_file("{\"paper\": {}}"), "expected value at line 1 column 47"},
        {settings_file("{\"paper\": {\"A3\": null, \"A4\": null}}"),
         "expected value at line 1 column 57"},
        {settings_file("{\"paper\": {\"A3\": 1}}"),
         "invalid type: integer `1`, expected unit at line 1 column 53"},
        {settings_file("{\"copies\": 4294967296}"),
         "invalid value: integer `4294967296`, expected u32 at line 1 column 56"},
        {settings_file("{\"copies\": -1}"),
         "invalid value: integer `-1`, expected u32 at line 1 column 48"},
        {settings_file("{\"copies\": 2.0}"),
         "invalid type: floating point `2.0`, expected u32 at line 1 column 49"},
        {settings_file("{\"copies\": 1e2}"),
         "invalid type: floating point `100.0`, expected u32 at line 1 column 49"},
        {settings_file("{\"letterhead\": 18446744073709551616}"),
         "invalid value: integer `18446744073709551616`, expected u64 at line 1 column 70"},
        {page_file(
             "{\"w\": 1, \"h\": 1, \"content\": \"Blank\", \"rotation\": 300, \"notes\": []}"),
         "invalid value: integer `300`, expected u8 at line 1 column 95"},
        {page_file(
             "{\"w\": 1, \"h\": 1, \"content\": \"Blank\", \"rotation\": 1.0, \"notes\": []}"),
         "invalid type: floating point `1.0`, expected u8 at line 1 column 95"},
        {page_file("{\"w\": 1, \"h\": 1, \"content\": \"Sample\", \"rotation\": 0, \"notes\": []}"),
         "invalid type: unit variant, expected struct variant at line 1 column 79"},
        {page_file("{\"w\": 1, \"h\": 1, \"content\": \"Page\", \"rotation\": 0, \"notes\": []}"),
         "unknown variant `Page`, expected one of `Sample`, `Image`, `Text`, `Blank`, "
         "`Letterhead` at line 1 column 77"},
        {page_file("{\"w\": 1, \"h\": 1, \"content\": {}, \"rotation\": 0, \"notes\": []}"),
         "expected value at line 1 column 73"},
        {page_file("{\"w\": 1, \"h\": 1, \"content\": {\"Blank\": null, \"Text\": null}, "
                   "\"rotation\": 0, \"notes\": []}"),
         "expected value at line 1 column 86"},
        {page_file("{\"w\": 1, \"h\": 1, \"content\": {\"Sample\": {\"title\": \"t\", \"page\": "
                   "1}}, \"rotation\": 0, \"notes\": []}"),
         "missing field `seed` at line 1 column 107"},
        {page_file("{\"w\": 1, \"h\": 1, \"content\": {\"Image\": []}, \"rotation\": 0, \"notes\": "
                   "[]}"),
         "invalid length 0, expected struct variant SavedContent::Image with 2 elements at line "
         "1 column 83"},
        {page_file("{\"w\": 1, \"h\": 1, \"content\": {\"Image\": {\"path\": 5}}, \"rotation\": 0, "
                   "\"notes\": []}"),
         "invalid type: integer `5`, expected path string at line 1 column 91"},
        {page_file("{\"w\": 1, \"h\": 1, \"content\": {\"Letterhead\": [\"x\", [1, 2]]}, "
                   "\"rotation\": 0, \"notes\": []}"),
         "invalid length 2, expected an array of length 3 at line 1 column 98"},
        {page_file("{\"w\": 1, \"h\": 1, \"content\": {\"Letterhead\": [\"x\", [1, 2, 3, 4]]}, "
                   "\"rotation\": 0, \"notes\": []}"),
         "trailing characters at line 1 column 103"},
        {page_file("{\"w\": 1, \"h\": 1, \"content\": {\"Letterhead\": [\"x\", [1, 2, 256]]}, "
                   "\"rotation\": 0, \"notes\": []}"),
         "invalid value: integer `256`, expected u8 at line 1 column 102"},
        {page_file("{\"w\": 1, \"h\": 1, \"content\": {\"Letterhead\": [\"x\", {}]}, "
                   "\"rotation\": 0, \"notes\": []}"),
         "invalid type: map, expected an array of length 3 at line 1 column 93"},
        {page_file("{\"w\": 1, \"h\": 1, \"content\": \"Blank\", \"rotation\": 0, \"notes\": "
                   "[[\"Stamp\", \"x\", 1, 2, 3, 4, 0]]}"),
         "invalid length 7, expected struct Note with 8 elements at line 1 column 134"},
        {page_file("{\"w\": 1, \"h\": 1, \"content\": \"Blank\", \"rotation\": 0}"),
         "missing field `notes` at line 1 column 94"},
        {page_file(
             "{\"w\": null, \"h\": 1, \"content\": \"Blank\", \"rotation\": 0, \"notes\": []}"),
         "invalid type: null, expected f32 at line 1 column 53"},

        // Nesting: the top-level object is level 1, so 126 arrays inside it reach level 127.
        {"{\"x\": " + deep126 + ", \"format\": \"f\", \"jobs\": [], \"settings\": {}}",
         "(read fine)"},
        {"{\"x\": " + deep127 + ", \"format\": \"f\", \"jobs\": [], \"settings\": {}}",
         "recursion limit exceeded at line 1 column 133"},
    };
    for (const Case& c : cases) {
        std::string got = error_of(c.input);
        // Searches from the end, because the position closes the message and quoted input earlier
        // in it could contain the same word.
        auto col = got.rfind(" column ");
        std::string caret;
        // Builds a picture for the failure output, the input with a caret below the reported
        // column. Accepted inputs have no column and get none, and the size limit keeps very long
        // inputs out of the log.
        if (col != std::string::npos && c.input.size() < 400) {
            std::size_t n = std::stoul(got.substr(col + 8));
            // The empty input reports column 0; without the test for zero, n - 1 would wrap round
            // to a huge count of spaces.
            caret = c.input + "\n" + std::string(n ? n - 1 : 0, ' ') + "^";
        }
        EXPECT_EQ(got, c.error) << caret;
    }
}

// An error text quotes at most 64 bytes of its input, cut on a character boundary; the
// position still points at the end of the whole value.
TEST(SessionFile, ErrorTextsCutHugeInputs) {
    const std::string digits(100000, '7');
    const std::string digits64(64, '7');
    std::string accents = "a";  // then two bytes a character: byte 64 is inside one
    // Adds up to 81 bytes. The pairs take bytes 2-3, 4-5 and so on up to 64-65, so a cut at 64
    // would split a character and the quoted part has to end after byte 63.
    for (int k = 0; k < 40; ++k) accents += "\xC3\xA9";
    // Leaves out the leading "a", so the pairs start at byte 1 and end on even bytes. Now 64 is a
    // character boundary and exactly 32 of the 33 characters are quoted, the opposite case to
    // accents.
    const std::string accents66 = accents.substr(1, 66);
    // The column of the last byte of `value` in `input`.
    auto at_end_of = [](const std::string& input, const std::string& value) {
        // The zero-based start plus the length is the one-based column of the last byte. With a
        // value of 64 digits after the 46 bytes of {"copies": and its prefix, that is 46 + 64 =
        // 110.
        return " at line 1 column " + std::to_string(input.rfind(value) + value.size());
    };
    struct Case {
        std::string input;
        std::string value;  // the faulty value as it stands in the input
        std::string error;  // without the position
    };
    // The string values include their closing quote because the reported position does. The
    // ellipsis comes on top of the 64 quoted bytes, and a value of exactly 64 bytes gets none.
    const Case cases[] = {
        {settings_file("{\"copies\": " + digits + "}"), digits,
         "invalid value: integer `" + digits64 + "\u2026`, expected u32"},
        {settings_file("{\"bypass\": " + digits + "}"), digits,
         "invalid type: integer `" + digits64 + "\u2026`, expected a boolean"},
        {settings_file("{\"bypass\": \"" + accents + "\"}"), accents + "\"",
         "invalid type: string \"" + accents.substr(0, 63) + "\u2026\", expected a boolean"},
        {settings_file("{\"paper\": \"" + accents66 + "\"}"), accents66 + "\"",
         "unknown variant `" + accents66.substr(0, 64) +
             "\u2026`, expected one of `Letter`, `Legal`, `Tabloid`, `Executive`, `A3`, `A4`, "
             "`A5`"},
        // Up to 64 bytes are quoted whole.
        {settings_file("{\"copies\": " + digits64 + "}"), digits64,
         "invalid value: integer `" + digits64 + "`, expected u32"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.input), c.error + at_end_of(c.input, c.value));
    }
}

TEST(SessionFile, AcceptedForms) {
    // Positional forms, the one-member enumeration object, {"Blank": null}, unknown members
    // of any shape, any format text, CRLF line ends and whitespace everywhere.
    const std::string positional =
        "[\"other format\", [[\"j\", [[612, 792, {\"Blank\": null}, 2, "
        "[[\"Stamp\", \"x\", 1, 2, 3, 4, 0, [255, 0, 0]]]]]]], [true]]";
    // The members stand in another order than the writer's, so reading must go by name. The
    // unknown "extra" holds 1e999, which is an error in a known float member but is skipped here
    // without being turned into a number.
    const std::string by_name =
        "{\r\n\"unknown\": {\"a\": [1, {\"b\": null}], \"c\": -1.5e300},\r\n"
        "\"format\": \"\",\r\n\"jobs\": [{\"pages\": [{\"notes\": [{\"kind\": {\"Stamp\": null}, "
        "\"text\": \"x\", \"x\": 1.0, \"y\": 2e0, \"w\": 3, \"h\": 4, \"angle\": -0.0, "
        "\"color\": [255, 0, 0], \"extra\": 1e999}], \"rotation\": 2, \"content\": \"Blank\", "
        "\"h\": 792, \"w\": 612}], \"name\": \"j\"}],\r\n"
        "\"settings\": {\"bypass\": true, \"future\": [\"x\"]}\r\n}\r\n";
    auto a = read_session_text(positional);
    auto b = read_session_text(by_name);
    ASSERT_TRUE(a.has_value()) << a.error();
    ASSERT_TRUE(b.has_value()) << b.error();

    // One expected value serves both inputs, which shows that the positional and the named form
    // mean the same. The note's kind stays at its default, standing for the Stamp that both texts
    // name, and the settings differ from their defaults only in bypass.
    SavedSession want;
    Note n;
    n.text = "x";
    n.x = 1, n.y = 2, n.w = 3, n.h = 4, n.angle = 0;
    n.color = {255, 0, 0};
    want.jobs.push_back({"j", {SavedPage{612, 792, {SavedContent::Blank{}}, 2, {n}}}});
    want.settings.bypass = true;
    EXPECT_EQ(*a, want);
    // The second input writes the angle as -0.0. The two zeros are equal as floats but differ in
    // their bits, so the expected note takes the negative one before it is compared.
    n.angle = -0.0f;
    want.jobs[0].pages[0].notes[0] = n;
    EXPECT_EQ(*b, want);

    // Takes the value without looking at the error, so it is meant only for settings that must
    // read. Members left out keep their defaults, whether the settings come as an object or as a
    // short array; a short array for a session or a note is refused instead.
    auto settings = [](const std::string& s) {
        return read_session_text(settings_file(s)).value().settings;
    };
    EXPECT_EQ(settings("{}"), LayoutSettings::with_printer(""));
    EXPECT_EQ(settings("{\"paper\": {\"A3\": null}}").paper, PaperSize::A3);
    // Array elements fill the members in the order the writer uses, here bypass, printer and
    // paper, so moving a member would change what such a file means.
    EXPECT_EQ(settings("[false, \"P\", \"A5\"]").paper, PaperSize::A5);
    // Too small is not an error, unlike too large: 1e-50 lies below the smallest float, about
    // 1e-45, and rounds to zero with its sign kept.
    EXPECT_EQ(settings("{\"gutter_in\": 1e-50}").gutter_in, 0.0f);
    EXPECT_TRUE(std::signbit(settings("{\"gutter_in\": -1e-50}").gutter_in));
    // A minus sign alone does not rule out an unsigned member; -0 reads as 0, while -1 is refused
    // in the error table.
    EXPECT_EQ(settings("{\"copies\": -0}").copies, 0u);
    EXPECT_EQ(settings("{\"enlarge\": 0}").enlarge, 0u);  // kept: the readers of it cope
}

TEST(SessionFile, ImageIndexIsOptionalAndNullForPictures) {
    auto content = [](const std::string& c) {
        auto r = read_session_text(page_file("{\"w\": 1, \"h\": 1, \"content\": " + c +
                                             ", \"rotation\": 0, \"notes\": []}"));
        return r.value().jobs[0].pages[0].content;
    };
    // A missing index, an explicit null and a one-element array must all lead to the same empty
    // optional. Only the path is required, which is why an empty Image array is an invalid length.
    SavedContent picture{SavedContent::Image{"a.png", std::nullopt}};
    SavedContent pdf{SavedContent::Image{"a.pdf", 3}};
    EXPECT_EQ(content("{\"Image\": {\"path\": \"a.png\"}}"), picture);
    EXPECT_EQ(content("{\"Image\": {\"path\": \"a.png\", \"index\": null}}"), picture);
    EXPECT_EQ(content("{\"Image\": [\"a.png\"]}"), picture);
    EXPECT_EQ(content("{\"Image\": [\"a.pdf\", 3]}"), pdf);

    SavedSession s;
    s.jobs.push_back({"j", {SavedPage{1, 1, picture, 0, {}}, SavedPage{1, 1, pdf, 0, {}}}});
    auto text = write_session_text(s).value();
    // The writer puts the index in even when it is empty, as null. The 14 spaces come from seven
    // open levels of two spaces each, from the session object down to the Image object, so the
    // search also checks the indentation.
    EXPECT_NE(text.find("\"path\": \"a.png\",\n              \"index\": null"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"index\": 3"), std::string::npos);
    EXPECT_EQ(read_session_text(text).value(), s);
}

TEST(SessionFile, StringsAreEscapedAndReadBackUnchanged) {
    SavedSession s;
    // Mixes the characters that need different treatment: quote and backslash, control characters
    // with and without a short escape, a slash, and characters of two and four bytes.
    const std::string name = "Say \"hi\" \\ tab\there/é\x1b\x01\b\f\r\n😀";
    s.jobs.push_back({name, {}});
    s.jobs.push_back({"empty", {}});
    Note n;
    n.text = name;
    // The same string goes into a text line and a note as well as the job name, so the round trip
    // covers strings at three depths, next to an empty line. The first job has no pages, which
    // gives the empty list searched for below.
    s.jobs[1].pages.push_back(SavedPage{1, 1, {SavedContent::Text{{"a", "", name}, true}}, 0, {n}});
    auto text = write_session_text(s).value();
    EXPECT_NE(text.find(R"("name": "Say \"hi\" \\ tab\there/é\u001b\u0001\b\f\r\n😀")"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"pages\": []"), std::string::npos);
    EXPECT_EQ(read_session_text(text).value(), s);

    // Escapes the writer never uses still read.
    auto r = read_session_text(R"({"format": "\/\u00e9\uD83D\uDE00\u0000", "jobs": [{"name": )"
                               R"("\u0041\/", "pages": []}], "settings": {}})");
    // The format text carries an escaped slash, a surrogate pair that makes one character, and an
    // escaped NUL; reading must get past all of them to reach the job name.
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->jobs[0].name, "A/");
}

TEST(SessionFile, WriterRefusesWhatCouldNotBeReadAgain) {
    SavedSession s = example_session();
    // JSON has no infinity or NaN, and the null that session_float_text gives for them is refused
    // by the reader for an f32 member. The writer therefore fails and names the member.
    s.jobs[0].pages[0].w = std::numeric_limits<float>::infinity();
    EXPECT_EQ(write_session_text(s).error(), "the value of `w` is not a finite number");

    // Starts again from a fresh example so that the session holds one fault at a time; otherwise
    // the infinite width would still be there and could be the one reported.
    s = example_session();
    s.jobs[0].pages[0].notes[0].angle = std::nanf("");
    EXPECT_EQ(write_session_text(s).error(), "the value of `angle` is not a finite number");

    s = example_session();
    s.settings.gutter_in = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(write_session_text(s).error(), "the value of `gutter_in` is not a finite number");

    s = example_session();
    // The byte E9 opens a three-byte sequence in UTF-8 but a full stop follows, so the path is not
    // valid text. A path with a replaced character would name a different file, so this is an
    // error and not a substitution.
    s.jobs[0].pages[1].content.value = SavedContent::Image{"/tmp/caf\xE9.png", std::nullopt};
    EXPECT_EQ(write_session_text(s).error(), "path contains invalid UTF-8 characters");

    // Other texts are written with U+FFFD, so that the file reads again.
    s = example_session();
    s.jobs[0].name = "caf\xE9 \xF0\x9F";
    auto text = write_session_text(s);
    ASSERT_TRUE(text.has_value());
    auto back = read_session_text(*text);
    ASSERT_TRUE(back.has_value()) << back.error();
    // The lone E9 becomes one U+FFFD, and the cut-off pair F0 9F becomes one as well, not one for
    // each byte. The space between them survives.
    EXPECT_EQ(back->jobs[0].name, "caf\xEF\xBF\xBD \xEF\xBF\xBD");
}

TEST(SessionFile, EmptySessionAndFormatText) {
    SavedSession s;
    auto text = write_session_text(s).value();
    EXPECT_NE(text.find("\"jobs\": [],"), std::string::npos);
    EXPECT_EQ(read_session_text(text).value(), s);
    s.format = "something else";  // the writer always writes its own format
    // Changing the format member must leave the output as it was, byte for byte, so a session read
    // from a file with another format text is saved under the writer's own.
    EXPECT_EQ(write_session_text(s).value(), text);
}

}  // namespace
}  // namespace qb
