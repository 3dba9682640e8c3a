// The machine-wide base folder and the print-job inbox in it, where the program's printer
// drops every job as one PDF file, and the per-user jobs folder where the received files are
// kept. Everything that needs these places asks here, every time: nothing is cached, so a
// changed environment takes effect at once.
#pragma once

#include <filesystem>
#include <string_view>

namespace qb {

// QUIREBIND_INBOX when it is set, not empty and valid UTF-8, taken as it is; else
// "Quirebind" in the machine-wide data folder. (An empty value would make the inbox a folder
// relative to wherever the program was started.)
std::filesystem::path inbox_base_dir();

// The folder the printer writes into: "inbox" in the base folder.
std::filesystem::path inbox_dir();

// The printer port's file: "inbox/job.pdf" in the base folder.
std::filesystem::path inbox_job_path();

// True when the inbox can be listed and holds an entry whose extension (the text after the
// last dot, none for a name whose only dot leads it) is "pdf" in any letter case. Size and
// kind of the entry are not looked at; entries that cannot be read are passed over.
bool inbox_has_pdf();

// Where received print jobs are kept, per user: "Quirebind/jobs" in the user's cache
// folder. Not in the shared temporary folder: other users must not read the jobs, and the
// files outlive a reboot because saved sessions point at them.
std::filesystem::path jobs_dir();

// The extension test of inbox_has_pdf() for one entry name.
bool has_pdf_extension(std::string_view file_name);

}  // namespace qb
