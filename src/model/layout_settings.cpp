/*
 * Supplies paper sizes and compares layout settings. Equality joins two tests: a tuple over all
 * the fields except `gutter_in`, and a bit comparison for that one float.
 */
#include "model/layout_settings.h"

#include <array>
#include <tuple>

#include "base/float_bits.h"

namespace qb {

namespace {

// Metric sizes are the single-precision values nearest to mm * 72 / 25.4.
constexpr std::array<SizePt, 7> kPaper = {{
    {612.0f, 792.0f},               // Letter
    {612.0f, 1008.0f},              // Legal
    {792.0f, 1224.0f},              // Tabloid
    {522.0f, 756.0f},               // Executive
    {841.8898315f, 1190.5511475f},  // A3
    {595.2755737f, 841.8898315f},   // A4
    {419.5275574f, 595.2755737f},   // A5
}};

// The tuple holds references into `s`, so it must not outlive it. A new field has to be added
// here, or compared by bits in operator== if it is a float; otherwise a change to it goes
// unnoticed.
auto tie_settings(const LayoutSettings& s) {
    return std::tie(s.bypass, s.printer, s.paper, s.double_sided, s.binding, s.copies, s.collate,
                    s.layout, s.across, s.repeat_pages, s.right_to_left, s.remove_graphics,
                    s.grayscale, s.lighten, s.lightness, s.use_letterhead, s.letterhead,
                    s.use_page_tag, s.page_tag, s.use_borders, s.border_style, s.use_margins,
                    s.smart_margins, s.enlarge, s.use_separate_jobs, s.separate_jobs, s.use_gutter,
                    s.metric, s.sub_booklet_sheets, s.use_sub_booklets);
}

}  // namespace

SizePt paper_size(PaperSize paper) {
    // The table is indexed by the enumerator's value, so its rows must keep the order of
    // PaperSize. A value past the last row, such as 7, gives A4.
    auto i = static_cast<std::size_t>(paper);
    return i < kPaper.size() ? kPaper[i] : kPaper[static_cast<std::size_t>(PaperSize::A4)];
}

LayoutSettings LayoutSettings::with_printer(std::string printer_name) {
    LayoutSettings s;
    s.printer = std::move(printer_name);
    return s;
}

bool operator==(const LayoutSettings& a, const LayoutSettings& b) {
    return same_bits(a.gutter_in, b.gutter_in) && tie_settings(a) == tie_settings(b);
}

}  // namespace qb
