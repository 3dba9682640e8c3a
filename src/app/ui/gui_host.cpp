// The GUI host. Sections, in order:
//   HostRedrawRequester::Link  waking the event loop from any thread
//   HostImpl                   the host's state: the window, what the current frame sees and
//                              asks for, and the input gathered until the next frame
//   install_callbacks          the window library's callbacks: keys, pointer, drops, resizes
//   run                        the window, its OpenGL context and the toolkit; the event loop
//   run_frame                  one frame: input to the toolkit, the program's frame function,
//                              drawing, the screenshot
//   apply_requests             what the frame asked of the window: close, full screen, show,
//                              minimise, focus
//   cursor_for, shutdown       pointer shapes; closing down in order
//   GuiContext, GuiFrame       the public faces, forwarding to HostImpl; run_gui_host
#include "app/ui/gui_host.h"

#include "app/ui/ui_text.h"
#include "platform/windows.h"

#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

// The library's X11 accessors. Its native header also pulls in the XRandR headers, which this
// system does not carry, so the two functions are declared here.
extern "C" {
Display* glfwGetX11Display(void);
Window glfwGetX11Window(GLFWwindow* window);
}

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <exception>
#include <mutex>

namespace qb {

struct HostRedrawRequester::Link {
    std::mutex mutex;
    bool alive = true;
    std::atomic<bool> pending{false};
};

void HostRedrawRequester::request() const {
    if (!link_) return;
    link_->pending.store(true);
    // glfwPostEmptyEvent may be called from any thread, but only while the library is up.
    std::lock_guard lock(link_->mutex);
    if (link_->alive) glfwPostEmptyEvent();
}

namespace {

// The last error the window library reported; read right after the failing call.
std::string g_glfw_error;

void on_glfw_error(int code, const char* description) {
    g_glfw_error = description ? description : "error " + std::to_string(code);
}

// Frames drawn after the last input, so that layouts that depend on the previous frame
// (sizes measured in one frame and used in the next, windows that appear) come to rest.
constexpr int kSettleFrames = 2;

// How often a text field with the keyboard redraws, so that its cursor blinks.
constexpr double kCursorBlinkSeconds = 0.5;

}  // namespace

class HostImpl {
  public:
    explicit HostImpl(const HostOptions& options) : options_(options) {}

    std::expected<void, std::string> run(const AppCreator& create);

    // GuiContext
    HostRedrawRequester requester() const { return HostRedrawRequester(link_); }
    void set_theme(ThemePreference p) {
        preference_ = p;
        const bool dark = theme_is_dark(preference_, system_);
        if (!style_applied_ || dark != visuals_.dark) {
            visuals_ = visuals_for(dark);
            // The toolkit's style is replaced before the next frame begins: replacing it in
            // the middle of one would upset colours and sizes pushed by its widgets.
            style_applied_ = false;
        }
    }
    ThemePreference preference_ = ThemePreference::System;
    SystemScheme system_ = SystemScheme::Unknown;
    Visuals visuals_ = visuals_for(false);
    bool style_applied_ = false;
    GLFWwindow* window_ = nullptr;

    // GuiFrame
    std::vector<std::filesystem::path> frame_drops_;
    PressedKeys frame_keys_;
    std::optional<WindowScreenshot> frame_shot_;
    double start_time_ = 0.0;
    std::string last_title_;
    bool want_close_ = false;
    bool want_shot_ = false;
    bool want_frame_ = false;
    std::optional<double> wake_at_;
    std::optional<bool> want_minimized_;
    std::optional<bool> want_visible_;
    bool want_focus_ = false;
    std::optional<bool> want_full_;
    bool full_ = false;
    PointerCursor want_cursor_ = PointerCursor::Default;

  private:
    static HostImpl* of(GLFWwindow* w) {
        return static_cast<HostImpl*>(glfwGetWindowUserPointer(w));
    }
    void install_callbacks();
    void run_frame(const AppCallbacks& callbacks);
    void apply_requests();
    void shutdown();
    GLFWcursor* cursor_for(PointerCursor c);

    HostOptions options_;
    GLFWcursor* crosshair_ = nullptr;
    GLFWcursor* grab_ = nullptr;
    GLFWcursor* grabbing_ = nullptr;
    bool cursor_overridden_ = false;  // the last frame set a cursor of its own
    std::shared_ptr<HostRedrawRequester::Link> link_ =
        std::make_shared<HostRedrawRequester::Link>();
    std::vector<char> font_bytes_;
    bool imgui_glfw_ = false;
    bool imgui_gl_ = false;

