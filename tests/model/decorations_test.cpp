// Note presets, the built-in page tags and the built-in letterhead.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "model/document.h"
#include "model/letterhead.h"
#include "model/note.h"
#include "model/page_tag.h"

namespace qb {
namespace {

// One row per preset name. Position and angle have no column because the loop expects the same
// values for every row.
struct PresetCase {
    std::string name;
    NoteKind kind;
    float w;
    float h;
    Rgb color;
    std::string text;
};

// Names must match exactly, so "text note", "Text note" and "Ellipse " with its trailing space all
// miss the built-in presets and become red stamps. For instance, "Confidential" has 12 bytes,
// giving 12 × 15 + 30 = 210 points, and the empty name keeps just the 30 points of margin.
TEST(NotePresets, EveryNameGivesItsNoteCentredOnALetterPage) {
    const PresetCase cases[] = {
        {"Ellipse", NoteKind::Ellipse, 160, 100, {30, 60, 170}, ""},
        {"Rectangle", NoteKind::Rectangle, 160, 100, {30, 60, 170}, ""},
        {"Highlight", NoteKind::Highlight, 200, 20, {255, 240, 60}, ""},
        {"Text Note", NoteKind::Text, 200, 40, {20, 20, 20}, "Text"},
        {"Date stamp", NoteKind::Stamp, 170, 44, {30, 60, 170}, "<Date>"},
        {"Sticky Note", NoteKind::Sticky, 160, 120, {250, 225, 90}, "Note"},
        // Unknown names are red stamps showing the name, 15 points per byte plus 30.
        {"Confidential", NoteKind::Stamp, 210, 48, {200, 30, 30}, "Confidential"},
        {"Internal Use Only", NoteKind::Stamp, 285, 48, {200, 30, 30}, "Internal Use Only"},
        {"Draft", NoteKind::Stamp, 105, 48, {200, 30, 30}, "Draft"},
        {"text note", NoteKind::Stamp, 165, 48, {200, 30, 30}, "text note"},
        {"Text note", NoteKind::Stamp, 165, 48, {200, 30, 30}, "Text note"},
        {"Ellipse ", NoteKind::Stamp, 150, 48, {200, 30, 30}, "Ellipse "},
        {"", NoteKind::Stamp, 30, 48, {200, 30, 30}, ""},
        // Seven bytes for five letters: the width follows the bytes.
        {"Größe", NoteKind::Stamp, 135, 48, {200, 30, 30}, "Größe"},
        {"機密", NoteKind::Stamp, 120, 48, {200, 30, 30}, "機密"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Note n = note_from_preset(c.name);
        EXPECT_EQ(n.kind, c.kind);
        // The "Date stamp" preset keeps its "<Date>" marker as plain text here; creating the note
        // does not expand it.
        EXPECT_EQ(n.text, c.text);
        // Half of a 612 × 792 page. The values stay the same while widths run from 30 to 285
        // points, so x and y name the note's centre, not a corner.
        EXPECT_EQ(n.x, 306.0f);
        EXPECT_EQ(n.y, 396.0f);
        EXPECT_EQ(n.w, c.w);
        EXPECT_EQ(n.h, c.h);
        EXPECT_EQ(n.angle, 0.0f);
        EXPECT_EQ(n.color, c.color);
    }
}

// Holds just the values that may differ between the built-in tags. Settings common to all of them
// are compared with constants inside the loop.
struct TagCase {
    std::string name;
    TagPosition position;
    std::string text;
    float size;
    float angle;
    bool bold;
    Rgb color;
};

// Rows are matched by index, so the order of the built-in list counts. The equality test below
// also relies on it when it picks index 2 to edit the watermark's angle.
TEST(DefaultPageTags, ThreeOneLineTagsInOrder) {
    const TagCase cases[] = {
        {"Company Confidential",
         TagPosition::Footer,
         "<Center>Company Confidential",
         11,
         0,
         true,
         {160, 20, 20}},
        {"Date, Time, Page Number",
         TagPosition::Footer,
         "<Left><Date> <Time><Right>Page <Page> of <TotalPages>",
         9,
         0,
         false,
         {40, 40, 40}},
        {"Top Secret", TagPosition::Watermark, "TOP SECRET", 72, 45, true, {200, 40, 40}},
    };
    const auto tags = default_page_tags();
    // Has to stop the test on a mismatch, because the loop runs over the tags and would index past
    // the end of the case array if there were more tags than rows.
    ASSERT_EQ(tags.size(), std::size(cases));
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const auto& tag = tags[i];
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tag.name, c.name);
        EXPECT_EQ(tag.apply, TagApply::EachPage);
        EXPECT_EQ(tag.starting_on, 1u);
        EXPECT_EQ(tag.start_number, 1u);
        EXPECT_EQ(tag.bates_width, 0u);
        EXPECT_FALSE(tag.reset_each_job);
        // Fatal for the same reason: the next line takes the first item, which must exist.
        ASSERT_EQ(tag.items.size(), 1u);
        const TagItem& item = tag.items[0];
        EXPECT_EQ(item.position, c.position);
        EXPECT_EQ(item.text, c.text);
        EXPECT_EQ(item.size, c.size);
        EXPECT_EQ(item.angle, c.angle);
        EXPECT_EQ(item.bold, c.bold);
        EXPECT_EQ(item.color, c.color);
    }
}

// Each block edits its own copy, so the original list stays a clean reference for the comparisons.
TEST(DefaultPageTags, EqualityIsFieldByFieldWithFloatBits) {
    const auto tags = default_page_tags();
    // Two separate calls give equal lists, so nothing in a tag varies from call to call.
    EXPECT_EQ(tags, default_page_tags());

    auto edited = tags;
    // Both copies are changed from 45 degrees, one to -0 and one to +0. They are compared with
    // each other, since either would differ from the original anyway. An ordinary float comparison
    // calls the two zeros equal, so this passes only when the bits are compared.
    edited[2].items[0].angle = -0.0f;
    auto zero = tags;
    zero[2].items[0].angle = 0.0f;
    EXPECT_NE(edited[2], zero[2]);  // the sign of zero is an edit

    auto nan = tags;
    // By the usual float rules a NaN differs from itself, which would make an unedited tag look
    // changed.
    nan[0].items[0].size = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(nan[0], nan[0]);  // an untouched NaN is no edit

    auto more = tags;
    // The argument refers to an element of the vector that grows, which push_back allows even when
    // it reallocates. The first items stay equal, so only the item count tells the two tags apart.
    more[1].items.push_back(more[1].items[0]);
    EXPECT_NE(more[1], tags[1]);

    auto reset = tags;
    // A field of the tag itself, outside its items, must take part in the comparison too.
    reset[0].reset_each_job = true;
    EXPECT_NE(reset[0], tags[0]);
}

TEST(Notes, EqualityComparesFloatBits) {
    Note a = note_from_preset("Ellipse");
    Note b = a;
    EXPECT_EQ(a, b);
    b.angle = -0.0f;
    EXPECT_NE(a, b);
    // Both notes get the same NaN value, hence the same bits. Restoring the angle on the next line
    // leaves the NaN as the one thing that could still make them differ.
    a.x = b.x = std::nanf("");
    b.angle = a.angle;
    EXPECT_EQ(a, b);
    // Green goes from 60 to 61, the smallest possible step, while the NaN stays in place on both
    // sides.
    b.color.g += 1;
    EXPECT_NE(a, b);
}

// The list is passed in because the letterhead's page draws its identifier from the list's
// counter.
TEST(BuiltinLetterhead, SimpleLetterheadOnALetterPage) {
    JobList list;
    const LetterheadDef def = builtin_letterhead(list);
    EXPECT_EQ(def.name, "Simple letterhead");
    EXPECT_EQ(def.page.id, 1u);  // a fresh list, as in print-job mode
    // After identifier 1 has been issued the field reads 1, so it holds the last identifier given
    // out; the next call would return 2.
    EXPECT_EQ(list.next_page_id, 1u);
    EXPECT_EQ(def.page.w, 612.0f);
    EXPECT_EQ(def.page.h, 792.0f);
    EXPECT_EQ(def.page.rotation, 0);
    EXPECT_TRUE(def.page.notes.empty());
    // get_if returns null when the content is of another kind, so the pointer is checked before it
    // is read.
    const auto* lh = std::get_if<PageContent::Letterhead>(&def.page.content.value);
    ASSERT_NE(lh, nullptr);
    EXPECT_EQ(lh->name, "Your Company");
    EXPECT_EQ(lh->color, (Rgb{30, 70, 140}));
    EXPECT_FALSE(def.first_page_only);
    EXPECT_FALSE(def.skip_first_page);
}

TEST(BuiltinLetterhead, TakesTheNextIdentifierAfterDeletedPages) {
    JobList list;
    list.jobs.push_back(Job{.name = "Sample", .pages = {}});
    // Issues identifiers 1 to 9, one for each page.
    for (int i = 0; i < 9; ++i) {
        Page page;
        page.id = list.issue_page_id();
        list.jobs[0].pages.push_back(page);
    }
    list.jobs[0].pages.resize(3);  // deleting pages does not give identifiers back
    const LetterheadDef def = builtin_letterhead(list);
    // Deriving the number from the three remaining pages would give 4. The counter gives 10, so an
    // old identifier can't come to mean a new page.
    EXPECT_EQ(def.page.id, 10u);
    EXPECT_EQ(list.issue_page_id(), 11u);
    // The letterhead's page is not part of the jobs.
    EXPECT_EQ(page_by_id(list, 10), nullptr);
}

}  // namespace
}  // namespace qb
