/*
 * Builds the spool folders' paths from two bases, one shared by the machine and one in the user's
 * cache, and looks for a PDF in the inbox by entry name alone.
 */
#include "spool/inbox.h"

#include "base/ascii.h"
#include "platform/folders.h"

#include <string_view>
#include <system_error>

namespace qb {

std::filesystem::path inbox_base_dir() {
    if (auto inbox = env_text("QUIREBIND_INBOX"); inbox && !inbox->empty()) {
        return std::filesystem::path(*inbox);
    }
    return program_data_base() / "Quirebind";
}

std::filesystem::path inbox_dir() { return inbox_base_dir() / "inbox"; }

std::filesystem::path inbox_job_path() { return inbox_dir() / "job.pdf"; }

std::filesystem::path jobs_dir() { return user_cache_base() / "Quirebind" / "jobs"; }

bool has_pdf_extension(std::string_view name) {
    const auto dot = name.rfind('.');
    // The dot at index 0 belongs to a hidden name, so ".pdf" gives false, while "a.b.PDF" compares
    // "PDF" and gives true; "job." compares an empty text and gives false.
    if (dot == std::string_view::npos || dot == 0) return false;
    return ascii_iequals(name.substr(dot + 1), "pdf");
}

bool inbox_has_pdf() {
    std::error_code ec;
    std::filesystem::directory_iterator it(inbox_dir(), ec);
    if (ec) return false;
    // An entry that cannot be read ends the listing (the iterator cannot step over it).
    for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
        if (has_pdf_extension(it->path().filename().native())) return true;
    }
    return false;
}

}  // namespace qb
