#include "app/ui/theme.h"

#include <imgui.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

extern char** environ;

namespace qb {
namespace {

std::string_view trim(std::string_view s) {
    constexpr std::string_view space = " \t\r\n\f\v";
    const auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(space);
    return s.substr(first, last - first + 1);
}

bool ends_with_ci(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    s = s.substr(s.size() - tail.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

// Runs `gsettings get org.gnome.desktop.interface color-scheme` without a shell and returns
// what it printed; empty when it cannot run, fails or takes too long.
std::string read_gsettings_color_scheme() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char arg0[] = "gsettings";
    char arg1[] = "get";
    char arg2[] = "org.gnome.desktop.interface";
    char arg3[] = "color-scheme";
    char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "gsettings", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return {};
    }

    std::string out;
    bool finished = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (out.size() < 4096) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        char buf[256];
        const ssize_t got = read(fds[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            finished = got == 0;
            break;
        }
        out.append(buf, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (!finished) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return out;
}

ImVec4 to_vec4(Rgb c, float alpha = 1.0f) {
    return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, alpha);
}

ImVec4 mix(Rgb a, Rgb b, float t) {
    const ImVec4 x = to_vec4(a), y = to_vec4(b);
    return ImVec4(x.x + (y.x - x.x) * t, x.y + (y.y - x.y) * t, x.z + (y.z - x.z) * t, 1.0f);
}

}  // namespace

ThemePreference theme_preference_from_word(std::string_view text) {
    const std::string_view word = trim(text);
    if (word == "dark") return ThemePreference::Dark;
    if (word == "light") return ThemePreference::Light;
    return ThemePreference::System;
}

SystemScheme parse_color_scheme(std::string_view gsettings_output) {
    std::string_view v = trim(gsettings_output);
    if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    if (v == "prefer-dark") return SystemScheme::Dark;
    if (v == "prefer-light" || v == "default") return SystemScheme::Light;
    return SystemScheme::Unknown;
}

SystemScheme parse_gtk_theme(std::string_view value) {
    const std::string_view v = trim(value);
    if (v.empty()) return SystemScheme::Unknown;
    if (ends_with_ci(v, ":dark") || ends_with_ci(v, "-dark")) return SystemScheme::Dark;
    return SystemScheme::Light;
}

SystemScheme detect_system_scheme() {
    if (const char* gtk = std::getenv("GTK_THEME")) {
        const SystemScheme s = parse_gtk_theme(gtk);
        if (s != SystemScheme::Unknown) return s;
    }
    return parse_color_scheme(read_gsettings_color_scheme());
}

bool theme_is_dark(ThemePreference preference, SystemScheme system) {
    switch (preference) {
        case ThemePreference::Dark:
            return true;
        case ThemePreference::Light:
            return false;
        case ThemePreference::System:
            return system == SystemScheme::Dark;
    }
    return false;
}

Visuals visuals_for(bool dark) {
    Visuals v;
    v.dark = dark;
    v.selection_stroke = Rgb{232, 128, 30};
    v.selection_stroke_width = 1.0f;
    v.selection_fill = dark ? Rgb{140, 72, 16} : Rgb{255, 214, 170};
    v.panel_fill = dark ? Rgb{37, 39, 43} : Rgb{244, 245, 247};
    v.item_spacing_x = 6.0f;
    v.item_spacing_y = 5.0f;
    return v;
}

void apply_visuals(ImGuiStyle& style, const Visuals& v) {
    style = ImGuiStyle();
    if (v.dark) {
        ImGui::StyleColorsDark(&style);
    } else {
        ImGui::StyleColorsLight(&style);
    }
    style.ItemSpacing = ImVec2(v.item_spacing_x, v.item_spacing_y);
    ImVec4* c = style.Colors;
    c[ImGuiCol_WindowBg] = to_vec4(v.panel_fill);
    // Selected list entries, tree nodes and selected text all use the selection fill; the
    // keyboard-navigation outline uses the selection stroke.
    c[ImGuiCol_Header] = to_vec4(v.selection_fill);
    c[ImGuiCol_HeaderHovered] = mix(v.selection_fill, v.selection_stroke, 0.25f);
    c[ImGuiCol_HeaderActive] = mix(v.selection_fill, v.selection_stroke, 0.45f);
    c[ImGuiCol_TextSelectedBg] = to_vec4(v.selection_fill, v.dark ? 0.9f : 1.0f);
    c[ImGuiCol_NavHighlight] = to_vec4(v.selection_stroke);
}

}  // namespace qb
