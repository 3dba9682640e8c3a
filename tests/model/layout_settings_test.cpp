/*
 * Pins down the default layout settings, the numbers behind their enums, the equality rule and the
 * paper size table. Equality decides whether a record counts as edited, so floats are compared by
 * their bits throughout. The enum positions and paper sizes are fixed exactly, so a reordered
 * enumerator or a slightly different constant fails here.
 */
#include "model/layout_settings.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace qb {
namespace {

TEST(LayoutSettings, DefaultsCarryTheGivenPrinter) {
    const LayoutSettings s = LayoutSettings::with_printer("Office");
    EXPECT_EQ(s.printer, "Office");
    EXPECT_FALSE(s.bypass);
    EXPECT_EQ(s.paper, PaperSize::A4);
    EXPECT_EQ(s.binding, Binding::LongSide);
    EXPECT_EQ(s.copies, 1u);
    EXPECT_TRUE(s.collate);
    EXPECT_EQ(s.layout, LayoutMode::OneUp);
    EXPECT_EQ(s.lightness, 30u);
    EXPECT_EQ(s.border_style, BorderStyle::Medium);
    EXPECT_EQ(s.enlarge, 1u);
    EXPECT_EQ(s.separate_jobs, JobSeparation::NewSheet);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.gutter_in), std::bit_cast<std::uint32_t>(0.394f));
    EXPECT_TRUE(s.metric);
    EXPECT_EQ(s.sub_booklet_sheets, 5u);
    EXPECT_FALSE(s.use_sub_booklets);
    // A default record has an empty printer name and otherwise the same defaults as one made for a
    // named printer.
    EXPECT_EQ(LayoutSettings{}, LayoutSettings::with_printer(""));
}

// Positions count from zero, so A5 is the seventh paper size. Inserting or reordering enumerators
// would make a stored number select a different setting; new ones can go at the end without moving
// these.
TEST(LayoutSettings, StoredEnumValuesArePositions) {
    EXPECT_EQ(static_cast<int>(PaperSize::A5), 6);
    EXPECT_EQ(static_cast<int>(Binding::ShortSide), 1);
    EXPECT_EQ(static_cast<int>(LayoutMode::Booklet), 4);
    EXPECT_EQ(static_cast<int>(BorderStyle::Dashed), 3);
    EXPECT_EQ(static_cast<int>(JobSeparation::NewPrinterJob), 2);
    // One byte of storage limits the values to at most 256.
    EXPECT_EQ(sizeof(PaperSize), 1u);
}

TEST(LayoutSettings, EqualityComparesEveryFieldAndFloatsByBits) {
    const LayoutSettings base;
    // Each row changes one field through a lambda without captures, which converts to the plain
    // function pointer kept here.
    struct Edit {
        const char* what;
        void (*apply)(LayoutSettings&);
    };
    const Edit edits[] = {
        {"bypass", [](LayoutSettings& s) { s.bypass = true; }},
        {"printer", [](LayoutSettings& s) { s.printer = "x"; }},
        {"paper", [](LayoutSettings& s) { s.paper = PaperSize::A3; }},
        {"copies", [](LayoutSettings& s) { s.copies = 2; }},
        {"page_tag", [](LayoutSettings& s) { s.page_tag = 1; }},
        {"letterhead", [](LayoutSettings& s) { s.letterhead = 1; }},
        {"gutter_in", [](LayoutSettings& s) { s.gutter_in = 0.5f; }},
        {"gutter sign of zero", [](LayoutSettings& s) { s.gutter_in = -0.0f; }},
        {"metric", [](LayoutSettings& s) { s.metric = false; }},
        {"use_sub_booklets", [](LayoutSettings& s) { s.use_sub_booklets = true; }},
    };
    for (const Edit& e : edits) {
        // A fresh copy for each row keeps earlier edits from hiding a field that equality ignores.
        LayoutSettings changed = base;
        e.apply(changed);
        EXPECT_NE(changed, base) << e.what;
    }
    // The bit rule also makes a NaN equal to itself, so an untouched record never counts as edited.
    LayoutSettings a;
    // The copy made on the next line carries the same NaN bits, so comparing by bits finds the two
    // records equal.
    a.gutter_in = std::numeric_limits<float>::quiet_NaN();
    LayoutSettings b = a;
    EXPECT_EQ(a, b);

    // Switching units only changes the display: the inch value stays.
    LayoutSettings metric_off = base;
    // The gutter is stored in inches whatever the unit setting, so switching back and forth can't
    // add rounding errors.
    metric_off.metric = false;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(metric_off.gutter_in),
              std::bit_cast<std::uint32_t>(base.gutter_in));
}

// Sizes are in points, 72 to the inch: Letter is 8.5 × 72 = 612 by 11 × 72 = 792. Width is the
// shorter side in every row. The A4 width at the end is computed in double and rounded to float
// once, which gives the table's exact value.
TEST(PaperTable, SizesAreBitExactPortrait) {
    struct Row {
        PaperSize paper;
        float w, h;
    };
    const Row rows[] = {
        {PaperSize::Letter, 612.0f, 792.0f},          {PaperSize::Legal, 612.0f, 1008.0f},
        {PaperSize::Tabloid, 792.0f, 1224.0f},        {PaperSize::Executive, 522.0f, 756.0f},
        {PaperSize::A3, 841.8898315f, 1190.5511475f}, {PaperSize::A4, 595.2755737f, 841.8898315f},
        {PaperSize::A5, 419.5275574f, 595.2755737f},
    };
    for (const Row& r : rows) {
        const SizePt s = paper_size(r.paper);
        // Comparing bit patterns leaves no room for a constant that is merely close.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(s.w), std::bit_cast<std::uint32_t>(r.w));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(s.h), std::bit_cast<std::uint32_t>(r.h));
    }
    // The A4 width is the float nearest to 210 mm.
    EXPECT_EQ(paper_size(PaperSize::A4).w, static_cast<float>(210.0 * 72.0 / 25.4));
}

}  // namespace
}  // namespace qb
