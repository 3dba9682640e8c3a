// A real toolkit context without a window, fed a recorded pointer sequence one frame at a
// time, so that tests see the toolkit's own clicks, drags and keyboard flags.
#pragma once

#include <imgui.h>

#include <functional>

namespace qb::test {

struct PointerEvent {
    float x = 0;
    float y = 0;
    bool down = false;  // the primary button
};

class ImGuiReplay {
  public:
    explicit ImGuiReplay(float width = 1000, float height = 600) {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~ImGuiReplay() { ImGui::DestroyContext(context_); }
    ImGuiReplay(const ImGuiReplay&) = delete;
    ImGuiReplay& operator=(const ImGuiReplay&) = delete;

    // One frame with the pointer at `event`; `body` runs inside a window that covers the
    // display without padding, as the central panel does.
    void frame(const PointerEvent& event, const std::function<void()>& body) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(event.x, event.y);
        io.MouseDown[0] = event.down;
        time_ += io.DeltaTime;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("Central", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings);
        ImGui::PopStyleVar();
        body();
        ImGui::End();
        ImGui::Render();
    }

    double time() const { return time_; }

  private:
    ImGuiContext* context_ = nullptr;
    double time_ = 0;
};

}  // namespace qb::test
