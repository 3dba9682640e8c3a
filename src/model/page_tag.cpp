/*
 * Builds the initial page tags, two footers and a watermark. Each goes through one helper that
 * fixes the numbering fields, so the entries differ only in name and in their single line. The
 * texts keep their placeholders and alignment markers, which are resolved when a tag is expanded.
 */
#include "model/page_tag.h"

namespace qb {

namespace {

// Numbering starts at 1 on the first page and runs on across jobs; a `bates_width` of 0 leaves
// page numbers unpadded.
PageTag single_line_tag(std::string name, TagItem item) {
    PageTag tag;
    tag.name = std::move(name);
    tag.apply = TagApply::EachPage;
    tag.starting_on = 1;
    tag.start_number = 1;
    tag.bates_width = 0;
    tag.reset_each_job = false;
    tag.items.push_back(std::move(item));
    return tag;
}

}  // namespace

std::vector<PageTag> default_page_tags() {
    std::vector<PageTag> tags;
    tags.push_back(single_line_tag("Company Confidential", {.position = TagPosition::Footer,
                                                            .text = "<Center>Company Confidential",
                                                            .size = 11,
                                                            .angle = 0,
                                                            .color = {160, 20, 20},
                                                            .bold = true}));
    // For page 2 of 9 this expands to the date and time on the left and "Page 2 of 9" on the
    // right, with the centre left empty.
    tags.push_back(single_line_tag("Date, Time, Page Number",
                                   {.position = TagPosition::Footer,
                                    .text = "<Left><Date> <Time><Right>Page <Page> of <TotalPages>",
                                    .size = 9,
                                    .angle = 0,
                                    .color = {40, 40, 40},
                                    .bold = false}));
    // Text without an alignment marker lands in the centre part when expanded.
    tags.push_back(single_line_tag("Top Secret", {.position = TagPosition::Watermark,
                                                  .text = "TOP SECRET",
                                                  .size = 72,
                                                  .angle = 45,
                                                  .color = {200, 40, 40},
                                                  .bold = true}));
    return tags;
}

}  // namespace qb
