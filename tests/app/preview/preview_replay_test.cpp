// The preview and the shortcuts fed by a real toolkit context, with recorded pointer
// sequences: a press, moves past the drag threshold, a release, and keys during the drag.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <vector>

#include "app/frame.h"
#include "app/preview/preview.h"
#include "app/shortcuts.h"
#include "fixtures/headless_ui.h"

namespace qb {
namespace {

struct PointerEvent {
    float x = 0;
    float y = 0;
    bool down = false;  // the primary button
};

// Frames of a toolkit context without a window, one for each recorded pointer event.
class PointerReplay : public testing::HeadlessUi {
  protected:
    // One frame with the pointer at `event`; `body` runs inside a window that covers the
    // display without padding, as the central panel does.
    void frame(const PointerEvent& event, const std::function<void()>& body) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(event.x, event.y);
        io.MouseDown[0] = event.down;
        time_ += io.DeltaTime;
        next_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("Central", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings);
        ImGui::PopStyleVar();
        body();
        ImGui::End();
    }
    double time() const { return time_; }

  private:
    double time_ = 0;
};

class PreviewReplay : public PointerReplay {
  protected:
    void SetUp() override {
        PointerReplay::SetUp();
        app.settings.layout = LayoutMode::OneUp;
        Job job{"first", {}};
        Page page;
        page.w = 306;
        page.h = 792;
        for (int i = 0; i < 3; ++i) {
            page.id = app.job_list.issue_page_id();
            job.pages.push_back(page);
        }
        app.job_list.jobs = {job};
        app.generation = 2;
        layout_rebuild(app);  // three sides
        // Pages 1 and 2 side by side: the screen shows side point q at (100, 50) + q / 2.
        placed = {
            Placed{{0, 0, 306, 792}, {10, 10, 286, 772}, 1, Transform::translation(0, 0)},
            Placed{{306, 0, 306, 792}, {316, 10, 286, 772}, 2, Transform::translation(306, 0)}};
    }

    // Screen point of a page point on page 1 or 2.
    static PointerEvent at_page(std::uint64_t id, float x, float y, bool down) {
        return {100 + ((id == 2 ? 306 : 0) + x) * 0.5f, 50 + y * 0.5f, down};
    }

    // Plays the events, one a frame, through the preview's area and pointer handling; the
    // page moves that drops asked for are collected, and `during` runs in every frame.
    // With `thumbnails` the same pages are one thumbnail tile, dragged with the hand tool.
    void play(const std::vector<PointerEvent>& events, const std::function<void()>& during = {},
              bool thumbnails = false) {
        const ThumbnailTile tile{{100, 50, 406, 446}, 0, 0.5f, placed};
        for (const PointerEvent& e : events) {
            frame(e, [&] {
                const bool released = ImGui::InvisibleButton("##preview", ImVec2(1000, 600));
                const PreviewResponse r = read_preview_response(released, time());
                const SingleViewFrame f{{0, 0, 1000, 600}, tile.view(), placed, 396, 552, 50};
                const PointerOutcome out = thumbnails ? thumbnails_pointer(app, {&tile, 1}, r)
                                                      : single_view_pointer(app, f, r);
                if (out.move) moves.push_back(*out.move);
                if (during) during();
            });
        }
    }

    App app;
    std::vector<Placed> placed;
    std::vector<PageMove> moves;
};

TEST_F(PreviewReplay, AQuickDragFromANotesEdgeMovesTheNoteWithThePointer) {
    Note n = note_from_preset("Confidential");
    n.x = 150;
    n.y = 300;
    n.w = 100;
    n.h = 40;
    page_by_id_mut(app.job_list, 2)->notes.push_back(n);
    // Pressed just inside the note's left edge, then 10 px to the left in one frame, where
    // the pointer is over the bare page; then 4 px more.
    play({at_page(2, 102, 300, false), at_page(2, 102, 300, false), at_page(2, 102, 300, true),
          at_page(2, 82, 300, true), at_page(2, 74, 300, true), at_page(2, 74, 300, false)});
    EXPECT_EQ(app.selected_note, (NoteSelection{2, 0}));
    const Note& moved = page_by_id(app.job_list, 2)->notes[0];
    EXPECT_FLOAT_EQ(moved.x, 150 - 28);  // as far as the pointer went, in page points
    EXPECT_FLOAT_EQ(moved.y, 300);
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(app.undo_stack.size(), 1u);
}

TEST_F(PreviewReplay, APagePressedNearItsEdgeIsTheOneDraggedAndSevenPixelsDrop) {
    // Pressed on page 1 near its right edge, released 7 px to the right over the gap by
    // page 2: page 1 goes before page 2.
    // In both views.
    for (bool thumbnails : {false, true}) {
        SCOPED_TRACE(thumbnails ? "thumbnails" : "single side");
        app.selected_page.reset();
        app.hand_tool = thumbnails;
        moves.clear();
        const PointerEvent press = at_page(1, 294, 400, true);
        const PointerEvent there{press.x + 7, press.y, true};
        play({{press.x, press.y, false},
              {press.x, press.y, false},
              press,
              there,
              {there.x, there.y, false}},
             {}, thumbnails);
        EXPECT_EQ(app.selected_page, 1u);
        EXPECT_EQ(moves, std::vector<PageMove>{(PageMove{1, 2, false})});
    }
}

TEST_F(PreviewReplay, KeysPressedDuringADragReachTheShortcuts) {
    app.selected_page = 1;
    // A page drag, held over several frames; Page Down and Delete are pressed mid-way.
    const PointerEvent press = at_page(1, 150, 400, true);
    std::vector<PointerEvent> events{{press.x, press.y, false}, {press.x, press.y, false}, press};
    for (int i = 1; i <= 6; ++i) events.push_back({press.x + 5.0f * float(i), press.y, true});
    int count = 0;
    std::vector<Command> commands;
    play(events, [&] {
        if (++count != 6) return;
        ASSERT_TRUE(app.drag.has_value());
        EXPECT_TRUE(ImGui::GetIO().WantCaptureKeyboard);  // the toolkit holds the area
        PressedKeys keys;
        keys.record(GLFW_KEY_PAGE_DOWN, GLFW_PRESS, 0);
        keys.record(GLFW_KEY_DELETE, GLFW_PRESS, 0);
        if (shortcuts_have_keyboard()) {
            apply_shortcuts(app, keys, 50, [&](Command c) { commands.push_back(c); });
        }
    });
    EXPECT_EQ(app.current_side, 1u);
    EXPECT_EQ(commands, std::vector<Command>{Command::DeleteSelection});
}

using ShortcutKeyboard = PointerReplay;

TEST_F(ShortcutKeyboard, ATextFieldWithTheFocusKeepsTheKeys) {
    char text[32] = "";
    std::vector<bool> free;
    // Click into the text field, then a frame later look at the keyboard.
    const std::vector<PointerEvent> events{
        {20, 10, false}, {20, 10, false}, {20, 10, true}, {20, 10, false}, {20, 10, false}};
    for (const PointerEvent& e : events) {
        frame(e, [&] {
            ImGui::InputText("##field", text, sizeof text);
            free.push_back(shortcuts_have_keyboard());
        });
    }
    EXPECT_TRUE(free.front());
    EXPECT_FALSE(free.back());
}

}  // namespace
}  // namespace qb
