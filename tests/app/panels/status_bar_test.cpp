// The status bar's texts, the zoom combo's list, and the row drawn in a toolkit context
// without a window.
#include "app/panels/status_bar.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "app/commands_fixture.h"
#include "app/panels/regions.h"
#include "app/panels/widgets.h"
#include "fixtures/headless_ui.h"

namespace qb {
namespace {

// Sets only the sheet index, counted from 0, and the face. Two sides with the same index are the
// front and back of one piece of paper.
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
    // The last argument is an index into the sides, so 1 reads as "2 of 4" and takes its face from
    // the second entry. "sheet ... of 4" counts sides, while "sheets of paper" counts the distinct
    // indices 0 and 1, giving 2.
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
    // A one-sided sheet has no face to name, so the text ends after the count, without brackets.
    const std::vector<SheetSide> one = {side(0, SideFace::OneSided)};
    StatusTexts t = status_texts(app.job_list, one, 0);
    EXPECT_EQ(t.side, "sheet 1 of 1");
    EXPECT_EQ(t.pages, "1 page");
    EXPECT_EQ(t.jobs, "jobs: 1");
    EXPECT_EQ(t.sheets, "sheets of paper: 1");

    // With no sides, index 0 is itself out of range. The text must then be "no sheets" and not
    // "sheet 1 of 0".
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
    // The largest index is 2, so the count is 2 + 1 = 3. It stands in the middle of the list:
    // going by the last entry would give 1 + 1 = 2. The job list is empty, so the number comes
    // from the sides alone.
    EXPECT_EQ(status_texts(JobList{}, sides, 0).sheets, "sheets of paper: 3");
}

TEST(ZoomCombo, LabelsRoundHalvesAwayFromZero) {
    EXPECT_EQ(zoom_label(ZoomMode::fit_page()), "fit page");
    EXPECT_EQ(zoom_label(ZoomMode::fit_width()), "fit width");
    EXPECT_EQ(zoom_label(ZoomMode::at_percent(33.3f)), "33%");
    EXPECT_EQ(zoom_label(ZoomMode::at_percent(100)), "100%");
    // 12.5 is exact in a float, so this is a true half. Rounding halves to the even number would
    // give 12 here, whereas 799.5 becomes 800 under either rule.
    EXPECT_EQ(zoom_label(ZoomMode::at_percent(12.5f)), "13%");
    EXPECT_EQ(zoom_label(ZoomMode::at_percent(78.125f)), "78%");
    EXPECT_EQ(zoom_label(ZoomMode::at_percent(799.5f)), "800%");
}

TEST(ZoomCombo, ChoicesAndWhichIsMarked) {
    std::vector<std::string> labels;
    for (const ZoomChoice& c : zoom_choice_list()) labels.push_back(c.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"fit page", "fit width", "50%", "75%", "100%",
                                                "150%", "200%"}));
    // Collects every marked label instead of stopping at the first, so comparing with a list of
    // one also proves that no second entry is marked.
    const auto marked = [](const ZoomMode& zoom) {
        std::vector<std::string> out;
        for (const ZoomChoice& c : zoom_choice_list()) {
            if (zoom_choice_marked(c, zoom)) out.push_back(c.label);
        }
        return out;
    };
    EXPECT_TRUE(marked(ZoomMode::at_percent(33.3f)).empty());
    // A percentage has to equal the entry's: 100.5 is close to 100 but leaves the whole list
    // unmarked.
    EXPECT_TRUE(marked(ZoomMode::at_percent(100.5f)).empty());
    EXPECT_EQ(marked(ZoomMode::at_percent(100)), std::vector<std::string>{"100%"});
    EXPECT_EQ(marked(ZoomMode::fit_page()), std::vector<std::string>{"fit page"});
    // A fitted zoom is marked by its kind, whatever percentage it carries.
    EXPECT_EQ(marked(ZoomMode{ZoomMode::Kind::FitWidth, 50.0f}),
              std::vector<std::string>{"fit width"});
    // The label stored in the list and the one made by zoom_label() must agree, or the same zoom
    // would go by two names.
    for (const ZoomChoice& c : zoom_choice_list()) {
        EXPECT_EQ(zoom_label(c.zoom), c.label);
    }
}

// ---- The row drawn ----

class StatusBarRow : public testing::HeadlessUi {
  protected:
    // One frame of the bar at the bottom of a window `width` wide, the pointer at `pointer`.
    // Returns where the zoom combo box, the row's last item, went.
    ImRect frame(float width, std::string_view status, ImVec2 pointer = ImVec2(-100, -100)) {
        // ImGui takes in the display size and the pointer when a frame starts, so both are set
        // before next_frame(). The default pointer lies outside the window and hovers nothing.
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize.x = width;
        io.MousePos = pointer;
        next_frame();
        ImRect combo;
        WindowRegions regions(false);
        regions.bottom_bar(Region::StatusBar, [&] {
            status_bar(app_.job_list, sides_, 0, zoom_, status);
            // The item rectangle is that of the last widget submitted, so it has to be read
            // straight after status_bar(), while the bar is still the current window. Another
            // widget in between would replace it.
            combo = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            // ImGui works out ContentSize when a window begins, from what the frame before drew.
            // The value therefore lags one frame behind the row just submitted.
            bar_content_width_ = ImGui::GetCurrentWindow()->ContentSize.x;
        });
        return combo;
    }

