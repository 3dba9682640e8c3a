#include "app/frame.h"

#include "app/commands.h"
#include "app/messages.h"
#include "app/panels/printer_settings_window.h"
#include "app/presets.h"
#include "app/preview/preview.h"
#include "app/shortcuts.h"
#include "base/ascii.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>
#include <variant>

namespace qb {

std::string window_title(bool dirty, const std::optional<std::filesystem::path>& session_path) {
    std::string title = dirty ? "*" : "";
    std::string stem;
    if (session_path) stem = session_path->stem().string();
    title += stem.empty() ? "untitled" : stem;
    title += " - Quirebind";
    return title;
}

RegionFrame region_frame(Region region, bool dark) {
    const auto pick = [dark](Rgb light, Rgb dark_rgb) { return dark ? dark_rgb : light; };
    switch (region) {
        case Region::Toolbar:
            return {pick({250, 250, 251}, {32, 34, 38}), pick({210, 210, 210}, {60, 60, 60}), 6, 4};
        case Region::StatusBar:
            return {pick({236, 237, 240}, {28, 30, 33}), std::nullopt, 8, 3};
        case Region::UpdateBar:
            return {pick({220, 236, 255}, {30, 52, 84}), std::nullopt, 10, 5};
        case Region::PrinterBar:
            return {pick({255, 243, 214}, {80, 62, 25}), std::nullopt, 10, 5};
        case Region::SidePanel:
            return {pick({244, 245, 247}, {37, 39, 43}), std::nullopt, 8, 4};
        case Region::Central:
            return {pick({118, 124, 133}, {58, 61, 67}), std::nullopt, 0, 0};
    }
    return {};
}

ScreenshotStep screenshot_step(App& app) {
    ScreenshotStep step;
    ++app.frame_count;
    ++app.screenshot_frames;
    if (app.drag_test && !drag_test_done.load()) {
        // The picture waits for the drag test to finish ...
        app.frame_count = std::min(app.frame_count, kDragTestHoldFrame);
        step.sleep = true;
    }
    if (app.frame_count >= kScreenshotFrame && !app.screenshot_requested) {
        app.screenshot_requested = true;
        step.request_screenshot = true;
    }
    // ... but not for ever: a test that never runs must not keep the window open.
    step.close = app.screenshot_frames > kScreenshotLastFrame;
    return step;
}

std::expected<void, std::string> save_screenshot(const std::filesystem::path& path,
                                                 WindowScreenshot picture) {
    if (ascii_lowercase(path.extension().string()) != ".png") {
        return std::unexpected("cannot write pictures of the kind \"" + path.extension().string() +
                               "\"; name a .png file");
    }
    for (std::size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
    if (path.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    return save_png(path, picture);
}

namespace {

ImVec4 to_vec4(Rgb c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f); }

constexpr ImGuiWindowFlags kPanelFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

// The region's fill, outline and margins hold for the window's frame only; its contents
// keep the normal style.
void push_region_frame(const RegionFrame& f) {
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_vec4(f.fill));
    ImGui::PushStyleColor(ImGuiCol_Border, to_vec4(f.outline.value_or(f.fill)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, f.outline ? 1.0f : 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(f.margin_x, f.margin_y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
}

void pop_region_frame() {
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
}

// Keeps an empty bar one control high, so that it shows as a bar.
void bar_placeholder() { ImGui::Dummy(ImVec2(0.0f, ImGui::GetFrameHeight())); }

// A bar across the window whose height follows its contents; `bottom` anchors it at
// the bottom edge. Returns its height; the caller ends it with ImGui::End().
float begin_bar(const char* id, Region region, bool dark, float y, bool bottom) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0.0f, y), ImGuiCond_Always, ImVec2(0.0f, bottom ? 1.0f : 0.0f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(display.x, 0.0f), ImVec2(display.x, FLT_MAX));
    push_region_frame(region_frame(region, dark));
    ImGui::Begin(id, nullptr, kPanelFlags | ImGuiWindowFlags_AlwaysAutoResize);
    pop_region_frame();
    return ImGui::GetWindowHeight();
}

// The panel's width stays with the toolkit under the window's name; only the width can be
// dragged.
float side_panel(bool dark, float top, float height) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, top), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(kSidePanelDefaultWidth, height), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(kSidePanelMinWidth, height),
                                        ImVec2(kSidePanelMaxWidth, height));
    push_region_frame(region_frame(Region::SidePanel, dark));
    // No visible resize grips: the panel's edge is the handle.
    const ImVec4 none(0, 0, 0, 0);
    ImGui::PushStyleColor(ImGuiCol_ResizeGrip, none);
    ImGui::PushStyleColor(ImGuiCol_ResizeGripHovered, none);
    ImGui::PushStyleColor(ImGuiCol_ResizeGripActive, none);
    ImGui::Begin("SidePanel", nullptr, kPanelFlags);
    ImGui::PopStyleColor(3);
    pop_region_frame();
    const float width = ImGui::GetWindowWidth();
    ImGui::End();
    return width;
}

// The toolkit's temporary memory for the zoom that the preview reported, read by the next
// frame's toolbar. Kept in the storage of the toolkit's implicit window, which lasts as long
// as its context.
ImGuiID zoom_memory_key() { return ImGui::GetID("##qb-zoom-percent"); }

