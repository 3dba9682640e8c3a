// The toolbar's tables: button sizes and looks, which buttons are enabled and selected, and
// what each click does to the state; and the button widget in a toolkit without a window.
#include "app/panels/toolbar.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <variant>
#include <vector>

#include "app/commands_fixture.h"
#include "app/panels/widgets.h"
#include "app/ui/theme.h"
#include "fixtures/headless_ui.h"

namespace qb {
namespace {

using T = ToolbarItem;

// Compares the toolbar's tables with literal values, then follows clicks into the state and into
// drawn frames. The table tests hand labels, flags or an App straight to the size, look and state
// functions. The action tests send items through toolbar_action and read the fields it changed;
// the placement test calls insert_blank_page directly. The ToolbarWidget fixture draws real frames
// and searches the vertices of the latest one for colours. def_of records a failure for an unknown
// item and still returns the first button, so its caller gets a valid reference.
const ToolbarButtonDef& def_of(ToolbarItem item) {
    for (const ToolbarButtonDef& d : toolbar_buttons()) {
        if (d.item == item) return d;
    }
    ADD_FAILURE() << "no button " << static_cast<int>(item);
    return toolbar_buttons().front();
}

// One walk over the table gathers the labels, the separators and the total width, so a button that
// is added, moved or renamed shows up in the literals below. The row comes to 17 * 58 + 3 * 70 =
// 1196 pixels.
TEST(Toolbar, TwentyButtonsWithFourSeparatorsAndTheirWidths) {
    std::vector<std::string> labels, after;
    float row = 0;
    for (const ToolbarButtonDef& d : toolbar_buttons()) {
        labels.push_back(d.label);
        if (d.separator_after) after.push_back(d.label);
        row += toolbar_button_size(d.label).x;
        EXPECT_EQ(toolbar_button_size(d.label).y, 50.0f) << d.label;
    }
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "Print",    "Print & Close", "Bypass",   "Save",      "PDF",
                          "Open",     "Settings",      "Previous", "Next",      "Delete",
                          "Rotate",   "New page",      "Undo",     "Redo",      "Zoom in",
                          "Zoom out", "Thumbnails",    "Hand",     "Text Note", "Full Screen"}));
    EXPECT_EQ(after, (std::vector<std::string>{"Settings", "Next", "New page", "Redo"}));
    // Three labels of 10 bytes or more are wide; "Text Note" (9 bytes) is not.
    EXPECT_EQ(row, 17 * 58.0f + 3 * 70.0f);
    // The first entry spells out the pair type, and the braced ones after it take theirs from
    // that. "123456789" and the empty label are not in the table: the width follows from the text
    // alone, with the step between 9 and 10 bytes.
    for (const auto& [label, width] : {std::pair{"Thumbnails", 70.0f},
                                       {"Full Screen", 70.0f},
                                       {"Print & Close", 70.0f},
                                       {"New page", 58.0f},
                                       {"Text Note", 58.0f},
                                       {"123456789", 58.0f},
                                       {"", 58.0f}}) {
        EXPECT_EQ(toolbar_button_size(label).x, width) << label;
    }
    // EXPECT_STREQ treats a null pointer as equal to null but not to an empty string, so this asks
    // for no tooltip at all, not a blank one.
    EXPECT_STREQ(def_of(T::Settings).tooltip, nullptr);
    EXPECT_STREQ(def_of(T::Delete).tooltip, "Delete Page / note (Delete)");
}

