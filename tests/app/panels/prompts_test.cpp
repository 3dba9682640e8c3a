// The prompts' sentences and their buttons in a toolkit without a window.
#include "app/panels/prompts.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/panels/widgets.h"
#include "fixtures/headless_ui.h"

namespace qb {
namespace {

// Compares the prompts' wording as plain strings, then draws each prompt in a headless toolkit and
// clicks it through scripted frames. The click helper learns where the prompt's last item lies
// from one frame and aims the pointer there in the next, so position always lags drawing by a
// frame. The tests run each prompt in both states and expect the click to count only when nothing
// is running or busy.
TEST(Prompts, UpdateSentenceWithAndWithoutNotes) {
    EXPECT_EQ(update_sentence("0.4.0", ""), "Quirebind 0.4.0 is available (you have 0.3.2).");
    EXPECT_EQ(update_sentence("0.4.0", "Faster booklets."),
              "Quirebind 0.4.0 is available (you have 0.3.2): Faster booklets.");
    // Texts from the update location stay as they are, braces and percent signs too.
    EXPECT_EQ(update_sentence("{}", "%s%n {0} {:>9999999}"),
              "Quirebind {} is available (you have 0.3.2): %s%n {0} {:>9999999}");
}

TEST(Prompts, PrinterSentence) {
    EXPECT_EQ(install_printer_sentence(),
              "The \"Quirebind\" printer is not installed. Install it to print into Quirebind "
              "from any program.");
}

TEST(Prompts, OneLineForTheBars) {
    // Each control character becomes its own space and runs are not merged, so "\r\n" leaves two
    // spaces between b and c.
    EXPECT_EQ(single_line("a\nb\r\nc\td"), "a b  c d");
    EXPECT_EQ(single_line(""), "");
}

// A prompt drawn in a window of its own; the last item it draws is the button clicked.
class PromptButtons : public testing::HeadlessUi {
  protected:
    template <typename Draw>
    bool click_last_button(Draw draw_prompt) {
        ImVec2 centre;
        bool seen = false;
        const auto frame = [&](ImVec2 pos, bool down) {
            ImGui::GetIO().MousePos = pos;
            ImGui::GetIO().MouseDown[0] = down;
            next_frame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1200, 60));
            ImGui::Begin("Prompt", nullptr, ImGuiWindowFlags_NoDecoration);
            const bool clicked = draw_prompt();
            // The toolkit reports the rectangle of the item submitted last, so this has to come
            // right after the prompt is drawn and before End.
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            centre = ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
            label_width_ = b.x - a.x;
            ImGui::End();
            return clicked;
        };
        // The first frame keeps the pointer off the window and only fills in `centre`, which has
        // no usable value before it.
        frame(ImVec2(-100, -100), false);
        // Two frames each of hovering, pressing and releasing; a toolkit button reports its click
        // on the release, in one frame only, hence the |= over all six.
        for (bool down : {false, false, true, true, false, false}) seen |= frame(centre, down);
        return seen;
    }
    float label_width_ = 0;
};

TEST_F(PromptButtons, UpdateButtonsOnlyWhileNoUpdateRuns) {
    for (bool running : {false, true}) {
        bool now = false, later = false;
        const bool clicked = click_last_button([&] {
            // Fresh in each frame, so the returned value tells of this frame alone while `later`
            // remembers the click.
            bool later_here = false;
            update_prompt("0.4.0", "Notes", running, now, later_here);
            later |= later_here;
            return later_here;
        });
        EXPECT_EQ(clicked, !running) << running;
        EXPECT_EQ(later, !running) << running;
        EXPECT_FALSE(now) << running;
    }
}

TEST_F(PromptButtons, InstallButtonOnlyWhileNotBusy) {
    for (bool busy : {false, true}) {
        bool requested = false;
        click_last_button([&] {
            install_printer_prompt(busy, requested);
            // Still read after the frame that follows the release, so the prompt must leave the
            // flag set when nothing is clicked.
            return requested;
        });
        EXPECT_EQ(requested, !busy) << busy;
    }
}

}  // namespace
}  // namespace qb