    // Input gathered by the callbacks until the next frame takes it.
    int events_ = 0;
    std::vector<std::filesystem::path> drops_;
    PressedKeys keys_;
    std::optional<WindowScreenshot> shot_;
    int saved_x_ = 0, saved_y_ = 0, saved_w_ = 0, saved_h_ = 0;
};

void HostImpl::install_callbacks() {
    GLFWwindow* w = window_;
    glfwSetWindowUserPointer(w, this);
    // The toolkit's backend is initialised without callbacks of its own: ours count the events
    // and record the keys, then hand each event on to it.
    glfwSetKeyCallback(w, [](GLFWwindow* win, int key, int scancode, int action, int mods) {
        HostImpl* h = of(win);
        h->keys_.record(key, action, mods);
        ++h->events_;
        ImGui_ImplGlfw_KeyCallback(win, key, scancode, action, mods);
    });
    glfwSetCharCallback(w, [](GLFWwindow* win, unsigned int c) {
        ++of(win)->events_;
        ImGui_ImplGlfw_CharCallback(win, c);
    });
    glfwSetMouseButtonCallback(w, [](GLFWwindow* win, int button, int action, int mods) {
        ++of(win)->events_;
        ImGui_ImplGlfw_MouseButtonCallback(win, button, action, mods);
    });
    glfwSetScrollCallback(w, [](GLFWwindow* win, double dx, double dy) {
        ++of(win)->events_;
        ImGui_ImplGlfw_ScrollCallback(win, dx, dy);
    });
    glfwSetCursorEnterCallback(w, [](GLFWwindow* win, int entered) {
        ++of(win)->events_;
        ImGui_ImplGlfw_CursorEnterCallback(win, entered);
    });
    glfwSetWindowFocusCallback(w, [](GLFWwindow* win, int focused) {
        ++of(win)->events_;
        ImGui_ImplGlfw_WindowFocusCallback(win, focused);
    });
    glfwSetCursorPosCallback(w, [](GLFWwindow* win, double, double) { ++of(win)->events_; });
    glfwSetFramebufferSizeCallback(w, [](GLFWwindow* win, int, int) { ++of(win)->events_; });
    glfwSetWindowRefreshCallback(w, [](GLFWwindow* win) { ++of(win)->events_; });
    glfwSetWindowIconifyCallback(w, [](GLFWwindow* win, int) { ++of(win)->events_; });
    if (options_.file_drops) {
        glfwSetDropCallback(w, [](GLFWwindow* win, int count, const char** paths) {
            HostImpl* h = of(win);
            ++h->events_;
            for (int i = 0; i < count; ++i) {
                if (paths[i] && *paths[i]) h->drops_.emplace_back(paths[i]);
            }
        });
    }
}

std::expected<void, std::string> HostImpl::run(const AppCreator& create) {
    system_ = detect_system_scheme();
    preference_ = options_.theme;

    glfwSetErrorCallback(on_glfw_error);
    g_glfw_error.clear();
    if (!glfwInit()) {
        std::string why = g_glfw_error.empty() ? "unknown error" : g_glfw_error;
        return std::unexpected("could not start the window system: " + why);
    }

    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    // Shown only when everything is ready, so that the first picture is a drawn frame.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUSED, options_.unobtrusive ? GLFW_FALSE : GLFW_TRUE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, options_.unobtrusive ? GLFW_FALSE : GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options_.class_name.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options_.app_name.c_str());

    g_glfw_error.clear();
    window_ = glfwCreateWindow(std::max(options_.width, 1), std::max(options_.height, 1),
                               options_.title.c_str(), nullptr, nullptr);
    if (!window_) {
        std::string why = g_glfw_error.empty() ? "unknown error" : g_glfw_error;
        glfwTerminate();
        return std::unexpected("could not open a window with OpenGL 3.3: " + why);
    }
    last_title_ = options_.title;
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(1);
    glfwSetWindowSizeLimits(window_, std::max(options_.min_width, 1),
                            std::max(options_.min_height, 1), GLFW_DONT_CARE, GLFW_DONT_CARE);
    if (options_.icon_width > 0 && options_.icon_height > 0 &&
        options_.icon_rgba.size() ==
            static_cast<std::size_t>(options_.icon_width) * options_.icon_height * 4) {
        GLFWimage icon{options_.icon_width, options_.icon_height,
                       const_cast<unsigned char*>(options_.icon_rgba.data())};
        glfwSetWindowIcon(window_, 1, &icon);
    }
    install_callbacks();

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    load_ui_fonts(kUiFontFile, font_bytes_);
    imgui_glfw_ = ImGui_ImplGlfw_InitForOpenGL(window_, false);
    imgui_gl_ = imgui_glfw_ && ImGui_ImplOpenGL3_Init("#version 330 core");
    if (!imgui_gl_) {
        shutdown();
        return std::unexpected("could not set up the user interface on OpenGL");
    }
    set_theme(preference_);
    start_time_ = glfwGetTime();

    try {
        GuiContext ctx(*this);
        const AppCallbacks callbacks = create(ctx);

        if (options_.unobtrusive) {
            prepare_unobtrusive_x11_window(glfwGetX11Display(), glfwGetX11Window(window_));
        }
        glfwShowWindow(window_);
        if (options_.unobtrusive)
            keep_x11_window_below(glfwGetX11Display(), glfwGetX11Window(window_));

        int extra_frames = kSettleFrames + 1;
        while (!glfwWindowShouldClose(window_)) {
            if (want_frame_ || extra_frames > 0) {
                glfwPollEvents();
            } else if (wake_at_) {
                glfwWaitEventsTimeout(std::max(*wake_at_ - glfwGetTime(), 0.0));
            } else {
                glfwWaitEvents();
            }
            if (glfwWindowShouldClose(window_)) break;
            const bool input = events_ > 0 || link_->pending.exchange(false);
            events_ = 0;
            if (input) {
                extra_frames = kSettleFrames;
            } else if (extra_frames > 0) {
                --extra_frames;
            }
            if (wake_at_ && glfwGetTime() >= *wake_at_) wake_at_.reset();
            run_frame(callbacks);
        }
    } catch (const std::exception& e) {
        shutdown();
        return std::unexpected(std::string("the user interface failed: ") + e.what());
    }
    shutdown();
    return {};
}

void HostImpl::run_frame(const AppCallbacks& callbacks) {
    frame_keys_ = std::move(keys_);
    keys_.clear();
    frame_drops_ = std::move(drops_);
    drops_.clear();
    frame_shot_ = std::move(shot_);
    shot_.reset();
    want_frame_ = false;
    want_shot_ = false;

    if (!style_applied_) {
        apply_visuals(ImGui::GetStyle(), visuals_);
        style_applied_ = true;
    }
    ImGuiIO& io = ImGui::GetIO();
    // While the frames set a cursor of their own, the toolkit's backend must not reset it at
    // every frame start (the pointer would flicker).
    if (cursor_overridden_) {
        io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    } else {
        io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
    }
    want_cursor_ = PointerCursor::Default;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    if (callbacks.pointer) {
        PointerInput p;
        p.has_position = io.MousePos.x > -FLT_MAX / 2 && io.MousePos.y > -FLT_MAX / 2;
        if (p.has_position) p.x = io.MousePos.x, p.y = io.MousePos.y;
        p.primary_down = io.MouseDown[0];
        callbacks.pointer(p);
        io.MousePos = p.has_position ? ImVec2(p.x, p.y) : ImVec2(-FLT_MAX, -FLT_MAX);
        io.MouseDown[0] = p.primary_down;
    }
    ImGui::NewFrame();
    if (callbacks.frame) {
        GuiFrame frame(*this);
        callbacks.frame(frame);
    }
    ImGui::Render();

    int fb_w = 0, fb_h = 0;
    glfwGetFramebufferSize(window_, &fb_w, &fb_h);
    glViewport(0, 0, fb_w, fb_h);
    const Rgb bg = visuals_.panel_fill;
    glClearColor(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (want_shot_) {
        shot_ = read_back_buffer(fb_w, fb_h);
        want_frame_ = true;  // the picture goes out with the next frame
    }
    // A hidden or minimised window is drawn but not presented: some drivers block there.
    if (glfwGetWindowAttrib(window_, GLFW_VISIBLE) &&
        !glfwGetWindowAttrib(window_, GLFW_ICONIFIED)) {
        glfwSwapBuffers(window_);
    }
    if (io.WantTextInput) {
        const double blink = glfwGetTime() + kCursorBlinkSeconds;
        wake_at_ = wake_at_ ? std::min(*wake_at_, blink) : blink;
    }
    apply_requests();
    cursor_overridden_ = want_cursor_ != PointerCursor::Default;
    if (cursor_overridden_) glfwSetCursor(window_, cursor_for(want_cursor_));
    frame_keys_.clear();
    frame_drops_.clear();
    frame_shot_.reset();
}

void HostImpl::apply_requests() {
    if (want_close_) {
        glfwSetWindowShouldClose(window_, GLFW_TRUE);
        want_close_ = false;
    }
    if (want_full_ && *want_full_ != full_) {
        if (*want_full_) {
            GLFWmonitor* monitor = glfwGetPrimaryMonitor();
            const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
            if (mode) {
                glfwGetWindowPos(window_, &saved_x_, &saved_y_);
                glfwGetWindowSize(window_, &saved_w_, &saved_h_);
                glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height,
                                     mode->refreshRate);
                full_ = true;
            }
        } else {
            glfwSetWindowMonitor(window_, nullptr, saved_x_, saved_y_, std::max(saved_w_, 1),
                                 std::max(saved_h_, 1), 0);
            full_ = false;
        }
    }
    want_full_.reset();
    if (want_visible_) {
        if (*want_visible_) {
            glfwShowWindow(window_);
        } else {
            glfwHideWindow(window_);
        }
        want_visible_.reset();
    }
    if (want_minimized_) {
        if (*want_minimized_) {
            glfwIconifyWindow(window_);
        } else {
            glfwRestoreWindow(window_);
        }
        want_minimized_.reset();
    }
    if (want_focus_) {
        glfwFocusWindow(window_);
        want_focus_ = false;
    }
}

GLFWcursor* HostImpl::cursor_for(PointerCursor c) {
    switch (c) {
        case PointerCursor::Default:
            return nullptr;
        case PointerCursor::Crosshair:
            if (!crosshair_) crosshair_ = glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR);
            return crosshair_;
        case PointerCursor::Grab:
            if (!grab_) grab_ = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
            return grab_;
        case PointerCursor::Grabbing:
            if (!grabbing_) {
                // The window system has no closed hand among its standard shapes.
                static const char* const art[16] = {
                    "                ", "                ", "                ", "                ",
                    "    ## ## ##    ", "   #..#..#..##  ", "   #........#.# ", "    #.........# ",
                    "   ##.........# ", "  #...........# ", "  #..........#  ", "   #.........#  ",
                    "    #........#  ", "     #......#   ", "     #......#   ", "     ########   ",
                };
                unsigned char pixels[16 * 16 * 4];
                for (int y = 0; y < 16; ++y) {
                    for (int x = 0; x < 16; ++x) {
                        unsigned char* px = pixels + (y * 16 + x) * 4;
                        const char a = art[y][x];
                        const unsigned char v = a == '.' ? 255 : 0;
                        px[0] = px[1] = px[2] = v;
                        px[3] = a == ' ' ? 0 : 255;
                    }
                }
                const GLFWimage image{16, 16, pixels};
                grabbing_ = glfwCreateCursor(&image, 8, 9);
                if (!grabbing_) grabbing_ = cursor_for(PointerCursor::Grab);
            }
            return grabbing_;
    }
    return nullptr;
}

