#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace qb {

namespace fs = std::filesystem;

namespace {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

std::expected<void, std::string> write_all(int fd, const std::uint8_t* p, std::size_t left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace

std::string os_error_text(int err) {
    return std::generic_category().message(err) + " (os error " + std::to_string(err) + ")";
}

std::string in_brackets(std::string_view reason) {
    constexpr std::string_view kNumber = "os error ";
    const std::size_t open = reason.rfind(" (");
    if (open != std::string_view::npos && reason.ends_with(')')) {
        const std::string_view group = reason.substr(open + 2, reason.size() - open - 3);
        const std::size_t at = group.rfind(kNumber);
        const std::string_view digits =
            at == std::string_view::npos ? std::string_view() : group.substr(at + kNumber.size());
        if (!digits.empty() &&
            std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }) &&
            group.find_first_of("()") == std::string_view::npos) {
            return "(" + std::string(reason.substr(0, open)) + ", " + std::string(group) + ")";
        }
    }
    return "(" + std::string(reason) + ")";
}

std::expected<void, std::string> check_regular_file(const fs::path& path, std::uintmax_t cap) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(os_error_text(errno));
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
    if (static_cast<std::uintmax_t>(st.st_size) > cap) {
        return std::unexpected(os_error_text(EFBIG));
    }
    return {};
}

std::expected<int, std::string> open_regular_file(const fs::path& path, std::uintmax_t cap) {
    if (auto ok = check_regular_file(path, cap); !ok) return std::unexpected(ok.error());
    // Non-blocking, so that a file swapped for a FIFO after the check cannot block either.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return std::unexpected(os_error_text(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error_text(errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
    if (static_cast<std::uintmax_t>(st.st_size) > cap) return std::unexpected(os_error_text(EFBIG));
    return fd.release();
}

std::expected<std::string, std::string> read_regular_file(const fs::path& path,
                                                          std::uintmax_t cap) {
    auto opened = open_regular_file(path, cap);
    if (!opened) return std::unexpected(opened.error());
    Fd fd(*opened);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error_text(errno));

    std::string bytes;
    bytes.resize(static_cast<std::size_t>(
        std::min<std::uintmax_t>(static_cast<std::uintmax_t>(st.st_size), cap)));
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (bytes.size() > cap) return std::unexpected(os_error_text(EFBIG));
            // The file grew since fstat: read on in steps, one byte past the cap at most.
            bytes.resize(std::min<std::size_t>(bytes.size() + 65536, cap + 1));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    if (have > cap) return std::unexpected(os_error_text(EFBIG));
    bytes.resize(have);
    return bytes;
}

namespace {

// Bytes of a file the size limit cuts short then fail with "File too large" instead of
// killing the process and the unsaved work with it.
void ignore_file_size_signal() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGXFSZ, SIG_IGN); });
}

// The name a chain of symbolic links ends at, which may not exist yet: saving through a
// dangling link creates its target and keeps the link.
std::expected<fs::path, std::string> resolve_links(const fs::path& path) {
    constexpr int kMaxLinks = 40;  // as the system counts before it reports a loop
    fs::path p = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno == ENOENT) return p;
            return std::unexpected(os_error_text(errno));
        }
        if (!S_ISLNK(st.st_mode)) return p;
        if (hops == kMaxLinks) return std::unexpected(os_error_text(ELOOP));
        std::vector<char> buf(std::size_t(std::max<off_t>(st.st_size, 255)) + 1);
        const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
        if (n < 0) return std::unexpected(os_error_text(errno));
        if (std::size_t(n) >= buf.size()) return std::unexpected(os_error_text(ENAMETOOLONG));
        const fs::path link(std::string(buf.data(), std::size_t(n)));
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
}

constexpr std::size_t kTempNameChars = 200;  // keeps temporary names within the system's limit

std::string temp_prefix(const fs::path& target) {
    return "." + target.filename().native().substr(0, kTempNameChars) + ".";
}

// Temporary files that a save killed on its way left behind: "<prefix><pid>-<hex>.tmp" of a
// process that no longer exists.
void remove_stale_temporaries(const fs::path& folder, const fs::path& target) {
    const std::string prefix = temp_prefix(target);
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().native();
        if (!name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        long pid = 0;
        const auto [after, err] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        if (err != std::errc() || after == rest.data() || *after != '-' || pid <= 0) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            ::unlink(it->path().c_str());
        }
    }
}

// A new, uniquely named file in `folder`, or -1 with errno set.
int create_named_temp(const fs::path& target, fs::path& temp) {
    static std::atomic<std::uint64_t> counter{0};
    for (int attempt = 0;; ++attempt) {
        const auto stamp =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, "%ld-%llx.tmp", static_cast<long>(::getpid()),
                      static_cast<unsigned long long>(stamp + ++counter));
        temp = target.parent_path() / (temp_prefix(target) + suffix);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST || attempt >= 100) return fd;
    }
}

// Gives the unnamed file `fd` the name `temp`, unique beside the target.
int link_unnamed(int fd, const fs::path& target, fs::path& temp) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0;; ++attempt) {
        fs::path probe;
        // Only the name is wanted: take a free one and give it up again.
        const int named = create_named_temp(target, probe);
        if (named < 0) return -1;
        ::close(named);
        ::unlink(probe.c_str());
        temp = probe;
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return 0;
        }
        if (errno == ENOENT &&
            ::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0) {  // no /proc
            return 0;
        }
        if (errno != EEXIST || attempt >= 100) return -1;
    }
}

