// The print server's backend for the Quirebind printer: it puts each job's PDF into the inbox
// that the device URI names, owned by the user who printed it (mode 0600). The file is written
// under a hidden name, flushed to disk and only then renamed, without replacing anything, to a
// name ending in ".pdf": the watcher never sees half a job. Failures go to the print server's
// log as "ERROR:" lines and fail the job with the backend exit codes.
//
// Called as: quirebind job-id user title copies options [file]; the PDF is read from the file
// or from standard input. It runs as root (installed with mode 0700) so that it can give the
// file to the user.
#include <cups/backend.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "spool/backend/device_uri.h"

namespace {

// The hidden file being written, removed when the job is cancelled (SIGTERM) part-way.
int g_inbox_fd = -1;
char g_temp_name[128] = {};
volatile sig_atomic_t g_temp_exists = 0;

extern "C" void on_terminate(int) {
    if (g_temp_exists) ::unlinkat(g_inbox_fd, g_temp_name, 0);
    ::_exit(CUPS_BACKEND_FAILED);
}

int fail(int code, const char* what, const std::string& detail) {
    std::fprintf(stderr, "ERROR: %s%s\n", what, detail.c_str());
    return code;
}

void remove_temp() {
    if (g_temp_exists) ::unlinkat(g_inbox_fd, g_temp_name, 0);
    g_temp_exists = 0;
}

// Copies all of `in` to `out`; the errno of the failure, 0 on success.
int copy_all(int in, int out, unsigned long long& total) {
    static char buf[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        ssize_t done = 0;
        while (done < got) {
            const ssize_t n = ::write(out, buf + done, static_cast<std::size_t>(got - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n < 0 ? errno : EIO;
            done += n;
        }
        total += static_cast<unsigned long long>(got);
    }
}

// Gives the finished file its final name without replacing a file of that name.
int publish(const std::string& title, const std::string& job_id, std::string& final_name) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        final_name = qb::delivery_file_name(title, job_id, attempt);
        if (::renameat2(g_inbox_fd, g_temp_name, g_inbox_fd, final_name.c_str(),
                        RENAME_NOREPLACE) == 0) {
            return 0;
        }
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return errno;
        // A file system without that rename: a hard link never replaces either.
        if (::linkat(g_inbox_fd, g_temp_name, g_inbox_fd, final_name.c_str(), 0) == 0) {
            ::unlinkat(g_inbox_fd, g_temp_name, 0);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

}  // namespace

int main(int argc, char** argv) {
    // Asked for the devices it can offer: none, the installation names the device itself.
    if (argc == 1) return CUPS_BACKEND_OK;
    if (argc < 6 || argc > 7) {
        std::fputs("Usage: quirebind job-id user title copies options [file]\n", stderr);
        return CUPS_BACKEND_FAILED;
    }
    // A full disk or a size limit must end up as an error message, not a killed backend.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    const char* uri_text = std::getenv("DEVICE_URI");
    if (!uri_text) uri_text = argv[0];
    const auto inbox = qb::inbox_from_device_uri(uri_text);
    if (!inbox) return fail(CUPS_BACKEND_STOP, "Not a Quirebind inbox device: ", uri_text);

    const std::string job_id = argv[1];
    const std::string user = argv[2];
    const std::string title = argv[3];
    if (job_id.empty() || job_id.find_first_not_of("0123456789") != std::string::npos ||
        job_id.size() > 20) {
        return fail(CUPS_BACKEND_CANCEL, "Bad job number: ", job_id);
    }
    const passwd* pw = ::getpwnam(user.c_str());
    if (!pw) return fail(CUPS_BACKEND_CANCEL, "Unknown user: ", user);
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;

    int in = STDIN_FILENO;
    if (argc == 7) {
        in = ::open(argv[6], O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            return fail(CUPS_BACKEND_FAILED, "Cannot read the print file: ", std::strerror(errno));
        }
    }

    g_inbox_fd = ::open(inbox->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (g_inbox_fd < 0) {
        return fail(CUPS_BACKEND_FAILED,
                    "Cannot open the inbox: ", inbox->string() + " (" + std::strerror(errno) + ")");
    }

    struct sigaction sa {};
    sa.sa_handler = on_terminate;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);

    int out = -1;
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
        std::snprintf(g_temp_name, sizeof g_temp_name, "%.*s%s-%ld-%d",
                      static_cast<int>(qb::kDeliveryTempPrefix.size()),
                      qb::kDeliveryTempPrefix.data(), job_id.c_str(), static_cast<long>(::getpid()),
                      attempt);
        out = ::openat(g_inbox_fd, g_temp_name,
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a file of our own making is ever removed: a name that someone else took stays.
        if (out >= 0) g_temp_exists = 1;
        if (out < 0 && errno != EEXIST) break;
    }
    if (out < 0) {
        return fail(CUPS_BACKEND_FAILED,
                    "Cannot create a file in the inbox: ", std::strerror(errno));
    }
    // The user's file from the start, readable by nobody else.
    if (::fchown(out, uid, gid) != 0 || ::fchmod(out, 0600) != 0) {
        const int err = errno;
        remove_temp();
        return fail(CUPS_BACKEND_FAILED, "Cannot give the file to the user: ", std::strerror(err));
    }

    unsigned long long total = 0;
    int err = copy_all(in, out, total);
    if (err == 0 && ::fsync(out) != 0) err = errno;
    if (::close(out) != 0 && err == 0) err = errno;
    if (err != 0) {
        remove_temp();
        return fail(CUPS_BACKEND_FAILED,
                    "Cannot write the print job into the inbox: ", std::strerror(err));
    }
    if (total == 0) {
        remove_temp();
        return fail(CUPS_BACKEND_CANCEL, "The print job is empty.", "");
    }

    std::string final_name;
    // From here the temporary name may be gone; a cancel must not remove someone else's file.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    err = publish(title, job_id, final_name);
    if (err != 0) {
        remove_temp();
        return fail(CUPS_BACKEND_FAILED,
                    "Cannot name the print job in the inbox: ", std::strerror(err));
    }
    g_temp_exists = 0;
    ::fsync(g_inbox_fd);
    std::fprintf(stderr, "INFO: Delivered as %s\n", final_name.c_str());
    return CUPS_BACKEND_OK;
}
