// Layout settings: every choice that decides how the jobs of a session go on paper,
// the enumerations it uses and the paper table shared by the imposition and the loaders.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace qb {

// Stored as one byte whose value is the variant's position (session files rely on it).
enum class PaperSize : std::uint8_t { Letter, Legal, Tabloid, Executive, A3, A4, A5 };
enum class Binding : std::uint8_t { LongSide, ShortSide };
enum class LayoutMode : std::uint8_t { OneUp, TwoUp, FourUp, EightUp, Booklet };
enum class BorderStyle : std::uint8_t { Thin, Medium, Thick, Dashed };
enum class JobSeparation : std::uint8_t { NewSheet, NewSide, NewPrinterJob };

struct SizePt {
    float w;
    float h;
};

// Portrait size in points.
SizePt paper_size(PaperSize paper);

struct LayoutSettings {
    bool bypass = false;
    std::string printer;
    PaperSize paper = PaperSize::A4;
    bool double_sided = false;
    Binding binding = Binding::LongSide;
    std::uint32_t copies = 1;
    bool collate = true;
    LayoutMode layout = LayoutMode::OneUp;
    bool across = false;
    bool repeat_pages = false;
    bool right_to_left = false;
    bool remove_graphics = false;
    bool grayscale = false;
    bool lighten = false;
    std::uint32_t lightness = 30;
    bool use_letterhead = false;
    std::uint64_t letterhead = 0;
    bool use_page_tag = false;
    std::uint64_t page_tag = 0;
    bool use_borders = false;
    BorderStyle border_style = BorderStyle::Medium;
    bool use_margins = false;
    bool smart_margins = false;
    std::uint32_t enlarge = 1;
    bool use_separate_jobs = false;
    JobSeparation separate_jobs = JobSeparation::NewSheet;
    bool use_gutter = false;
    float gutter_in = 0.394f;
    bool metric = true;
    std::uint32_t sub_booklet_sheets = 5;
    bool use_sub_booklets = false;

    static LayoutSettings with_printer(std::string printer_name);

    // Floats compare by bit pattern, so an edit that only flips a NaN's payload or the
    // sign of zero still counts as an edit.
    friend bool operator==(const LayoutSettings& a, const LayoutSettings& b);
};

}  // namespace qb
