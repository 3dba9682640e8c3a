#include "platform/file_dialogs.h"

#include "base/ascii.h"
#include "platform/files.h"
#include "platform/process.h"

namespace qb {

namespace {

// zenity prints the chosen paths joined by this; a path can hold anything but NUL, and
// the unit separator is the least likely byte to appear in one.
constexpr char kSeparator[] = "\x1f";

// Dialog patterns are case-sensitive globs: "pdf" becomes "*.[pP][dD][fF]".
std::string any_case_pattern(const std::string& ext) {
    std::string out = "*.";
    for (char c : ext) {
        if (ascii_letter(c)) {
            out += '[';
            out += ascii_lower(c);
            out += ascii_upper(c);
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

// The zenity argument that offers one filter.
std::string zenity_filter_argument(const FileFilter& filter) {
    std::string arg = "--file-filter=" + filter.name + " |";
    for (const std::string& ext : filter.extensions) arg += " " + any_case_pattern(ext);
    return arg;
}

std::string strip_line_end(std::string s) {
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// zenity in `mode` ("--file-selection", "--question"); none when the user cancelled or
// answered no.
std::expected<std::optional<std::string>, std::string> run_zenity(const std::string& mode,
                                                                  std::vector<std::string> args) {
    args.insert(args.begin(), {"zenity", mode});
    const std::string what = mode == "--question" ? "question" : "file dialog";
    auto r = run_program(args, {.timeout = std::nullopt, .max_output = 1 << 22});
    if (!r) return std::unexpected("could not show the " + what + " " + in_brackets(r.error()));
    if (r->exit_code == 1) return std::optional<std::string>();  // cancelled
    if (r->exit_code != 0) {
        return std::unexpected("could not show the " + what + " (zenity exited with code " +
                               std::to_string(r->exit_code) + ")");
    }
    return std::optional<std::string>(strip_line_end(std::move(r->output)));
}

}  // namespace

std::string dialog_error_status(std::string error) {
    if (!error.empty()) error[0] = ascii_upper(error[0]);
    return error;
}

std::expected<std::vector<std::filesystem::path>, std::string> open_files_dialog(
    std::span<const FileFilter> filters) {
    std::vector<std::string> args = {"--multiple", std::string("--separator=") + kSeparator};
    for (const FileFilter& f : filters) args.push_back(zenity_filter_argument(f));
    auto out = run_zenity("--file-selection", std::move(args));
    if (!out) return std::unexpected(out.error());
    std::vector<std::filesystem::path> paths;
    if (!*out || (*out)->empty()) return paths;
    const std::string& text = **out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(kSeparator[0], start), text.size());
        if (end > start) paths.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

std::expected<std::optional<std::filesystem::path>, std::string> save_file_dialog(
    const FileFilter& filter, const std::string& suggested_name) {
    auto out = run_zenity("--file-selection",
                          {"--save", "--confirm-overwrite", "--filename=" + suggested_name,
                           zenity_filter_argument(filter)});
    if (!out) return std::unexpected(out.error());
    if (!*out || (*out)->empty()) return std::optional<std::filesystem::path>();
    return std::optional<std::filesystem::path>(std::filesystem::path(**out));
}

std::expected<bool, std::string> question_dialog(const std::string& question) {
    // Without markup, so that a file name in the question is shown as it is.
    auto out = run_zenity("--question", {"--no-markup", "--text=" + question});
    if (!out) return std::unexpected(out.error());
    return out->has_value();
}

}  // namespace qb