TEST(Toolbar, ButtonLooksInBothThemes) {
    // Bits that pack the four flags of a button into one number, which also ends up in the failure
    // text: enabled, selected and dark is 1 + 2 + 8 = 11, reported as "Hand 11". Without kDark the
    // light theme applies.
    constexpr int kOn = 1, kSelected = 2, kHovered = 4, kDark = 8;
    const Rgb accent{232, 128, 30};
    const Rgb dark_selected{110, 62, 20}, light_selected{255, 222, 190};
    const Rgb dark_hover{70, 50, 30}, light_hover{255, 238, 220};
    const Rgb dark_icon{130, 170, 230}, light_icon{60, 90, 140};
    const Rgb dark_text{225, 225, 225}, light_text{55, 60, 70};
    const Rgb dark_off_icon{95, 95, 95}, light_off_icon{190, 190, 190};
    const Rgb dark_off_text{100, 100, 100}, light_off_text{185, 185, 185};
    const std::optional<Rgb> none;
    struct Case {
        const char* label;
        int state;
        std::optional<Rgb> fill, stroke;
        Rgb icon, text;
    };
    // A selected button that is also hovered keeps the selected fill, and the outline goes with
    // selection, not with hover. The icon and text colours depend on the theme and on being
    // enabled, apart from the accent icons near the end.
    const Case cases[] = {
        {"Hand", kOn | kSelected | kDark, dark_selected, accent, dark_icon, dark_text},
        {"Hand", kOn | kSelected | kHovered, light_selected, accent, light_icon, light_text},
        {"Save", kOn | kHovered | kDark, dark_hover, none, dark_icon, dark_text},
        {"Save", kOn | kHovered, light_hover, none, light_icon, light_text},
        {"Save", kOn, none, none, light_icon, light_text},
        // Disabled: grey, and no hover fill.
        {"Next", kHovered | kDark, none, none, dark_off_icon, dark_off_text},
        {"Next", kHovered, none, none, light_off_icon, light_off_text},
        // Selected counts even when disabled.
        {"Next", kSelected, light_selected, accent, light_off_icon, light_off_text},
        // The accent icon goes by the label: its first five bytes "Print", or exactly "Bypass".
        {"Print", kOn, none, none, accent, light_text},
        {"Print & Close", kOn | kDark, none, none, accent, dark_text},
        {"Printers", kOn | kDark, none, none, accent, dark_text},
        {"Bypass", kOn | kSelected | kDark, dark_selected, accent, accent, dark_text},
        {"Bypass!", kOn | kDark, none, none, dark_icon, dark_text},
        {"Prin", kOn | kDark, none, none, dark_icon, dark_text},
    };
    for (const Case& c : cases) {
        const ToolbarButtonLook look =
            toolbar_button_look(c.label, (c.state & kOn) != 0, (c.state & kSelected) != 0,
                                (c.state & kHovered) != 0, (c.state & kDark) != 0);
        const std::string name = std::string(c.label) + " " + std::to_string(c.state);
        EXPECT_EQ(look.fill, c.fill) << name;
        EXPECT_EQ(look.stroke, c.stroke) << name;
        EXPECT_EQ(look.icon, c.icon) << name;
        EXPECT_EQ(look.label, c.text) << name;
        // The check mark needs the whole label, unlike the accent icon: "Printers" gets the accent
        // but no mark.
        EXPECT_EQ(look.check_mark, std::string(c.label) == "Print & Close") << name;
    }
}

using test::with_sides;

// The second argument of with_sides is the current side counted from 0, so with_sides(3, 2) stands
// on the last of three. The cases without sides matter because a last index computed as an
// unsigned size minus one would wrap around and leave Next enabled.
TEST(Toolbar, EnabledStates) {
    struct Case {
        const char* name;
        App app;
        ToolbarItem item;
        bool enabled;
    };
    // States that need more than a side count are prepared here and moved into the table below.
    App note_selected = with_sides(1, 0);
    note_selected.selected_note = NoteSelection{1, 0};
    App page_selected = with_sides(1, 0);
    page_selected.selected_page = 3;
    App with_undo = with_sides(1, 0);
    with_undo.undo_stack.emplace_back();
    App with_redo = with_sides(1, 0);
    with_redo.redo_stack.emplace_back();
    Case cases[] = {
        {"previous on the first side", with_sides(3, 0), T::Previous, false},
        {"previous on the second side", with_sides(3, 1), T::Previous, true},
        {"next on the last side", with_sides(3, 2), T::Next, false},
        {"next before the last side", with_sides(3, 1), T::Next, true},
        {"next without sides", with_sides(0, 0), T::Next, false},
        {"previous without sides", with_sides(0, 0), T::Previous, false},
        {"rotate without sides", with_sides(0, 0), T::Rotate, false},
        {"rotate with sides, nothing selected", with_sides(2, 0), T::Rotate, true},
        {"delete with nothing selected", with_sides(2, 0), T::Delete, false},
        {"delete with a note", std::move(note_selected), T::Delete, true},
        {"delete with a page", std::move(page_selected), T::Delete, true},
        {"undo without snapshots", with_sides(1, 0), T::Undo, false},
        {"undo with a snapshot", std::move(with_undo), T::Undo, true},
        {"redo without snapshots", with_sides(1, 0), T::Redo, false},
        {"redo with a snapshot", std::move(with_redo), T::Redo, true},
        {"print without sides", with_sides(0, 0), T::Print, true},
        {"new page without sides", with_sides(0, 0), T::NewPage, true},
        {"zoom without sides", with_sides(0, 0), T::ZoomIn, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toolbar_button_state(c.app, c.item).enabled, c.enabled) << c.name;
    }
}

