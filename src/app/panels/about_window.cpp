/*
 * Draws the About text from top to bottom: a larger heading, the version, then a wrapped
 * description.
 */
#include "app/panels/about_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include "app/panels/widgets.h"
#include "app/ui/ui_text.h"
#include "update/update_info.h"

namespace qb {

namespace {

constexpr float kHeadingSize = 21.0f;

}  // namespace

void about_window(App&) {
    ImGui::PushFont(ui_font_for_size(kHeadingSize));
    plain_text("Quirebind");
    ImGui::PopFont();
    plain_text(fmt::format("Version {}", CURRENT_VERSION));
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    // The heading font is already popped, so the width follows the body font: at 15 px, lines wrap
    // at 420 px.
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28.0f);
    ImGui::TextUnformatted(
        "Arrange print jobs on fewer sheets of paper: 2, 4 or 8 pages per sheet, booklets, page "
        "tags, letterheads and notes.");
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
}

}  // namespace qb
