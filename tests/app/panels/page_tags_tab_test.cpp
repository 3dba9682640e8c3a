// The Page tags tab: new tags, the tag in use, the edited copy written back only when it
// differs, deletion that keeps the tag in use in its place, and the tab drawn with scripted
// input (the Insert menu, typed numbers, lines removed and added).
#include "app/panels/page_tags_tab.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "side_tab_fixture.h"

namespace qb {
namespace {

std::vector<PageTag> abc() {
    std::vector<PageTag> tags(3);
    tags[0].name = "A";
    tags[1].name = "B";
    tags[2].name = "C";
    return tags;
}

TEST(PageTagsTab, NewTagAfterTheBuiltInOnes) {
    App app;
    app.page_tags = default_page_tags();
    add_new_page_tag(app);
    ASSERT_EQ(app.page_tags.size(), 4u);
    PageTag expected;
    expected.name = "New page tag 4";
    expected.items = {TagItem{TagPosition::Header, "<Right><JobName>", 9, 0, {0, 0, 0}, false}};
    EXPECT_EQ(app.page_tags[3], expected);  // each page, from 1, numbers from 1, no padding
    EXPECT_EQ(app.selected_tag, 3u);
    EXPECT_EQ(app.generation, 1u);  // not in use yet

    use_selected_tag(app);
    EXPECT_TRUE(app.settings.use_page_tag);
    EXPECT_EQ(app.settings.page_tag, 3u);
    EXPECT_EQ(app.generation, 2u);

    EXPECT_EQ(new_tag_line(),
              (TagItem{TagPosition::Footer, "<Center>Page <Page>", 9, 0, {0, 0, 0}, false}));
    EXPECT_EQ(tag_apply_text(TagApply::FirstSheetOnly), "first sheet only");
}

TEST(PageTagsTab, TheCopyIsWrittenBackOnlyWhenItDiffers) {
    App app;
    app.page_tags = default_page_tags();
    app.selected_tag = 2;
    const PageTag reference = app.page_tags[2];
    apply_tag_edit(app, reference, reference, false);
    EXPECT_EQ(app.generation, 1u);

    PageTag edited = reference;
    edited.apply = TagApply::EachSheet;
    apply_tag_edit(app, edited, reference, false);
    EXPECT_EQ(app.page_tags[2].apply, TagApply::EachSheet);
    EXPECT_EQ(app.generation, 2u);

    // Floats by their bits: 0 and -0 differ.
    edited = app.page_tags[2];
    PageTag signed_zero = app.page_tags[2];
    signed_zero.items[0].angle = -0.0f;
    edited.items[0].angle = 0.0f;
    apply_tag_edit(app, edited, signed_zero, false);
    EXPECT_EQ(app.generation, 3u);
    EXPECT_TRUE(app.undo_stack.empty());
}

TEST(PageTagsTab, DeletionKeepsTheTagInUse) {
    for (const testing::RemovalCase& c : testing::removal_cases()) {
        App app;
        app.page_tags = abc();
        app.settings.use_page_tag = true;
        app.settings.page_tag = c.in_use;
        app.selected_tag = static_cast<std::uint32_t>(c.removed);
        const PageTag named = c.in_use < 3 ? app.page_tags[c.in_use] : PageTag{};
        const PageTag edited = app.page_tags[c.removed];
        apply_tag_edit(app, edited, edited, true);
        ASSERT_EQ(app.page_tags.size(), 2u) << c.label();
        EXPECT_EQ(app.settings.use_page_tag, c.use_after) << c.label();
        EXPECT_EQ(app.settings.page_tag, c.index_after) << c.label();
        if (c.use_after) {
            EXPECT_EQ(app.page_tags[c.index_after], named) << c.label();
        }
        EXPECT_EQ(app.selected_tag, 0u) << c.label();
        EXPECT_EQ(app.generation, 2u) << c.label();
    }
}

TEST(PageTagsTab, DeletingEveryTag) {
    App app;
    app.page_tags = abc();
    app.settings.use_page_tag = true;
    app.settings.page_tag = 0;
    for (int i = 0; i < 3; ++i) {
        const PageTag edited = app.page_tags[0];
        apply_tag_edit(app, edited, edited, true);
    }
    EXPECT_TRUE(app.page_tags.empty());
    EXPECT_FALSE(app.settings.use_page_tag);
    // In use with an empty list: an index that names nothing, bumped all the same.
    use_selected_tag(app);
    EXPECT_TRUE(app.settings.use_page_tag);
    EXPECT_EQ(app.settings.page_tag, 0u);
    EXPECT_EQ(app.generation, 5u);
}

// ---- The tab drawn, with scripted input ----

class PageTagsTabUi : public testing::SideTabUi {
  protected:
    void SetUp() override {
        SideTabUi::SetUp();
        app_.page_tags = default_page_tags();
        app_.selected_tab = SideTab::PageTags;
        rest();
    }
    PageTag& tag() { return app_.page_tags.at(app_.selected_tag); }
};

TEST_F(PageTagsTabUi, InsertAppendsAfterATrailingSpaceAndCloses) {
    tag().items[0].text = "Page ";
    rest();
    const std::uint64_t generation = app_.generation;
    click("Insert");
    click("<Page>");
    EXPECT_EQ(tag().items[0].text, "Page <Page>");
    EXPECT_EQ(app_.generation, generation + 1);
    // The menu closed: a further click there reaches nothing of it.
    click(at("<Page>"));
    EXPECT_EQ(tag().items[0].text, "Page <Page>");
}

TEST_F(PageTagsTabUi, TypedNumbersEndInTheirRanges) {
    type_into("Bates field width", "20");
    EXPECT_EQ(tag().bates_width, 12u);
    type_into("Start numbering at", "0");
    EXPECT_EQ(tag().start_number, 1u);
    type_into("Starting on", "123456");
    EXPECT_EQ(tag().starting_on, 9999u);
}

TEST_F(PageTagsTabUi, LinesRemovedAndAdded) {
    click("New page tag");
    ASSERT_EQ(app_.selected_tag, 3u);
    ASSERT_EQ(tag().items.size(), 1u);
    click("Remove this line");
    EXPECT_TRUE(tag().items.empty());
    click("Add line");
    ASSERT_EQ(tag().items.size(), 1u);
    EXPECT_EQ(tag().items[0], new_tag_line());
}

TEST_F(PageTagsTabUi, DrawingChangesNothing) {
    app_.page_tags[0].name = "%s##x";
    app_.page_tags[0].items[0].size = 500.0f;  // past the field's range: shown as it is
    app_.page_tags[0].bates_width = 40;
    for (int i = 0; i < 30; ++i) {
        frame(ImVec2(static_cast<float>(i * 13 % 300), static_cast<float>(i * 29 % 800)));
    }
    EXPECT_EQ(app_.page_tags[0].items[0].size, 500.0f);
    EXPECT_EQ(app_.page_tags[0].bates_width, 40u);
    EXPECT_EQ(app_.generation, 1u);
    EXPECT_FALSE(app_.dirty);
}

}  // namespace
}  // namespace qb
