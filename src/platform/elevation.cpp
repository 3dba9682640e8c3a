#include "platform/elevation.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace qb {

std::expected<void, std::string> write_new_private_file(const std::filesystem::path& file,
                                                        std::string_view text) {
    // O_EXCL makes the call fail when the name already exists, so an existing file is never
    // written to.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(os_error_text(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved before close, which may change errno. A write of 0 bytes sets no errno, so EIO
            // stands in.
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            return std::unexpected(os_error_text(err));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return std::unexpected(os_error_text(errno));
    return {};
}

bool running_as_admin() { return ::geteuid() == 0; }

AdminRun run_script_as_admin(const std::filesystem::path& script, AdminMode mode) {
    const bool direct = mode == AdminMode::Auto && running_as_admin();
    std::vector<std::string> argv;
    if (!direct) argv.push_back("pkexec");
    argv.push_back("/bin/sh");
    argv.push_back(script.string());
    const auto run = run_program(argv);
    AdminRun result;
    // pkexec not there, or the script could not be started at all.
    if (!run) return result;
    // A negative code is no exit status, so it must not reach exit_code.
    if (run->exit_code < 0) {
        result.outcome = AdminRun::Outcome::NoStatus;
        return result;
    }
    // pkexec's own answers: 126 when the prompt was dismissed, 127 when not authorised.
    if (!direct && (run->exit_code == 126 || run->exit_code == 127)) return result;
    result.outcome = AdminRun::Outcome::Finished;
    result.exit_code = run->exit_code;
    return result;
}

}  // namespace qb
