// Saving the document of a session to a session file and opening such a file again: the
// file's records are built from the jobs, and the jobs are rebuilt from the records with
// new page identifiers and their pictures and PDF pages read again from disk.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/document.h"
#include "model/layout_settings.h"
#include "session/session_file.h"

namespace qb {

// Resolution at which the PDF pages of an opened session are rasterised.
inline constexpr float kSessionPdfDpi = 150.0f;

// Largest session or picture file that opening a session reads; PDF files have the cap
// of the PDF renderer, the same as when they are opened.
inline constexpr std::uintmax_t kSessionMaxFileBytes = std::uintmax_t{512} << 20;

// One record per job, in order; pictures are left out, their paths kept.
std::vector<SavedJob> to_saved_jobs(std::span<const Job> jobs);

// Writes the session file. The text goes to a temporary file in the same folder, which is
// flushed to disk and then renamed over `path`, so a failed save leaves the old file whole.
std::expected<void, std::string> save_session(const JobList& list, const LayoutSettings& settings,
                                              const std::filesystem::path& path);

struct LoadedSession {
    // As the file holds them, except `copies`, which is brought into 1..999.
    LayoutSettings settings;
    // Picture and PDF pages that could not be read again and are blank now.
    std::size_t pages_not_loaded = 0;
};

// Appends the file's jobs to `list`, with new identifiers from its counter. On failure the
// list is unchanged and the text is ready for the status bar.
std::expected<LoadedSession, std::string> load_session(JobList& list,
                                                       const std::filesystem::path& path);

// The status after a session opened: "Opened {file name}", and how many pages are blank
// because their pictures could not be read again.
std::string opened_session_status(std::string_view file_name, std::size_t pages_not_loaded);

}  // namespace qb
