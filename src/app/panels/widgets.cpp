#include "app/panels/widgets.h"

#include <imgui.h>

namespace qb {

void bar_placeholder() { ImGui::Dummy(ImVec2(0.0f, ImGui::GetFrameHeight())); }

}  // namespace qb
