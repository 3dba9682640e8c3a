// Running a setup script with administrator rights. The script and the files it reads are
// written into a private folder of this user's own (made with a random name, mode 0700; each
// file created new, never through a link), so no other user can swap them before they run
// with the rights. The script runs through pkexec, which asks for consent, or directly when
// this process has the rights already.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// Creates `file` (which must not exist yet) with mode 0600 and writes `text` into it.
std::expected<void, std::string> write_new_private_file(const std::filesystem::path& file,
                                                        std::string_view text);

struct AdminRun {
    enum class Outcome {
        Finished,   // the script ran; exit_code holds its exit code
        Cancelled,  // no consent, no rights, or pkexec is not there
        NoStatus,   // it ended without an exit code (killed)
    };
    Outcome outcome = Outcome::Cancelled;
    int exit_code = -1;
};

enum class AdminMode {
    Auto,    // directly when this process is the administrator, else through pkexec
    Pkexec,  // always through pkexec (looked up on PATH)
};

bool running_as_admin();

// Runs `/bin/sh script` with administrator rights and waits for it however long it takes
// (the user may be answering the consent prompt).
AdminRun run_script_as_admin(const std::filesystem::path& script, AdminMode mode = AdminMode::Auto);

}  // namespace qb
