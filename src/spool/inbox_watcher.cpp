#include "spool/inbox_watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.h"
#include "loaders/pdf_loader.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "spool/inbox.h"
#include "spool/single_instance.h"

namespace qb {

namespace {

namespace fs = std::filesystem;

// The title scan reads the whole file, as the PDF renderer does right after it.
constexpr std::uintmax_t kMaxJobFileBytes = std::uintmax_t(2) << 30;

// A job file name that is taken moves on to the next counter value; a folder full of
// thousands of clashes means something else is wrong.
constexpr int kMaxNameClashes = 10000;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A piece of one or two bytes read as a base-16 number, with an optional leading "+".
std::optional<std::uint8_t> hex_piece(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    int value = 0;
    for (const char c : piece) {
        const int d = hex_digit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + d;
    }
    return static_cast<std::uint8_t>(value);
}

bool unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Valid UTF-8 without Unicode white space at either end.
std::string trim_unicode_space(const std::string& s) {
    std::size_t begin = s.size(), end = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t at = i;
        if (!unicode_space(next_char(s, i))) {
            if (begin == s.size()) begin = at;
            end = i;
        }
    }
    return begin < end ? s.substr(begin, end - begin) : std::string{};
}

bool pdf_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

std::string format_time(const std::tm& t, const char* pattern) {
    std::array<char, 64> buf{};
    const std::size_t n = std::strftime(buf.data(), buf.size(), pattern, &t);
    return std::string(buf.data(), n);
}

std::tm local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

std::string cut_chars(std::string text, std::size_t n) {
    text.resize(utf8_prefix_bytes(text, n));
    return text;
}

// The stem of an entry name: the name less its last extension.
std::string stem_text(const std::string& name) {
    const auto dot = name.rfind('.');
    return decode_utf8_lossy(std::string_view(name).substr(0, dot == 0 ? name.size() : dot));
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool copy_contents(int from, int to) {
    std::array<char, 1 << 16> buf;
    while (true) {
        const ssize_t n = ::read(from, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return ::fsync(to) == 0;
        if (!write_all(to, buf.data(), static_cast<std::size_t>(n))) return false;
    }
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool close() {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// This user's own regular file, not empty: what the watcher takes from the shared inbox.
bool own_regular_file(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size > 0;
}

// Moves the inbox entry `name` into `jobs` under the next free "job-…-N.pdf" name, never
// replacing a file there; `counter` moves on past every name that is taken. None when the
// entry stays in the inbox (it is then tried again at the next scan).
std::optional<fs::path> move_into_jobs(int inbox_fd, const std::string& name, const fs::path& jobs,
                                       const std::tm& when, std::uint32_t& counter) {
    for (int clash = 0; clash < kMaxNameClashes; ++clash, ++counter) {
        const fs::path dest = jobs / job_file_name(when, counter);
        if (::renameat2(inbox_fd, name.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) continue;
            break;  // another file system, or no rename without replacing there: copy
        }
        // Where the inbox lets others swap entries, what was moved may not be what was
        // looked at: anything but this user's own file goes back.
        struct stat st {};
        if (::lstat(dest.c_str(), &st) == 0 && own_regular_file(st)) return dest;
        ::renameat2(AT_FDCWD, dest.c_str(), inbox_fd, name.c_str(), RENAME_NOREPLACE);
        return std::nullopt;
    }
    // Non-blocking, so that a pipe put in the file's place cannot hold the watcher.
    Fd from(::openat(inbox_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (from.get() < 0 || ::fstat(from.get(), &st) != 0 || !own_regular_file(st)) {
        return std::nullopt;
    }
    for (int clash = 0; clash < kMaxNameClashes; ++clash, ++counter) {
        const fs::path dest = jobs / job_file_name(when, counter);
        Fd to(::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (to.get() < 0 && errno == EEXIST) continue;
        if (to.get() < 0) return std::nullopt;
        if (!copy_contents(from.get(), to.get()) || !to.close()) {
            ::unlink(dest.c_str());
            return std::nullopt;
        }
        if (::unlinkat(inbox_fd, name.c_str(), 0) != 0) {
            // The entry stays and is copied again at the next scan; this copy must not stay
            // beside the next one.
            ::unlink(dest.c_str());
            return std::nullopt;
        }
        return dest;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> hex_decode(std::string_view bytes) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        if (auto b = hex_piece(bytes.substr(i, 2))) out.push_back(*b);
    }
    return out;
}

std::vector<char16_t> utf16be_decode(std::span<const std::uint8_t> bytes) {
    std::vector<char16_t> out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out.push_back(static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]));
    }
    return out;
}

std::optional<std::string> pdf_title_scan(std::string_view bytes) {
    if (bytes.size() < 7) return std::nullopt;
    constexpr std::string_view key = "/Title";
    std::size_t at = 0;
    while (true) {
        at = bytes.find(key, at);
        if (at == std::string_view::npos) return std::nullopt;
        const std::size_t next = at + key.size();
        if (next < bytes.size() && (bytes[next] == ' ' || bytes[next] == '(')) break;
        at += 1;
    }
    std::size_t i = at + key.size();
    while (i < bytes.size() && pdf_space(bytes[i])) ++i;
    if (i == bytes.size()) return std::nullopt;

    std::string raw;
    if (bytes[i] == '(') {
        const std::size_t end = bytes.find(')', i + 1);
        if (end == std::string_view::npos) return std::nullopt;
        raw = std::string(bytes.substr(i + 1, end - i - 1));
    } else if (bytes[i] == '<') {
        const std::size_t end = bytes.find('>', i + 1);
        if (end == std::string_view::npos) return std::nullopt;
        const auto decoded = hex_decode(bytes.substr(i + 1, end - i - 1));
        raw.assign(decoded.begin(), decoded.end());
    } else {
        return std::nullopt;  // an indirect object or anything else: no title here
    }

    std::string text;
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFE &&
        static_cast<unsigned char>(raw[1]) == 0xFF) {
        const auto* u = reinterpret_cast<const std::uint8_t*>(raw.data());
        text = decode_utf16_lossy(utf16be_decode(std::span(u + 2, raw.size() - 2)));
    } else {
        text = decode_utf8_lossy(raw);
    }
    text = trim_unicode_space(text);
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> job_name_from_stem(std::string_view stem) {
    const auto hyphen = stem.rfind('-');
    if (hyphen == std::string_view::npos || hyphen == 0) return std::nullopt;
    for (const char c : stem.substr(hyphen + 1)) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return std::string(stem.substr(0, hyphen));
}

std::string job_name(const std::optional<std::string>& title, std::string_view stem,
                     const std::tm& now) {
    std::string name;
    if (title && !trim_unicode_space(*title).empty()) {
        name = *title;
    } else if (auto from_stem = job_name_from_stem(stem)) {
        name = std::move(*from_stem);
    } else {
        name = "Print job " + format_time(now, "%H:%M:%S");
    }
    return cut_chars(std::move(name), kMaxJobNameChars);
}

std::string job_file_name(const std::tm& when, std::uint32_t counter) {
    return "job-" + format_time(when, "%Y%m%d-%H%M%S") + "-" + std::to_string(counter) + ".pdf";
}

InboxWatcher::InboxWatcher(WorkerSender sender, std::shared_ptr<RedrawRequester> redraw)
    : local_time(local_now),
      after_job([] { activate_windows(WindowScope::OwnProcess); }),
      sender_(std::move(sender)),
      redraw_(std::move(redraw)) {}

void InboxWatcher::scan() {
    const fs::path inbox = inbox_dir();
    DIR* dir = ::opendir(inbox.c_str());
    if (!dir) {
        previous_.clear();
        return;
    }
    const int fd = ::dirfd(dir);
    std::map<std::string, Seen> seen;
    std::vector<std::string> ready;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!has_pdf_extension(name)) continue;
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // The inbox is shared by every user: only this user's own regular files are taken
        // (no folders, no links), and only once they have stopped changing between two
        // scans, so that a file still being written is left alone.
        if (!own_regular_file(st)) continue;
        const Seen now{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino),
                       std::uint64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec),
                       std::int64_t(st.st_mtim.tv_nsec)};
        if (auto it = previous_.find(name); it != previous_.end() && it->second == now) {
            ready.push_back(name);
        }
        seen.emplace(name, now);
    }
    for (const std::string& name : ready) take(fd, name);
    ::closedir(dir);
    previous_ = std::move(seen);
}

void InboxWatcher::take(int inbox_fd, const std::string& name) {
    ++counter_;
    const std::string stem = stem_text(name);
    const fs::path jobs = jobs_dir();
    (void)create_private_dirs(jobs);  // a failure shows as a failed move
    const std::tm when = local_time();
    auto dest = move_into_jobs(inbox_fd, name, jobs, when, counter_);
    if (!dest) return;

    std::optional<std::string> title;
    if (auto bytes = read_regular_file(*dest, kMaxJobFileBytes)) title = pdf_title_scan(*bytes);
    std::string job = job_name(title, stem, local_time());

    auto pages = load_pdf_pages(*dest);
    if (!pages) {
        sender_.send(Status{fmt::format("Could not read a print job ({}).", pages.error())});
    } else {
        sender_.send(NewJob{std::move(job), *dest, std::move(pages->pages), pages->skipped_pages});
    }
    if (after_job) after_job();
    if (redraw_) redraw_->request_redraw();
}

void inbox_watcher_thread(WorkerSender sender, std::shared_ptr<RedrawRequester> redraw) {
    InboxWatcher watcher(std::move(sender), std::move(redraw));
    while (true) {
        try {
            watcher.scan();
        } catch (const std::exception&) {
            // Out of memory on one document must not end the watcher: try again later.
        }
        std::this_thread::sleep_for(kInboxPollInterval);
    }
}

void start_inbox_watcher(WorkerSender sender, std::shared_ptr<RedrawRequester> redraw) {
    std::thread(inbox_watcher_thread, std::move(sender), std::move(redraw)).detach();
}

}  // namespace qb