void sync_folder(const fs::path& folder) {
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      in_place_(other.in_place_),
      unnamed_(other.unnamed_),
      temp_(std::move(other.temp_)),
      target_(std::move(other.target_)),
      pending_(std::move(other.pending_)) {
    other.temp_.clear();
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

std::expected<AtomicFile, std::string> AtomicFile::create(const fs::path& path) {
    ignore_file_size_signal();
    auto resolved = resolve_links(path);
    if (!resolved) return std::unexpected(resolved.error());
    AtomicFile file;
    file.target_ = std::move(*resolved);
    const fs::path& target = file.target_;

    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return std::unexpected(os_error_text(errno));
    int writable = -1;  // the target opened for writing: the system's own word on the rights
    if (exists) {
        if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
        if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
        writable = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (writable < 0) return std::unexpected(os_error_text(errno));
    }
    struct CloseUnused {
        int& fd;
        ~CloseUnused() {
            if (fd >= 0) ::close(fd);
        }
    } close_unused{writable};
    auto in_place = [&]() -> std::expected<AtomicFile, std::string> {
        file.fd_ = std::exchange(writable, -1);
        file.in_place_ = true;
        return std::move(file);
    };
    // A rename would cut the other names off the old file.
    if (exists && st.st_nlink > 1) return in_place();

    const fs::path folder = target.parent_path();
    remove_stale_temporaries(folder, target);
    file.fd_ =
        ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (file.fd_ >= 0) {
        // Never has a name until commit, so a kill on the way leaves nothing behind.
        file.unnamed_ = true;
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        file.fd_ = create_named_temp(target, file.temp_);
        if (file.fd_ < 0) file.temp_.clear();
    }
    if (file.fd_ < 0) {
        const int err = errno;
        // The folder takes no new file, but the file itself may be written.
        if (exists && (err == EACCES || err == EPERM)) return in_place();
        return std::unexpected(os_error_text(err));
    }
    // Keep the permissions of the file being replaced.
    if (exists) ::fchmod(file.fd_, st.st_mode & 07777);
    return file;
}

std::expected<void, std::string> AtomicFile::write(std::span<const std::uint8_t> bytes) {
    if (in_place_) {
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        return {};
    }
    return write_all(fd_, bytes.data(), bytes.size());
}

std::expected<void, std::string> AtomicFile::write(std::string_view bytes) {
    return write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::expected<void, std::string> AtomicFile::commit_in_place() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::unexpected(os_error_text(errno));
    // Claim the room first, so that a full disk or a size limit fails before the old bytes
    // are touched.
    const auto size = static_cast<off_t>(pending_.size());
    if (size > st.st_size && ::fallocate(fd_, 0, st.st_size, size - st.st_size) != 0 &&
        errno != EOPNOTSUPP) {
        return std::unexpected(os_error_text(errno));
    }
    std::size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t n =
            ::pwrite(fd_, pending_.data() + done, pending_.size() - done, off_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::ftruncate(fd_, size) != 0) return std::unexpected(os_error_text(errno));
    if (::fsync(fd_) != 0) return std::unexpected(os_error_text(errno));
    if (::close(std::exchange(fd_, -1)) != 0) return std::unexpected(os_error_text(errno));
    pending_ = {};
    return {};
}

std::expected<void, std::string> AtomicFile::commit() {
    if (in_place_) return commit_in_place();
    if (::fsync(fd_) != 0) return std::unexpected(os_error_text(errno));
    if (unnamed_ && link_unnamed(fd_, target_, temp_) != 0) {
        const int err = errno;
        temp_.clear();
        return std::unexpected(os_error_text(err));
    }
    if (::close(std::exchange(fd_, -1)) != 0) return std::unexpected(os_error_text(errno));
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return std::unexpected(os_error_text(errno));
    temp_.clear();
    // Flush the folder too, so that the rename itself survives a crash.
    sync_folder(target_.parent_path());
    return {};
}

std::expected<void, std::string> write_file_atomic(const fs::path& target,
                                                   std::span<const std::uint8_t> bytes) {
    auto file = AtomicFile::create(target);
    if (!file) return std::unexpected(file.error());
    if (auto r = file->write(bytes); !r) return r;
    return file->commit();
}

std::expected<void, std::string> write_file_atomic(const fs::path& target, std::string_view bytes) {
    return write_file_atomic(
        target, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

namespace {

int open_new_file(const fs::path& destination) {
    return ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

std::expected<void, std::string> create_new_file(const fs::path& destination) {
    Fd out(open_new_file(destination));
    if (out.get() < 0) return std::unexpected(os_error_text(errno));
    return {};
}

std::expected<void, std::string> copy_to_new_file(const fs::path& source,
                                                  const fs::path& destination) {
    // Non-blocking, so that a FIFO named as the source cannot hold the caller.
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (in.get() < 0) return std::unexpected(os_error_text(errno));
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return std::unexpected(os_error_text(errno));
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
    Fd out(open_new_file(destination));
    if (out.get() < 0) return std::unexpected(os_error_text(errno));
    std::vector<std::uint8_t> buf(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in.get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        if (n == 0) break;
        if (auto ok = write_all(out.get(), buf.data(), static_cast<std::size_t>(n)); !ok) return ok;
    }
    if (::fsync(out.get()) != 0) return std::unexpected(os_error_text(errno));
    return {};
}

}  // namespace qb
