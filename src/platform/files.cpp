#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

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

  private:
    int fd_;
};

}  // namespace

std::string os_error_text(int err) {
    return std::generic_category().message(err) + " (os error " + std::to_string(err) + ")";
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

std::expected<std::string, std::string> read_regular_file(const fs::path& path,
                                                          std::uintmax_t cap) {
    if (auto ok = check_regular_file(path, cap); !ok) return std::unexpected(ok.error());
    // Non-blocking, so that a file swapped for a FIFO after the check cannot block either.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return std::unexpected(os_error_text(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error_text(errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));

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

AtomicFile::AtomicFile(int fd, fs::path temp, fs::path target)
    : fd_(fd), temp_(std::move(temp)), target_(std::move(target)) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      temp_(std::move(other.temp_)),
      target_(std::move(other.target_)) {
    other.temp_.clear();
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

std::expected<AtomicFile, std::string> AtomicFile::create(const fs::path& path) {
    fs::path target = path;
    std::error_code ec;
    if (fs::is_symlink(path, ec)) {
        // Replace the file the link points to, not the link.
        fs::path real = fs::canonical(path, ec);
        if (!ec) target = real;
    }
    const fs::path folder = target.parent_path();

    static std::atomic<std::uint64_t> counter{0};
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        const auto stamp =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        // Cut short so that the temporary name stays within the system's limit.
        const std::string name = target.filename().native().substr(0, 200);
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".%ld-%llx.tmp", static_cast<long>(::getpid()),
                      static_cast<unsigned long long>(stamp + ++counter));
        temp = folder / ("." + name + suffix);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
            return std::unexpected(os_error_text(errno));
        }
    }
    // Keep the permissions of the file being replaced.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        ::fchmod(fd, st.st_mode & 07777);
    }
    return AtomicFile(fd, std::move(temp), std::move(target));
}

std::expected<void, std::string> AtomicFile::write(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<void, std::string> AtomicFile::write(std::string_view bytes) {
    return write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::expected<void, std::string> AtomicFile::commit() {
    if (::fsync(fd_) != 0) return std::unexpected(os_error_text(errno));
    if (::close(std::exchange(fd_, -1)) != 0) return std::unexpected(os_error_text(errno));
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return std::unexpected(os_error_text(errno));
    temp_.clear();
    // Flush the folder too, so that the rename itself survives a crash.
    const fs::path folder = target_.parent_path();
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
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

}  // namespace qb
