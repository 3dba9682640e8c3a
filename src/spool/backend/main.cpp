// The print server's backend for the Quirebind printer: it puts each job's PDF into the inbox
// that the device URI names, owned by the user who printed it (mode 0600). The file is written
// under a hidden name, flushed to disk and only then renamed, without replacing anything, to a
// name ending in ".pdf": the watcher never sees half a job. Only the PDF itself is kept, from
// its "%PDF-" to its last "%%EOF": a printer-language envelope around it is left out, and a
// job without a PDF fails. Failures go to the print server's log as "ERROR:" lines and fail
// the job with the backend exit codes. Hidden files left by a backend that was killed are
// removed by the next delivery for the same user.
//
// Called as: quirebind job-id user title copies options [file]; the PDF is read from the file
// or from standard input. It runs as root (installed with mode 0700) so that it can give the
// file to the user.
#include <cups/backend.h>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "spool/backend/device_uri.h"

namespace {

// The hidden file being written, removed when the job is cancelled (SIGTERM) or its
// connections go (SIGHUP, SIGINT, SIGPIPE) part-way.
int g_inbox_fd = -1;
char g_temp_name[128] = {};
volatile sig_atomic_t g_temp_exists = 0;
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGPIPE};

extern "C" void on_terminate(int) {
    if (g_temp_exists) ::unlinkat(g_inbox_fd, g_temp_name, 0);
    ::_exit(CUPS_BACKEND_FAILED);
}

int fail(int code, const char* what, const std::string& detail) {
    std::fprintf(stderr, "ERROR: %s%s\n", what, detail.c_str());
    return code;
}

void remove_temp() {
    if (!g_temp_exists) return;
    // Cleared first: a signal after the removal must not remove a file that took the name since.
    g_temp_exists = 0;
    ::unlinkat(g_inbox_fd, g_temp_name, 0);
}