float stored_zoom_percent() {
    return ImGui::GetStateStorage()->GetFloat(zoom_memory_key(), 100.0f);
}

void store_zoom_percent(float percent) {
    ImGui::GetStateStorage()->SetFloat(zoom_memory_key(), percent);
}

void take_worker_messages(App& app, GuiFrame& frame) {
    for (WorkerMessage& message : app.worker_rx.drain()) {
        handle_message(app, &frame, std::move(message));
    }
}

}  // namespace

void app_update(App& app, GuiFrame& frame) {
    // Messages of the worker threads, in arrival order.
    take_worker_messages(app, frame);

    // The colours of this frame.
    const bool dark = frame.dark();

    // Files dropped on the window, in order; items without a path are passed over.
    for (const std::filesystem::path& path : frame.dropped_files()) {
        if (!path.empty()) open_path(app, path);
    }

    // Sheet sides.
    layout_rebuild(app);

    // Window title, sent only when it changed.
    const std::string title = window_title(app.dirty, app.session_path);
    if (title != app.last_title) {
        app.last_title = title;
        frame.set_title(title);
    }

    // The zoom the preview showed in the previous frame (the toolbar's percentage).
    [[maybe_unused]] const float toolbar_zoom = stored_zoom_percent();

    // Bars and the side panel; the prompts' answers live for one frame.
    bool update_later_requested = false;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    float top = 0.0f;
    float bottom = 0.0f;

    top += begin_bar("Toolbar", Region::Toolbar, dark, top, false);
    bar_placeholder();
    ImGui::End();

    bottom += begin_bar("StatusBar", Region::StatusBar, dark, display.y, true);
    bar_placeholder();
    ImGui::End();

    if (app.update_info) {
        top += begin_bar("UpdateBar", Region::UpdateBar, dark, top, false);
        bar_placeholder();
        ImGui::End();
    }
    if (update_later_requested) app.update_info.reset();

    if (!app.own_printer_installed) {
        top += begin_bar("PrinterBar", Region::PrinterBar, dark, top, false);
        bar_placeholder();
        ImGui::End();
    }

    const float middle = std::max(display.y - top - bottom, 1.0f);
    float left = 0.0f;
    if (!app.full_screen) left = side_panel(dark, top, middle);

    // The booklet switch of a screenshot run.
    if (app.screenshot_path && app.frame_count == kSwitchBookletFrame && switch_booklet.load()) {
        app.settings.layout = LayoutMode::Booklet;
        app.settings.use_margins = true;
        bump(app);
    }

    // The central panel with the preview.
    ImGui::SetNextWindowPos(ImVec2(left, top), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(std::max(display.x - left, 1.0f), middle), ImGuiCond_Always);
    push_region_frame(region_frame(Region::Central, dark));
    ImGui::Begin("Central", nullptr,
                 kPanelFlags | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse);
    pop_region_frame();
    float effective_zoom = 100.0f;
    preview_panel(app, frame, effective_zoom);
    ImGui::End();
    store_zoom_percent(effective_zoom);

    // Settings and About.
    bool settings_changed = false;
    if (app.show_settings) {
        ImGui::Begin("Settings", &app.show_settings);
        ImGui::End();
    }
    if (settings_changed) bump(app);
    if (app.show_about) {
        ImGui::Begin("About", &app.show_about);
        ImGui::End();
    }

    // The printer settings dialog, modal over the whole window.
    printer_settings_window(app);

    // Keyboard, unless a widget has it or the printer settings dialog is open.
    if (!ImGui::GetIO().WantCaptureKeyboard && !app.printer_dialog.request) {
        apply_shortcuts(app, frame.keys(), effective_zoom, [&](ShortcutCommand command) {
            switch (command) {
                case ShortcutCommand::DeleteSelection:
                    delete_selection(app);
                    break;
                case ShortcutCommand::Undo:
                    undo(app);
                    break;
                case ShortcutCommand::Redo:
                    redo(app);
                    break;
                case ShortcutCommand::Save:
                    save_session_command(app, false);
                    break;
                case ShortcutCommand::Open:
                    open_dialog(app);
                    break;
                case ShortcutCommand::Rotate:
                    rotate_selected_page(app);
                    break;
                case ShortcutCommand::EnterFullScreen:
                    frame.set_full_screen(true);
                    break;
                case ShortcutCommand::LeaveFullScreen:
                    frame.set_full_screen(false);
                    break;
                case ShortcutCommand::CloseWindow:
                    frame.request_close();
                    break;
                case ShortcutCommand::RefreshPrinters:
                    refresh_printers(app);
                    break;
                default:
                    break;
            }
        });
    }

    // Screenshot run.
    if (app.screenshot_path) {
        frame.request_frame();
        const ScreenshotStep step = screenshot_step(app);
        if (step.sleep) std::this_thread::sleep_for(std::chrono::milliseconds(15));
        if (step.request_screenshot) frame.request_screenshot();
        if (frame.screenshot()) {
            if (auto saved = save_screenshot(*app.screenshot_path, *frame.screenshot()); !saved) {
                std::fprintf(stderr, "could not save screenshot: %s\n", saved.error().c_str());
            }
            frame.request_close();
        }
        if (step.close) frame.request_close();
    }
}

}  // namespace qb
