// The status bar's texts and the zoom combo's list.
#include "app/panels/status_bar.h"

#include <gtest/gtest.h>

#include "app/commands_fixture.h"

namespace qb {
namespace {

// Builds lists of sheet sides by hand and compares the texts made from them and from a small job
// list, then checks the zoom combo's labels and marks. Pages and jobs are counted from the job
// list, while the side and paper texts come from the sides and the current index, so either input
// can be left empty to test the other.
SheetSide side(std::uint64_t sheet, SideFace face) {
    SheetSide s;
    s.sheet_index = sheet;
    s.face = face;
    return s;
}

TEST(StatusBar, TextsOfTwoJobsOnTwoDoubleSidedSheets) {
    App app;
    test::add_job(app, "three", 3);
    test::add_job(app, "one", 1);
    const std::vector<SheetSide> sides = {side(0, SideFace::Front), side(0, SideFace::Back),
                                          side(1, SideFace::Front), side(1, SideFace::Back)};
    // The index counts sides from 0, not paper: entry 1 is the back of sheet 0 and reads "sheet 2
    // of 4". Paper is the largest sheet_index plus one, 1 + 1 = 2, and the pages are 3 + 1 = 4.
    StatusTexts t = status_texts(app.job_list, sides, 1);
    EXPECT_EQ(t.side, "sheet 2 of 4 (back side)");
    EXPECT_EQ(t.pages, "4 pages");
    EXPECT_EQ(t.jobs, "jobs: 2");
    EXPECT_EQ(t.sheets, "sheets of paper: 2");
    EXPECT_EQ(status_texts(app.job_list, sides, 2).side, "sheet 3 of 4 (front side)");
    // Out of range: the count, but no face.
    EXPECT_EQ(status_texts(app.job_list, sides, 7).side, "sheet 8 of 4");
}

TEST(StatusBar, TextsOfOnePageAndOfAnEmptyDocument) {
    App app;
    test::add_job(app, "one", 1);
    // A one-sided sheet gets no face in brackets, unlike Front and Back.
    const std::vector<SheetSide> one = {side(0, SideFace::OneSided)};
    StatusTexts t = status_texts(app.job_list, one, 0);
    EXPECT_EQ(t.side, "sheet 1 of 1");
    EXPECT_EQ(t.pages, "1 page");
    EXPECT_EQ(t.jobs, "jobs: 1");
    EXPECT_EQ(t.sheets, "sheets of paper: 1");

    // Index 0 into an empty list must give "no sheets", not "sheet 1 of 0".
    t = status_texts(JobList{}, {}, 0);
    EXPECT_EQ(t.side, "no sheets");
    EXPECT_EQ(t.pages, "0 pages");
    EXPECT_EQ(t.jobs, "jobs: 0");
    EXPECT_EQ(t.sheets, "sheets of paper: 0");

    // A job without pages still counts as a job.
    App empty_job;
    test::add_job(empty_job, "none", 0);
    EXPECT_EQ(status_texts(empty_job.job_list, {}, 0).jobs, "jobs: 1");
}

TEST(StatusBar, SheetsCountTheLargestSheetNotTheSides) {
    // Copies repeat sheets but are not counted.
    const std::vector<SheetSide> sides = {side(0, SideFace::Front), side(2, SideFace::Front),
                                          side(1, SideFace::Front)};
    // The largest index is 2, so 2 + 1 = 3 sheets. It stands in the middle because the order must
    // not matter: going by the last entry would give 1 + 1 = 2.
    EXPECT_EQ(status_texts(JobList{}, sides, 0).sheets, "sheets of paper: 3");
}

TEST(ZoomCombo, LabelsRoundHalvesAwayFromZero) {
    EXPECT_EQ(zoom_label(ZoomMode::fit_page()), "fit page");
    EXPECT_EQ(zoom_label(ZoomMode::fit_width()), "fit width");
    EXPECT_EQ(zoom_label(ZoomMode::at_percent(33.3f)), "33%");
    EXPECT_EQ(zoom_label(ZoomMode::at_percent(100)), "100%");
    // 12.5 is exact in binary, so this is a true tie; rounding halves to even would give 12%.
    EXPECT_EQ(zoom_label(ZoomMode::at_percent(12.5f)), "13%");
    EXPECT_EQ(zoom_label(ZoomMode::at_percent(78.125f)), "78%");
    EXPECT_EQ(zoom_label(ZoomMode::at_percent(799.5f)), "800%");
}

TEST(ZoomCombo, ChoicesAndWhichIsMarked) {
    std::vector<std::string> labels;
    for (const ZoomChoice& c : zoom_choice_list()) labels.push_back(c.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"fit page", "fit width", "50%", "75%", "100%",
                                                "150%", "200%"}));
    // Collects every marked label, so comparing with a list of one also proves that no second
    // choice is marked.
    const auto marked = [](const ZoomMode& zoom) {
        std::vector<std::string> out;
        for (const ZoomChoice& c : zoom_choice_list()) {
            if (zoom_choice_marked(c, zoom)) out.push_back(c.label);
        }
        return out;
    };
    EXPECT_TRUE(marked(ZoomMode::at_percent(33.3f)).empty());
    // Being close to a listed percentage is not enough: 100.5 does not mark "100%".
    EXPECT_TRUE(marked(ZoomMode::at_percent(100.5f)).empty());
    EXPECT_EQ(marked(ZoomMode::at_percent(100)), std::vector<std::string>{"100%"});
    EXPECT_EQ(marked(ZoomMode::fit_page()), std::vector<std::string>{"fit page"});
    // A fitted zoom is marked by its kind, whatever percentage it carries.
    EXPECT_EQ(marked(ZoomMode{ZoomMode::Kind::FitWidth, 50.0f}),
              std::vector<std::string>{"fit width"});
    // Ties the list's own labels to zoom_label, so a new choice whose text and zoom disagree fails
    // here.
    for (const ZoomChoice& c : zoom_choice_list()) {
        EXPECT_EQ(zoom_label(c.zoom), c.label);
    }
}

}  // namespace
}  // namespace qb
