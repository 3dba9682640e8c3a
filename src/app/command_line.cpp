/*
 * Turns the program's arguments into start options and derives the main window's description from
 * them. Parsing is one pass from left to right: ordinary options add up, while a one-shot action,
 * or --background with an empty inbox, returns at once with what was gathered so far. An argument
 * that matches no option is taken as a file to open.
 */
#include "app/command_line.h"

#include <algorithm>
#include <string_view>

#include "base/ascii.h"
#include "icon/icon_files.h"

namespace qb {

namespace {

// Every part between commas, trimmed; empty parts stay.
std::vector<std::string> preset_words(std::string_view value) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (true) {
        const auto comma = value.find(',', start);
        // For the last part `comma` is npos, and substr cuts the oversized length down to what is
        // left. "a, b,," gives "a", "b", "" and "", and an empty value gives one empty word.
        words.emplace_back(trim_space(value.substr(start, comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return words;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string> args,
                               const std::function<bool()>& inbox_has_pdf) {
    CommandLine cl;
    StartOptions& o = cl.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_next = i + 1 < args.size();
        if (a == "--preset") {
            // The next argument is consumed whatever it looks like, even another option. A later
            // --preset replaces the earlier words, and one without a value changes nothing.
            if (has_next) o.presets = preset_words(args[++i]);
        } else if (a == "--print-job") {
            o.print_job_mode = true;
        } else if (a == "--screenshot") {
            if (has_next) {
                o.screenshot_path = std::filesystem::path(args[++i]);
            } else {
                // Unlike --preset, a --screenshot without a value takes back an earlier path.
                o.screenshot_path.reset();
            }
        } else if (a == "--background") {
            if (!inbox_has_pdf()) {
                cl.end_now = true;
                return cl;
            }
            o.print_job_mode = true;
        } else if (a == "--write-icon") {
            // The folder is read without advancing `i`, since parsing ends here.
            cl.one_shot = OneShotAction{OneShotAction::Kind::WriteIcon,
                                        has_next ? args[i + 1] : std::string("assets")};
            return cl;
        } else if (a == "--write-iconset") {
            cl.one_shot = OneShotAction{OneShotAction::Kind::WriteIconset,
                                        has_next ? args[i + 1] : std::string("Quirebind.iconset")};
            return cl;
        } else if (a == "--install-printer" || a == "--install-pdf-service") {
            cl.one_shot = OneShotAction{OneShotAction::Kind::InstallPrinter, {}};
            return cl;
        } else if (a.size() >= 5 && a.starts_with("-psn_")) {
            // Left by some desktop launchers; not a file.
        } else {
            o.files.emplace_back(a);
        }
    }
    return cl;
}

HostOptions window_options(const StartOptions& options) {
    HostOptions host;
    host.app_name = "Quirebind";
    host.class_name = "Window Class";
    host.title = "Quirebind";
    host.width = 1280;
    host.height = 820;
    host.min_width = 820;
    host.min_height = 520;
    host.file_drops = true;
    // Without its icon the window still opens.
    if (auto icon = window_icon()) {
        host.icon_width = static_cast<int>(icon->width);
        host.icon_height = static_cast<int>(icon->height);
        host.icon_rgba = std::move(icon->rgba);
    }
    // Both kinds of unattended run are recognised from the parsed options, so this needs the
    // result of parse_command_line.
    host.unobtrusive = options.screenshot_path.has_value() ||
                       std::ranges::find(options.presets, "idletest") != options.presets.end();
    return host;
}

}  // namespace qb