// A fresh App has no button selected. The five flags are then set together, which shows that they
// do not exclude one another, and the labels come back in table order, not in the order of the
// assignments. For Text Note the pending preset must match by name; another pending preset leaves
// the button unselected.
TEST(Toolbar, SelectedStatesFollowTheirFlags) {
    App app;
    for (const ToolbarButtonDef& d : toolbar_buttons()) {
        EXPECT_FALSE(toolbar_button_state(app, d.item).selected) << d.label;
    }
    app.settings.bypass = true;
    app.show_thumbnails = true;
    app.hand_tool = true;
    app.full_screen = true;
    app.pending_note = "Text Note";
    std::vector<std::string> selected;
    for (const ToolbarButtonDef& d : toolbar_buttons()) {
        if (toolbar_button_state(app, d.item).selected) selected.push_back(d.label);
    }
    EXPECT_EQ(selected, (std::vector<std::string>{"Bypass", "Thumbnails", "Hand", "Text Note",
                                                  "Full Screen"}));
    app.pending_note = "Sticky Note";
    EXPECT_FALSE(toolbar_button_state(app, T::TextNote).selected);
}

TEST(Toolbar, ZoomStepsFromTheirBase) {
    struct Case {
        const char* name;
        ZoomMode zoom;
        ToolbarItem item;
        float previous;
        float expected;
    };
    const Case cases[] = {
        {"in from fit page at 32 %", ZoomMode::fit_page(), T::ZoomIn, 32.0f, 40.0f},
        {"in from fit width at 62.5 %", ZoomMode::fit_width(), T::ZoomIn, 62.5f, 78.125f},
        {"in from 700 stops at 800", ZoomMode::at_percent(700), T::ZoomIn, 32.0f, 800.0f},
        {"out from 11 stops at 10", ZoomMode::at_percent(11), T::ZoomOut, 32.0f, 10.0f},
        {"out from 100, previous ignored", ZoomMode::at_percent(100), T::ZoomOut, 32.0f, 80.0f},
    };
    for (const Case& c : cases) {
        App app;
        app.zoom = c.zoom;
        toolbar_action(app, c.item, nullptr, c.previous);
        EXPECT_EQ(app.zoom, ZoomMode::at_percent(c.expected)) << c.name;
        EXPECT_FALSE(app.dirty) << c.name;
    }
}

// Any pending preset is cleared by the click, whichever it is, and Text Note is set when none is
// pending. Coming from "Sticky Note" it therefore takes two clicks to arm Text Note, and a third
// disarms it.
TEST(Toolbar, TextNoteFirstDropsAnotherPendingPreset) {
    App app;
    app.pending_note = "Sticky Note";
    toolbar_action(app, T::TextNote, nullptr, 100);
    EXPECT_FALSE(app.pending_note.has_value());
    toolbar_action(app, T::TextNote, nullptr, 100);
    EXPECT_EQ(app.pending_note, "Text Note");
    toolbar_action(app, T::TextNote, nullptr, 100);
    EXPECT_FALSE(app.pending_note.has_value());
}