    // Whether a hover text was shown in the last frame.
    static bool hover_text_shown() {
        // ImGui numbers its tooltip windows from 00 and keeps a window's record after it is last
        // shown. The lookup gives null until the first tooltip, and later only Active tells
        // whether it was submitted in this frame.
        const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        return tip && tip->Active;
    }

    void SetUp() override {
        // Goes first because GetIO() needs a current ImGui context.
        HeadlessUi::SetUp();
        ImGui::GetIO().MouseDrawCursor = false;
        test::add_job(app_, "quarterly", 36);
        sides_ = {side(0, SideFace::Front), side(0, SideFace::Back)};
    }

    App app_;
    std::vector<SheetSide> sides_;
    ZoomMode zoom_ = ZoomMode::fit_page();
    float bar_content_width_ = 0;
};

TEST_F(StatusBarRow, TheZoomBoxStaysWholeAtTheRightEndPastALongStatus) {
    const std::string saved = "Saved /home/someone/Documents/";
    // The prefix has 30 characters and the ending 4, so 166 letters fill the text up to 200, far
    // more than either width below has room for.
    const std::string status = saved + std::string(200 - saved.size() - 4, 'q') + ".qbs";
    ASSERT_EQ(status.size(), 200u);
    const float margin = region_frame(Region::StatusBar, false).margin_x;
    for (const float width : {820.0f, 1280.0f}) {
        for (const std::string_view text : {std::string_view(status), std::string_view("Ready")}) {
            ImRect combo;
            for (int i = 0; i < 3; ++i) combo = frame(width, text);  // the bar settles
            // The box has to end at the margin whatever the length of the status: at width 820 its
            // right edge is 820 less one margin, for the long text and for "Ready" alike.
            EXPECT_FLOAT_EQ(combo.Max.x, width - margin) << width << " " << text.size();
            EXPECT_FLOAT_EQ(combo.GetWidth(), kZoomComboWidth) << width << " " << text.size();
            // Nothing reaches past the zoom box.
            EXPECT_LE(bar_content_width_, width - 2 * margin) << width << " " << text.size();

            // Only the long text is cut, so the hover check is left out for "Ready".
            if (text.size() != status.size()) continue;
            // The pointer on the end of the cut status text shows the whole text.
            const float label_w = ImGui::CalcTextSize("zoom:").x;
            const float spacing = ImGui::GetStyle().ItemSpacing.x;
            // Works back from the box: one spacing, the "zoom:" label, another spacing, then 10
            // pixels into the end of the status text.
            const ImVec2 on_text(combo.Min.x - label_w - 2 * spacing - 10.0f, combo.GetCenter().y);
            // The pointer rests there for two frames because ImGui finds the hovered window from
            // the windows the previous frame left.
            frame(width, text, on_text);
            frame(width, text, on_text);
            EXPECT_TRUE(hover_text_shown()) << width;
            // Takes the pointer off the bar again, so the next pass starts with nothing hovered.
            frame(width, text);
        }
    }
}

// Adds nothing to the fixture; measuring text needs the font of its toolkit context.
class FittedText : public testing::HeadlessUi {};

TEST_F(FittedText, CutsAtAWholeCharacterWithAnEllipsis) {
    const auto width = [](const std::string& s) { return ImGui::CalcTextSize(s.c_str()).x; };
    EXPECT_EQ(fitted_text("Ready", 200), "Ready");
    // Room exactly equal to the text's width counts as enough, so nothing is cut.
    EXPECT_EQ(fitted_text("Ready", width("Ready")), "Ready");
    EXPECT_EQ(fitted_text("", 0), "");
    EXPECT_EQ(fitted_text("Ready", 1), "");  // not even the ellipsis fits
    const std::string ellipsis = "\u2026";
    const std::vector<std::string> texts = {
        std::string(300, 'w'), "\u00e9t\u00e9 " + std::string(100, 'x'),
        std::string(60, ' ') + "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"};
    // What fits depends on the font, so each pass measures first and picks the expected result:
    // the whole text, nothing, or a cut text with the ellipsis.
    for (const std::string& text : texts) {
        for (const float room : {5.0f, 37.5f, 80.0f, 200.0f, 400.0f}) {
            const std::string fitted = fitted_text(text, room);
            if (width(text) <= room) {
                EXPECT_EQ(fitted, text);
                continue;
            }
            if (width(ellipsis) > room) {
                EXPECT_EQ(fitted, "");
                continue;
            }
            // Has to stop the test on failure: the subtraction below would wrap around if the
            // result were shorter than the ellipsis.
            ASSERT_TRUE(fitted.ends_with(ellipsis)) << fitted;
            const std::string kept = fitted.substr(0, fitted.size() - ellipsis.size());
            EXPECT_TRUE(text.starts_with(kept)) << fitted;
            EXPECT_LE(width(fitted), room) << fitted;
            // Never half a character, and as much as fits: one character more would reach
            // past the edge, or end on it.
            ASSERT_LT(kept.size(), text.size());
            // Steps over UTF-8 continuation bytes (10xxxxxx) so that next ends after one whole
            // character. For an "é", stored as C3 A9, it moves from one byte past the cut to two.
            std::size_t next = kept.size() + 1;
            EXPECT_NE(static_cast<unsigned char>(text[kept.size()]) & 0xC0, 0x80) << fitted;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) {
                ++next;
            }
            EXPECT_GE(width(text.substr(0, next) + ellipsis), room) << fitted;
        }
    }
}

}  // namespace
}  // namespace qb
