#include "platform/shared_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace qb {

namespace {

namespace fs = std::filesystem;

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

// This user's own regular file, not empty: what is taken from the shared folder.
bool own_regular_file(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size > 0;
}

DIR* stream(void* dir) { return static_cast<DIR*>(dir); }

}  // namespace

std::optional<SharedFolder> SharedFolder::open(const std::filesystem::path& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return std::nullopt;
    return SharedFolder(dir);
}

SharedFolder::SharedFolder(SharedFolder&& other) noexcept
    : dir_(std::exchange(other.dir_, nullptr)) {}

SharedFolder::~SharedFolder() {
    if (dir_) ::closedir(stream(dir_));
}

std::vector<SharedFileEntry> SharedFolder::own_files(
    const std::function<bool(const std::string& name)>& wanted) const {
    std::vector<SharedFileEntry> files;
    const int fd = ::dirfd(stream(dir_));
    ::rewinddir(stream(dir_));
    while (const dirent* entry = ::readdir(stream(dir_))) {
        std::string name = entry->d_name;
        if (!wanted(name)) continue;
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!own_regular_file(st)) continue;  // no folders, no links, no one else's files
        files.push_back(
            {std::move(name),
             {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
              std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec)}});
    }
    return files;
}

std::optional<std::filesystem::path> SharedFolder::move_own_file(const std::string& name,
                                                                 const MoveTargets& targets) const {
    const int folder_fd = ::dirfd(stream(dir_));
    for (int clash = 0; clash < targets.max_tries; ++clash, targets.skip()) {
        const fs::path dest = targets.current();
        if (::renameat2(folder_fd, name.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) continue;
            break;  // another file system, or no rename without replacing there: copy
        }
        // Where the folder lets others swap entries, what was moved may not be what was
        // looked at: anything but this user's own file goes back.
        struct stat st {};
        if (::lstat(dest.c_str(), &st) == 0 && own_regular_file(st)) return dest;
        ::renameat2(AT_FDCWD, dest.c_str(), folder_fd, name.c_str(), RENAME_NOREPLACE);
        return std::nullopt;
    }
    // Non-blocking, so that a pipe put in the file's place cannot hold the caller.
    Fd from(::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (from.get() < 0 || ::fstat(from.get(), &st) != 0 || !own_regular_file(st)) {
        return std::nullopt;
    }
    for (int clash = 0; clash < targets.max_tries; ++clash, targets.skip()) {
        const fs::path dest = targets.current();
        Fd to(::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (to.get() < 0 && errno == EEXIST) continue;
        if (to.get() < 0) return std::nullopt;
        if (!copy_contents(from.get(), to.get()) || !to.close()) {
            ::unlink(dest.c_str());
            return std::nullopt;
        }
        if (::unlinkat(folder_fd, name.c_str(), 0) != 0) {
            // The entry stays and is copied again later; this copy must not stay beside the
            // next one.
            ::unlink(dest.c_str());
            return std::nullopt;
        }
        return dest;
    }
    return std::nullopt;
}

}  // namespace qb