// The program name of a process ("comm"); empty when it cannot be read.
std::string program_name(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The process number in a hidden file's name ".quirebind-<job>-<pid>-<n>"; 0 when the name
// is not one of ours.
pid_t writer_of(std::string_view name) {
    if (!name.starts_with(qb::kDeliveryTempPrefix)) return 0;
    name.remove_prefix(qb::kDeliveryTempPrefix.size());
    std::string_view parts[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t dash = i < 2 ? name.find('-') : name.size();
        if (dash == std::string_view::npos) return 0;
        parts[i] = name.substr(0, dash);
        name.remove_prefix(i < 2 ? dash + 1 : dash);
        if (parts[i].empty() || parts[i].find_first_not_of("0123456789") != std::string::npos) {
            return 0;
        }
    }
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(parts[1].begin(), parts[1].end(), pid);
    if (ec != std::errc() || end != parts[1].end()) return 0;
    return pid;
}

// Removes the hidden files of backends that have ended (killed with SIGKILL, so they could
// not remove their own). A file stays while a process of its number lives and runs this same
// program, or when that cannot be told: it may still be written. Only regular files of the
// printing user go, or of the administrator (a backend killed before it gave the file away):
// another user's files wait for that user's next job.
void remove_abandoned_temps(uid_t user) {
    const int fd = ::openat(g_inbox_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    const std::string own = program_name("self");
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t pid = writer_of(entry->d_name);
        if (pid <= 1 || pid == ::getpid()) continue;
        bool gone = false;
        if (::kill(pid, 0) != 0) {
            gone = errno == ESRCH;
        } else {
            // The number may have gone to another program since.
            const std::string name = program_name(std::to_string(pid));
            gone = !name.empty() && !own.empty() && name != own;
        }
        struct stat st {};
        if (!gone || ::fstatat(g_inbox_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || (st.st_uid != user && st.st_uid != 0)) {
            continue;
        }
        ::unlinkat(g_inbox_fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

constexpr std::string_view kPdfStart = "%PDF-";
constexpr std::string_view kPdfEnd = "%%EOF";
// The PDF must begin within this many bytes (a printer-language envelope is a few hundred).
constexpr std::size_t kHeadBytes = 64 * 1024;

// Follows the bytes written and remembers where the last "%%EOF" ends, with the line break
// after it.
class PdfEndFinder {
  public:
    void feed(const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, ++offset_) {
            const char c = p[i];
            if (eol_ == 1 && (c == '\r' || c == '\n')) {
                end_ = offset_ + 1;
                eol_ = c == '\r' ? 2 : 0;
            } else if (eol_ == 2 && c == '\n') {
                end_ = offset_ + 1;
                eol_ = 0;
            } else {
                eol_ = 0;
            }
            // "%%EOF" repeats only its first byte: after a mismatch a '%' still starts one.
            if (c == kPdfEnd[matched_]) {
                ++matched_;
            } else if (matched_ == 2 && c == '%') {
                matched_ = 2;
            } else {
                matched_ = c == '%' ? 1 : 0;
            }
            if (matched_ == kPdfEnd.size()) {
                end_ = offset_ + 1;
                eol_ = 1;
                matched_ = 0;
            }
        }
    }
    unsigned long long end() const { return end_; }  // 0: no "%%EOF" yet
    unsigned long long written() const { return offset_; }

  private:
    unsigned long long offset_ = 0;
    unsigned long long end_ = 0;
    std::size_t matched_ = 0;
    int eol_ = 0;  // 1: right after "%%EOF", 2: after its '\r'
};

// Writes all of `data` to `out`; the errno of the failure, 0 on success.
int write_all(int out, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(out, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Reads into `buf` until it is full or the input ends; the errno of the failure, 0 on success.
int read_some(int in, char* buf, std::size_t size, std::size_t& got) {
    got = 0;
    for (;;) {
        const ssize_t n = ::read(in, buf + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        got += static_cast<std::size_t>(n);
        if (n == 0 || got == size) return 0;
    }
}

struct Copied {
    int err = 0;         // errno of a failure
    bool empty = false;  // no bytes at all
    bool pdf = false;    // a "%PDF-" early enough and a "%%EOF" after it
};

// Copies the PDF in `in` to `out`, from its "%PDF-" to its last "%%EOF", reading and writing
// in pieces of a fixed size whatever the size of the job.
Copied copy_pdf(int in, int out) {
    // Room for a "%PDF-" that begins in the last bytes allowed.
    static char buf[kHeadBytes + kPdfStart.size() - 1];
    Copied result;
    std::size_t got = 0;
    if ((result.err = read_some(in, buf, sizeof buf, got)) != 0) return result;
    if (got == 0) {
        result.empty = true;
        return result;
    }
    const std::string_view head(buf, got);
    const std::size_t start = head.find(kPdfStart);
    if (start == std::string_view::npos || start >= kHeadBytes) return result;
    PdfEndFinder finder;
    finder.feed(buf + start, got - start);
    if ((result.err = write_all(out, buf + start, got - start)) != 0) return result;
    while (got == sizeof buf) {
        if ((result.err = read_some(in, buf, sizeof buf, got)) != 0) return result;
        finder.feed(buf, got);
        if ((result.err = write_all(out, buf, got)) != 0) return result;
    }
    if (finder.end() == 0) return result;
    if (finder.end() < finder.written() &&
        ::ftruncate(out, static_cast<off_t>(finder.end())) != 0) {
        result.err = errno;
        return result;
    }
    result.pdf = true;
    return result;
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
    for (const int sig : kEndSignals) sigaddset(&sa.sa_mask, sig);
    for (const int sig : kEndSignals) ::sigaction(sig, &sa, nullptr);

    remove_abandoned_temps(uid);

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

    const Copied copied = copy_pdf(in, out);
    int err = copied.err;
    if (err == 0 && copied.pdf && ::fsync(out) != 0) err = errno;
    if (::close(out) != 0 && err == 0) err = errno;
    if (err != 0) {
        remove_temp();
        return fail(CUPS_BACKEND_FAILED,
                    "Cannot write the print job into the inbox: ", std::strerror(err));
    }
    if (copied.empty) {
        remove_temp();
        return fail(CUPS_BACKEND_CANCEL, "The print job is empty.", "");
    }
    if (!copied.pdf) {
        remove_temp();
        return fail(CUPS_BACKEND_CANCEL, "The print job is not a PDF document.", "");
    }

    std::string final_name;
    // From here the temporary name may be gone; a cancel must not remove someone else's file.
    sigset_t term;
    sigemptyset(&term);
    for (const int sig : kEndSignals) sigaddset(&term, sig);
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
