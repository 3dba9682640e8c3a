// The Letterheads tab: a letterhead made from the selected job, the use and delete reports
// (the letterhead in use keeps its place in the list), and the tab drawn with scripted clicks.
#include "app/panels/letterheads_tab.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/letterhead.h"
#include "side_tab_fixture.h"

namespace qb {
namespace {

using test::add_job;

// Tests how the Letterheads tab changes an App, first by calling its functions directly and then
// by clicking its buttons. The tab's outcome travels as a LetterheadReports value, which
// apply_letterhead_reports turns into changes of the list, the settings and the generation; the
// small builders below fill in one outcome each. A new App has generation 1, so the expected
// numbers count the bumps so far. The drawn test runs the same steps through the real widgets,
// where create, use and delete depend on the selection the step before left.
std::vector<LetterheadDef> abc() {
    std::vector<LetterheadDef> list;
    for (const char* name : {"A", "B", "C"}) list.push_back(LetterheadDef{name, {}});
    return list;
}

// The report carries no index for use: apply_letterhead_reports takes the letterhead from
// selected_letterhead. A removal, in contrast, names its own index.
LetterheadReports used() {
    LetterheadReports r;
    r.use = true;
    return r;
}
LetterheadReports changed() {
    LetterheadReports r;
    r.changed = true;
    return r;
}
LetterheadReports removed(std::size_t i) {
    LetterheadReports r;
    r.remove = i;
    return r;
}

std::vector<std::string> names(const App& app) {
    std::vector<std::string> out;
    for (const LetterheadDef& l : app.letterheads) out.push_back(l.name);
    return out;
}

TEST(LetterheadsTab, CreatedFromTheSelectedJob) {
    App app;
    // Fills index 0, so the created letterhead must be appended at index 1 and the selection has
    // to move there.
    app.letterheads.push_back(builtin_letterhead(app.job_list));
    // The name holds placeholders of both std::format and printf; it must reach the letterhead and
    // the status text unchanged.
    add_job(app, "Invoice {} %s", 2);
    auto picture = make_page_image(1, 1, {1, 2, 3, 255});
    app.job_list.jobs[0].pages[0].content = PageContent::Image{"scan.png", std::nullopt, picture};
    app.selected_job = 0;

    create_letterhead_from_job(app);
    ASSERT_EQ(app.letterheads.size(), 2u);
    const LetterheadDef& made = app.letterheads[1];
    EXPECT_EQ(made.name, "Invoice {} %s");
    EXPECT_EQ(made.page.id, app.job_list.jobs[0].pages[0].id);
    EXPECT_FALSE(made.first_page_only || made.skip_first_page);
    const auto* image = std::get_if<PageContent::Image>(&made.page.content.value);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->image, picture);  // shared, not copied
    EXPECT_EQ(app.selected_letterhead, 1u);
    EXPECT_EQ(app.status, "New letterhead \"Invoice {} %s\"");
    EXPECT_FALSE(app.dirty);  // not in use yet

