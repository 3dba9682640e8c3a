#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/folders.h"

namespace qb {

std::filesystem::path instance_lock_path(std::string_view name) {
    if (auto runtime = env_text("XDG_RUNTIME_DIR");
        runtime && !runtime->empty() && runtime->front() == '/') {
        return std::filesystem::path(*runtime) / name;
    }
    return user_config_base() / "Quirebind" / name;
}

InstanceLock acquire_instance_lock(std::string_view name) {
    const std::filesystem::path path = instance_lock_path(name);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // Close-on-exec: a program we start (a file dialog, an installer) must not keep the lock
    // after we end, or the next start would think we still run.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return InstanceLock::Unavailable;
    int rc = 0;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc == 0) return InstanceLock::Acquired;  // the descriptor stays open until the end
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? InstanceLock::HeldElsewhere : InstanceLock::Unavailable;
}

}  // namespace qb
