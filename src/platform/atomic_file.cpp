/*
 * Replaces a file by writing a temporary one beside it and renaming that over the target. The
 * calls run in the order create, write as often as needed, then commit, and each reports failure
 * as the system's error text. The object owns the descriptor and the temporary name until commit
 * gives them up, so leaving early at any step makes the destructor close and remove what is left.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qb {

std::string os_error_text(int err) {
    char buf[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* msg = strerror_r(err, buf, sizeof buf);
    return std::string(msg) + " (os error " + std::to_string(err) + ")";
}

AtomicFile::AtomicFile(int fd, std::filesystem::path temp, std::filesystem::path target)
    : fd_(fd), temp_(std::move(temp)), target_(std::move(target)) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(other.fd_), temp_(std::move(other.temp_)), target_(std::move(other.target_)) {
    // The moved-from object must own nothing, or its destructor would close the descriptor and
    // delete the file that now belong to this one.
    other.fd_ = -1;
    other.temp_.clear();
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

std::expected<AtomicFile, std::string> AtomicFile::create(const std::filesystem::path& target) {
    std::filesystem::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    // For a target "a/b.txt" this gives "a/.b.txt.XXXXXX". The same folder matters because rename
    // cannot cross file systems.
    std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_error_text(errno));
    // mkostemp makes the file private; give it the mode a normally created file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return AtomicFile(fd, std::filesystem::path(name.data()), target);
}

std::expected<void, std::string> AtomicFile::write(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            // A signal arrived before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        // write may take fewer bytes than asked; the loop goes on from the first one not yet
        // written.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<void, std::string> AtomicFile::write(std::string_view bytes) {
    return write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::expected<void, std::string> AtomicFile::commit() {
    // The data must be on disk before the rename, or a crash could leave the target's name on an
    // incomplete file.
    if (::fsync(fd_) != 0) return std::unexpected(os_error_text(errno));
    const int fd = fd_;
    // Given up before close, whose result does not matter here: the destructor must not close the
    // same number twice, since it may belong to another file by then.
    fd_ = -1;
    if (::close(fd) != 0) return std::unexpected(os_error_text(errno));
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return std::unexpected(os_error_text(errno));
    // The temporary name no longer exists; an empty path tells the destructor to remove nothing.
    temp_.clear();
    return {};
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes) {
    auto file = AtomicFile::create(target);
    if (!file) return std::unexpected(file.error());
    if (auto r = file->write(bytes); !r) return r;
    return file->commit();
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::string_view bytes) {
    return write_file_atomic(
        target, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace qb