void HostImpl::shutdown() {
    {
        std::lock_guard lock(link_->mutex);
        link_->alive = false;
    }
    if (imgui_gl_) ImGui_ImplOpenGL3_Shutdown();
    if (imgui_glfw_) ImGui_ImplGlfw_Shutdown();
    imgui_gl_ = imgui_glfw_ = false;
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
    if (window_) glfwDestroyWindow(window_);
    window_ = nullptr;
    glfwTerminate();
}

HostRedrawRequester GuiContext::redraw_requester() const { return host_.requester(); }
void GuiContext::set_theme_preference(ThemePreference p) { host_.set_theme(p); }
ThemePreference GuiContext::theme_preference() const { return host_.preference_; }
SystemScheme GuiContext::system_scheme() const { return host_.system_; }
bool GuiContext::dark() const { return host_.visuals_.dark; }
const Visuals& GuiContext::visuals() const { return host_.visuals_; }
std::uint64_t GuiContext::native_window() const {
    return host_.window_ ? glfwGetX11Window(host_.window_) : 0;
}

const std::vector<std::filesystem::path>& GuiFrame::dropped_files() const {
    return host_.frame_drops_;
}
const PressedKeys& GuiFrame::keys() const { return host_.frame_keys_; }
const std::optional<WindowScreenshot>& GuiFrame::screenshot() const { return host_.frame_shot_; }
double GuiFrame::time() const { return glfwGetTime() - host_.start_time_; }
void GuiFrame::set_title(const std::string& title) {
    if (title == host_.last_title_) return;
    host_.last_title_ = title;
    glfwSetWindowTitle(host_.window_, title.c_str());
}
void GuiFrame::request_close() { host_.want_close_ = true; }
void GuiFrame::request_screenshot() { host_.want_shot_ = true; }
void GuiFrame::request_frame() { host_.want_frame_ = true; }
void GuiFrame::request_frame_after(double seconds) {
    const double at = glfwGetTime() + std::max(seconds, 0.0);
    host_.wake_at_ = host_.wake_at_ ? std::min(*host_.wake_at_, at) : at;
}
void GuiFrame::set_minimized(bool minimized) { host_.want_minimized_ = minimized; }
void GuiFrame::set_visible(bool visible) { host_.want_visible_ = visible; }
void GuiFrame::focus() { host_.want_focus_ = true; }
void GuiFrame::set_full_screen(bool full_screen) { host_.want_full_ = full_screen; }
bool GuiFrame::full_screen() const { return host_.full_; }
void GuiFrame::set_cursor(PointerCursor cursor) { host_.want_cursor_ = cursor; }

std::expected<void, std::string> run_gui_host(const HostOptions& options,
                                              const AppCreator& create) {
    HostImpl host(options);
    return host.run(create);
}

}  // namespace qb
