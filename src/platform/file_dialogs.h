// The system's dialogs: choosing files to open, a path to save to, and yes-or-no questions.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qb {

struct FileFilter {
    std::string name;                     // shown in the dialog, e.g. "PDF files"
    std::vector<std::string> extensions;  // without the dot; matched in any letter case
};

// The chosen files in the dialog's order; empty when cancelled. An error text when no
// dialog could be shown.
std::expected<std::vector<std::filesystem::path>, std::string> open_files_dialog(
    std::span<const FileFilter> filters);

// The chosen path; none when cancelled.
std::expected<std::optional<std::filesystem::path>, std::string> save_file_dialog(
    const FileFilter& filter, const std::string& suggested_name);

// A yes-or-no question; true for yes. An error text when no dialog could be shown.
std::expected<bool, std::string> question_dialog(const std::string& question);

// The status-bar sentence for a dialog that could not be shown.
std::string dialog_error_status(std::string error);

}  // namespace qb
