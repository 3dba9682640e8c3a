// The GUI host: one window with an OpenGL 3.3 context, Dear ImGui on top of it, and the event
// loop that calls the program's frame function.
//
// The loop sleeps in the window system until something happens (input, a resize, a redraw
// asked for by a worker thread, or a wake-up time the frame asked for); after input it draws a
// few more frames so that the toolkit's layout settles, then sleeps again.
//
//   auto result = qb::run_gui_host(options, [](qb::GuiContext& ctx) -> qb::AppCallbacks {
//       // build the application state here: the window and the toolkit exist
//       return {[state](qb::GuiFrame& frame) { /* ImGui calls for one frame */ }};
//   });
//   if (!result) { /* result.error(): why the window could not be opened */ }
//
// Everything except HostRedrawRequester belongs to the thread that called run_gui_host().
#pragma once

#include "app/ui/key_set.h"
#include "app/ui/screenshot.h"
#include "app/ui/theme.h"
#include "model/worker_message.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qb {

struct HostOptions {
    std::string app_name = "Quirebind";       // the X11 instance name (WM_CLASS, first part)
    std::string class_name = "Window Class";  // the X11 class name (WM_CLASS, second part)
    std::string title = "Quirebind";
    int width = 1280;  // inner size in pixels
    int height = 820;
    int min_width = 820;
    int min_height = 520;
    // Window icon: icon_width × icon_height RGBA pixels, rows from the top. None when empty or
    // when the sizes do not match the pixels.
    int icon_width = 0;
    int icon_height = 0;
    std::vector<std::uint8_t> icon_rgba;
    bool file_drops = true;
    // Shown without being activated and kept below the other windows (self-test runs).
    bool unobtrusive = false;
    ThemePreference theme = ThemePreference::System;
};

// Lets any thread ask the host to draw a frame soon (the window system's empty event). Copies
// share one link to the host; after the host has ended, or when default-constructed, a
// request does nothing. Workers hold it as the model's RedrawRequester.
class HostRedrawRequester final : public RedrawRequester {
  public:
    HostRedrawRequester() = default;
    void request() const;
    void request_redraw() override { request(); }

    struct Link;  // the host's side
    explicit HostRedrawRequester(std::shared_ptr<Link> link) : link_(std::move(link)) {}

  private:
    std::shared_ptr<Link> link_;
};

class HostImpl;

// Pointer shapes beyond the toolkit's own.
enum class PointerCursor { Default, Crosshair, Grab, Grabbing };

// What the host offers at any time on the UI thread: the creator callback gets it, and every
// frame is one.
class GuiContext {
  public:
    HostRedrawRequester redraw_requester() const;

    // The theme preference: dark() and visuals() follow it at once, the toolkit's style from
    // the next frame on. The system's scheme was read once when the host started. The host
    // owns the toolkit's style: it is rebuilt from the visuals whenever they change.
    void set_theme_preference(ThemePreference preference);
    ThemePreference theme_preference() const;
    SystemScheme system_scheme() const;
    bool dark() const;               // the current visuals are dark
    const Visuals& visuals() const;  // the current visuals

    // The X11 window id of the window (0 when there is none).
    std::uint64_t native_window() const;

  protected:
    explicit GuiContext(HostImpl& host) : host_(host) {}
    HostImpl& host_;
    friend class HostImpl;
};

// One frame: its input, and requests that the host carries out after the frame is drawn.
class GuiFrame : public GuiContext {
  public:
    // Files dropped on the window since the previous frame, in order.
    const std::vector<std::filesystem::path>& dropped_files() const;
    // Keys pressed or auto-repeated since the previous frame, also those already released.
    // (ImGui::IsKeyPressed(GLFW_KEY_…) works as well, but misses a key tapped between frames.)
    const PressedKeys& keys() const;
    // The screenshot asked for in an earlier frame, in the first frame after it was taken.
    const std::optional<WindowScreenshot>& screenshot() const;
    // Seconds since the host started.
    double time() const;

    void set_title(const std::string& title);  // sent to the window only when it changed
    void request_close();
    void request_screenshot();  // of this frame as drawn; arrives with the next frame
    void request_frame();       // draw another frame at once (animations, self-test runs)
    void request_frame_after(double seconds);
    void set_minimized(bool minimized);
    void set_visible(bool visible);
    void focus();  // bring the window to the front and give it the keyboard
    void set_full_screen(bool full_screen);
    bool full_screen() const;
    // The pointer's shape for this frame instead of the toolkit's; asked for again in every
    // frame that wants it.
    void set_cursor(PointerCursor cursor);

  private:
    explicit GuiFrame(HostImpl& host) : GuiContext(host) {}
    friend class HostImpl;
};

// The pointer as the toolkit will see it in the coming frame, in window pixels. A hook may
// replace it (scripted input in self-test runs).
struct PointerInput {
    bool has_position = false;  // false: the pointer is outside the window
    float x = 0.0f;
    float y = 0.0f;
    bool primary_down = false;
};

using FrameCallback = std::function<void(GuiFrame&)>;
using PointerHook = std::function<void(PointerInput&)>;

struct AppCallbacks {
    AppCallbacks() = default;
    AppCallbacks(FrameCallback f) : frame(std::move(f)) {}  // NOLINT: a frame alone is common
    AppCallbacks(FrameCallback f, PointerHook p) : frame(std::move(f)), pointer(std::move(p)) {}

    FrameCallback frame;  // once per frame, between the toolkit's new frame and its drawing
    PointerHook pointer;  // optional: before each frame, with that frame's pointer
};

using AppCreator = std::function<AppCallbacks(GuiContext&)>;

// Opens the window, calls `create` once, then runs frames until the window is closed (by the
// user or by request_close). The callbacks, and whatever they hold, are destroyed while the
// OpenGL context still exists, so textures can be freed by destructors. Returns an error text
// when the window cannot be opened (no display, no OpenGL 3.3).
std::expected<void, std::string> run_gui_host(const HostOptions& options, const AppCreator& create);

}  // namespace qb