    // No job, a stale job, a job without pages.
    for (std::optional<std::uint32_t> selected : {std::optional<std::uint32_t>{}, {5u}}) {
        // Only one job exists, so index 5 stands for a selection that outlived its job. It gets
        // the same message as no selection.
        app.selected_job = selected;
        app.status.clear();
        create_letterhead_from_job(app);
        EXPECT_EQ(app.status, "Select a job on the Jobs tab first.");
    }
    app.job_list.jobs.push_back(Job{"empty", {}});
    app.selected_job = 1;
    app.status.clear();
    create_letterhead_from_job(app);
    // A job without pages is turned down without a message, unlike a missing selection; status was
    // cleared above, so any text would show.
    EXPECT_EQ(app.letterheads.size(), 2u);
    EXPECT_EQ(app.status, "");
}

TEST(LetterheadsTab, UseAndChangesBump) {
    App app;
    app.letterheads = abc();
    app.selected_letterhead = 2;
    // An empty report must not bump, since the tab may be drawn many times without an edit.
    apply_letterhead_reports(app, {});
    EXPECT_EQ(app.generation, 1u);
    apply_letterhead_reports(app, used());
    EXPECT_TRUE(app.settings.use_letterhead);
    EXPECT_EQ(app.settings.letterhead, 2u);
    EXPECT_EQ(app.generation, 2u);
    app.settings.use_letterhead = false;
    apply_letterhead_reports(app, changed());  // also when not in use
    EXPECT_EQ(app.generation, 3u);
    // Using or changing a letterhead bumps the generation but records no undo snapshot.
    EXPECT_TRUE(app.undo_stack.empty());
}

TEST(LetterheadsTab, DeletionKeepsTheLetterheadInUse) {
    for (const testing::RemovalCase& c : testing::removal_cases()) {
        App app;
        app.letterheads = abc();
        app.settings.use_letterhead = true;
        app.settings.letterhead = c.in_use;
        app.selected_letterhead = static_cast<std::uint32_t>(c.removed);
        // The name is saved before the removal because indices shift afterwards. The bound covers
        // cases whose index in use lies outside the three letterheads.
        const std::string named = c.in_use < 3 ? app.letterheads[c.in_use].name : "";
        apply_letterhead_reports(app, removed(c.removed));
        EXPECT_EQ(names(app).size(), 2u) << c.label();
        EXPECT_EQ(app.settings.use_letterhead, c.use_after) << c.label();
        EXPECT_EQ(app.settings.letterhead, c.index_after) << c.label();
        if (c.use_after) {
            // Checks by name that the same letterhead is still in use. With C in use at index 2,
            // removing A leaves B and C, so the index must drop to 1.
            EXPECT_EQ(names(app).at(c.index_after), named) << c.label();
        }
        EXPECT_EQ(app.selected_letterhead, 0u) << c.label();  // the selected one went
        // One bump per removal, even when it also moves the index in use or switches the
        // letterhead off.
        EXPECT_EQ(app.generation, 2u) << c.label();
    }
}

TEST(LetterheadsTab, DeletingTheLastLetterhead) {
    App app;
    app.letterheads.push_back(builtin_letterhead(app.job_list));
    app.settings.use_letterhead = true;
    apply_letterhead_reports(app, removed(0));
    EXPECT_TRUE(app.letterheads.empty());
    EXPECT_FALSE(app.settings.use_letterhead);
    // A stale report changes nothing.
    apply_letterhead_reports(app, removed(0));
    // Only the first removal counted, taking 1 to 2; the second named index 0 of an empty list and
    // was ignored.
    EXPECT_EQ(app.generation, 2u);
}

// ---- The tab drawn, with scripted input ----

class LetterheadsTabUi : public testing::SideTabUi {
  protected:
    void SetUp() override {
        SideTabUi::SetUp();
        app_.letterheads.push_back(builtin_letterhead(app_.job_list));
        add_job(app_, "Report##2", 1);
        // Set before rest(), so the frames it runs already show this tab.
        app_.selected_tab = SideTab::Letterheads;
        rest();
    }
};

TEST_F(LetterheadsTabUi, CreateUseAndDelete) {
    click("Create using current job");
    EXPECT_EQ(names(app_), (std::vector<std::string>{"Simple letterhead", "Report##2"}));
    // Creating does not bump, because the new letterhead is not in use yet.
    EXPECT_EQ(app_.generation, 1u);
    click("Use this letterhead");
    EXPECT_TRUE(app_.settings.use_letterhead);
    EXPECT_EQ(app_.settings.letterhead, 1u);
    EXPECT_EQ(app_.generation, 2u);
    click("Delete letterhead");
    // Creating selected index 1, so delete takes that one. It was also in use, which is why
    // use_letterhead goes off.
    EXPECT_EQ(names(app_), (std::vector<std::string>{"Simple letterhead"}));
    EXPECT_FALSE(app_.settings.use_letterhead);
    EXPECT_EQ(app_.generation, 3u);
    // The selection fell back to 0, so a second click removes the built-in letterhead.
    click("Delete letterhead");
    EXPECT_TRUE(app_.letterheads.empty());
    rest(3);  // nothing left to edit
    // One use and two deletions take 1 to 4; the frames drawn with an empty list add nothing.
    EXPECT_EQ(app_.generation, 4u);
}

}  // namespace
}  // namespace qb