TEST(Toolbar, TogglesAndTheirSideEffects) {
    App app;
    // A pan other than zero, so that the reset done by the Thumbnails click can be seen.
    app.pan = PanOffset{30, -12};
    const std::uint64_t generation = app.generation;
    toolbar_action(app, T::Bypass, nullptr, 100);
    EXPECT_TRUE(app.settings.bypass);
    EXPECT_EQ(app.generation, generation + 1);
    EXPECT_TRUE(app.dirty);
    toolbar_action(app, T::Thumbnails, nullptr, 100);
    EXPECT_TRUE(app.show_thumbnails);
    EXPECT_EQ(app.pan.x, 0.0f);
    EXPECT_EQ(app.pan.y, 0.0f);
    toolbar_action(app, T::Hand, nullptr, 100);
    toolbar_action(app, T::FullScreen, nullptr, 100);
    toolbar_action(app, T::Settings, nullptr, 100);
    EXPECT_TRUE(app.hand_tool);
    EXPECT_TRUE(app.full_screen);
    EXPECT_TRUE(app.show_settings);
    toolbar_action(app, T::Hand, nullptr, 100);
    toolbar_action(app, T::FullScreen, nullptr, 100);
    toolbar_action(app, T::Bypass, nullptr, 100);
    EXPECT_FALSE(app.hand_tool);
    EXPECT_FALSE(app.full_screen);
    EXPECT_FALSE(app.settings.bypass);
    // Two clicks on Bypass account for the whole increase, so the thumbnails, hand, full screen
    // and settings clicks in between leave the generation alone.
    EXPECT_EQ(app.generation, generation + 2);
    // None of them is an edit of the jobs.
    EXPECT_TRUE(app.undo_stack.empty());
}

// Runs the buttons in sequence on one App, so each step builds on the state left by the one
// before. layout_rebuild has to come first, because the moves need the sides it makes. Three pages
// give three sides, and the third Next finds no further side and stays at index 2.
TEST(Toolbar, MovesBetweenSidesAndRotatesThroughTheCommands) {
    App app;
    sample_job(app.job_list, "Doc", 3, 1, PaperSize::A4);
    layout_rebuild(app);
    ASSERT_EQ(app.sides.size(), 3u);
    toolbar_action(app, T::Next, nullptr, 100);
    toolbar_action(app, T::Next, nullptr, 100);
    toolbar_action(app, T::Next, nullptr, 100);
    EXPECT_EQ(app.current_side, 2u);
    toolbar_action(app, T::Previous, nullptr, 100);
    EXPECT_EQ(app.current_side, 1u);
    // Nothing selected: the first page of the current side turns.
    toolbar_action(app, T::Rotate, nullptr, 100);
    EXPECT_EQ(app.job_list.jobs[0].pages[1].rotation, 1);
    // The four moves before the rotation left no snapshot, so this one belongs to the rotation and
    // is what Undo takes back.
    EXPECT_EQ(app.undo_stack.size(), 1u);
    toolbar_action(app, T::Undo, nullptr, 100);
    EXPECT_EQ(app.job_list.jobs[0].pages[1].rotation, 0);
    toolbar_action(app, T::Redo, nullptr, 100);
    EXPECT_EQ(app.job_list.jobs[0].pages[1].rotation, 1);
    // An explicit selection decides what Delete removes: the first page goes although the current
    // side is the second.
    app.selected_page = app.job_list.jobs[0].pages[0].id;
    toolbar_action(app, T::Delete, nullptr, 100);
    EXPECT_EQ(app.job_list.jobs[0].pages.size(), 2u);
    EXPECT_EQ(app.status, "Page deleted");
}

