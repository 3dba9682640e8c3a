// Page tags: named sets of header, watermark and footer lines with page numbering.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/note.h"

namespace qb {

enum class TagApply : std::uint8_t { EachPage, FirstPageOnly, EachSheet, FirstSheetOnly };
enum class TagPosition : std::uint8_t { Header, Watermark, Footer };

struct TagItem {
    TagPosition position = TagPosition::Header;
    std::string text;
    float size = 10;
    // Degrees, counter-clockwise as seen on the page.
    float angle = 0;
    Rgb color;
    bool bold = false;

    friend bool operator==(const TagItem& a, const TagItem& b);
};

struct PageTag {
    std::string name;
    TagApply apply = TagApply::EachPage;
    std::uint32_t starting_on = 1;
    std::uint32_t start_number = 1;
    std::uint32_t bates_width = 0;
    bool reset_each_job = false;
    std::vector<TagItem> items;

    friend bool operator==(const PageTag& a, const PageTag& b) = default;
};

// The three built-in tags, in the order the tag list starts with.
std::vector<PageTag> default_page_tags();

}  // namespace qb
