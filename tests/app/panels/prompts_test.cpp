// The prompts' sentences, their buttons in a toolkit without a window, and what the frame
// does with their answers.
#include "app/panels/prompts.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/commands.h"
#include "app/panels/widgets.h"
#include "fixtures/headless_ui.h"

namespace qb {
namespace {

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
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            centre = ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
            label_width_ = b.x - a.x;
            ImGui::End();
            return clicked;
        };
        frame(ImVec2(-100, -100), false);
        for (bool down : {false, false, true, true, false, false}) seen |= frame(centre, down);
        return seen;
    }
    float label_width_ = 0;
};

TEST_F(PromptButtons, UpdateButtonsOnlyWhileNoUpdateRuns) {
    for (bool running : {false, true}) {
        bool now = false, later = false;
        const bool clicked = click_last_button([&] {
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
            return requested;
        });
        EXPECT_EQ(requested, !busy) << busy;
    }
}

TEST(PromptRequests, UpdateNowStartsTheDownloadOfTheInstaller) {
    App app;
    app.update_info = UpdateInfo{"0.4.0", "https://example.invalid/q.run", ""};
    std::string handed;
    app.update_starter = [&](std::string installer, WorkerSender,
                             std::shared_ptr<RedrawRequester>) -> std::expected<void, std::string> {
        handed = std::move(installer);
        return {};
    };
    start_update_download(app);
    EXPECT_TRUE(app.update_running);
    EXPECT_EQ(handed, "https://example.invalid/q.run");
    EXPECT_TRUE(app.update_info.has_value());
}

TEST(PromptRequests, AnUpdateThatCannotStartLeavesThePromptUsable) {
    App app;
    app.update_info = UpdateInfo{"0.4.0", "/tmp/q.run", ""};
    start_update_download(app);  // the program's own starter: not available in this build
    EXPECT_FALSE(app.update_running);
    EXPECT_EQ(app.status, "Updating is not available yet.");

    App none;
    bool called = false;
    none.update_starter =
        [&](std::string, WorkerSender,
            std::shared_ptr<RedrawRequester>) -> std::expected<void, std::string> {
        called = true;
        return {};
    };
    start_update_download(none);  // no update offered
    EXPECT_FALSE(called);
    EXPECT_FALSE(none.update_running);
}

}  // namespace
}  // namespace qb