// The blank page goes right after the selected page: index 1 selected in a job of three puts it at
// index 2. Without a usable selection it is appended to the last job, here index 2 of the job with
// two pages, and with no job at all a new one is made for it.
TEST(Toolbar, NewPagePlacement) {
    struct Case {
        const char* name;
        std::vector<std::size_t> jobs;     // pages of each job
        std::optional<std::size_t> job;    // of the selected page
        std::optional<std::size_t> index;  // of the selected page in its job
        bool stale_selection = false;      // a selected page that no job holds
        std::size_t expect_job, expect_index;
    };
    const Case cases[] = {
        {"no job: a new job", {}, {}, {}, false, 0, 0},
        {"middle of a job", {3, 2}, 0, 1, false, 0, 2},
        {"last page of a job", {3, 2}, 0, 2, false, 0, 3},
        {"nothing selected: end of the last job", {3, 2}, {}, {}, false, 1, 2},
        {"selection gone: end of the last job", {3, 2}, {}, {}, true, 1, 2},
    };
    for (const Case& c : cases) {
        App app;
        app.settings.paper = PaperSize::Legal;
        std::vector<std::vector<std::uint64_t>> ids;
        for (std::size_t i = 0; i < c.jobs.size(); ++i) {
            ids.push_back(test::add_job(app, "job " + std::to_string(i), c.jobs[i]));
        }
        if (c.job) app.selected_page = ids[*c.job][*c.index];
        if (c.stale_selection) app.selected_page = 999;
        // next_page_id holds the id given out last, not the next free one. The new page gets that
        // value plus one, and the counter must then equal the new page's id.
        const std::uint64_t next = app.job_list.next_page_id + 1;
        const std::uint64_t generation = app.generation;
        const std::size_t before = total_pages(app.job_list);

        insert_blank_page(app);

        ASSERT_EQ(total_pages(app.job_list), before + 1) << c.name;
        // The fatal checks come before the subscripts they protect, since indexing a vector past
        // its end is undefined. They also end the test, so later cases do not run after such a
        // failure.
        ASSERT_LT(c.expect_job, app.job_list.jobs.size()) << c.name;
        const Job& job = app.job_list.jobs[c.expect_job];
        ASSERT_LT(c.expect_index, job.pages.size()) << c.name;
        const Page& page = job.pages[c.expect_index];
        EXPECT_EQ(page.id, next) << c.name;
        EXPECT_EQ(app.job_list.next_page_id, next) << c.name;
        // Legal paper is 8.5 by 14 inches, at 72 points to the inch 612 by 1008. The size comes
        // from the paper setting made above.
        EXPECT_EQ(page.w, 612.0f) << c.name;
        EXPECT_EQ(page.h, 1008.0f) << c.name;
        EXPECT_EQ(page.rotation, 0) << c.name;
        EXPECT_TRUE(page.notes.empty()) << c.name;
        EXPECT_TRUE(std::holds_alternative<PageContent::Blank>(page.content.value)) << c.name;
        // The new page becomes the selected one, so inserting again would place the next blank
        // page behind it.
        EXPECT_EQ(app.selected_page, next) << c.name;
        EXPECT_EQ(app.generation, generation + 1) << c.name;
        EXPECT_TRUE(app.dirty) << c.name;
        // The same value is expected in the cases where the page lands in job 1.
        EXPECT_EQ(app.selected_job, std::optional<std::uint32_t>(0)) << c.name;
        // One snapshot, of the jobs before the insertion.
        ASSERT_EQ(app.undo_stack.size(), 1u) << c.name;
        EXPECT_EQ(total_pages(app.undo_stack.back()), before) << c.name;
        if (c.jobs.empty()) {
            EXPECT_EQ(job.name, "untitled");
            EXPECT_EQ(job.pages.size(), 1u);
        }
    }
}

// The widget in a toolkit window of its own, without a screen.
class ToolbarWidget : public testing::HeadlessUi {
  protected:
    // Draws one button at the window's top-left and returns its response.
    ButtonResponse draw(const char* label, bool enabled, bool selected) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(200, 100));
        ImGui::Begin("Widget", nullptr, ImGuiWindowFlags_NoDecoration);
        const ButtonResponse r = toolbar_button("\U0001F5B6", label, enabled, selected);
        // The list belongs to the window and is refilled when the window is begun in a later
        // frame. drawn_in must therefore be called after the draw it is about and before the next
        // one.
        list_ = ImGui::GetWindowDrawList();
        ImGui::End();
        return r;
    }
    // Whether any vertex of the window's drawing has the colour.
    bool drawn_in(Rgb c) const {
        // The comparison includes full opacity, so a faded edge vertex of the same colour does not
        // count as a match.
        const ImU32 col = IM_COL32(c.r, c.g, c.b, 255);
        for (const ImDrawVert& v : list_->VtxBuffer) {
            if (v.col == col) return true;
        }
        return false;
    }
    // One frame with the pointer at `pos`, the primary button held or not.
    ButtonResponse frame(ImVec2 pos, bool down, const char* label, bool enabled) {
        // The toolkit reads its input when the frame begins.
        ImGui::GetIO().MousePos = pos;
        ImGui::GetIO().MouseDown[0] = down;
        next_frame();
        return draw(label, enabled, false);
    }
    // Presses and releases the primary button on the button; whether it reported a click.
    bool click(const char* label, bool enabled) {
        // Drawn once just to learn where the button lies; the pointer is then aimed at its middle.
        const ButtonResponse placed = draw(label, enabled, false);
        const ImVec2 centre((placed.min.x + placed.max.x) / 2, (placed.min.y + placed.max.y) / 2);
        bool clicked = false;
        // Two frames each of hovering, holding and released. The toolkit finds the window under
        // the pointer from the previous frame's windows, so hovering needs a frame to settle, and
        // a button normally reports its click in the one frame of the release. That is why the
        // results are gathered over all six frames.
        for (bool down : {false, false, true, true, false, false}) {
            clicked |= frame(centre, down, label, enabled).clicked;
        }
        // A further frame with the button up reads the hover state apart from the press, and
        // leaves its drawing for the colour checks that follow.
        hovered_ = frame(centre, false, label, enabled).hovered;
        return clicked;
    }
    ImDrawList* list_ = nullptr;
    bool hovered_ = false;
};

TEST_F(ToolbarWidget, SizeAndSelectedFillInBothThemes) {
    for (bool dark : {false, true}) {
        apply_visuals(ImGui::GetStyle(), visuals_for(dark));
        next_frame();
        EXPECT_EQ(ui_is_dark(), dark);
        const ButtonResponse r = draw("Thumbnails", true, true);
        EXPECT_EQ(r.max.x - r.min.x, 70.0f);
        EXPECT_EQ(r.max.y - r.min.y, 50.0f);
        EXPECT_TRUE(drawn_in(dark ? Rgb{110, 62, 20} : Rgb{255, 222, 190})) << dark;
        EXPECT_TRUE(drawn_in(Rgb{232, 128, 30})) << dark;                             // the outline
        EXPECT_TRUE(drawn_in(dark ? Rgb{130, 170, 230} : Rgb{60, 90, 140})) << dark;  // icon
        EXPECT_FALSE(drawn_in(Rgb{40, 150, 60})) << dark;  // no check mark
        // A second Begin of the same window within one frame appends to its drawing. Without a new
        // frame the selected fill of "Thumbnails" would still be in the list, and the last check
        // of the loop would fail.
        next_frame();
        draw("Print & Close", true, false);
        EXPECT_TRUE(drawn_in(Rgb{40, 150, 60})) << dark;
        EXPECT_FALSE(drawn_in(dark ? Rgb{110, 62, 20} : Rgb{255, 222, 190})) << dark;
    }
}

TEST_F(ToolbarWidget, OnlyAnEnabledButtonTakesClicks) {
    EXPECT_TRUE(click("Next", true));
    EXPECT_TRUE(hovered_);
    // click draws before it starts a frame of its own, so a new frame is needed here to keep that
    // first draw from being added behind the button already in the window.
    next_frame();
    EXPECT_FALSE(click("Next", false));
    // A disabled button still knows the pointer rests on it (for its tooltip), but draws no
    // hover fill.
    EXPECT_TRUE(hovered_);
    EXPECT_FALSE(drawn_in(Rgb{70, 50, 30}));
    // This is the dark theme's grey for a disabled icon. Finding it also shows that the dark theme
    // is in force, without which the absence of the dark hover fill would prove nothing.
    EXPECT_TRUE(drawn_in(Rgb{95, 95, 95}));
}

}  // namespace
}  // namespace qb
