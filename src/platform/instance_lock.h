// A lock that one process of this user holds at a time, by name: how a second start of the
// program finds out that the first one runs. The lock is an exclusive lock on a file in the
// user's runtime folder; the system drops it when the holding process ends in any way.
#pragma once

#include <filesystem>
#include <string_view>

namespace qb {

enum class InstanceLock {
    Acquired,       // this process holds it now, until it ends
    HeldElsewhere,  // another process holds it
    Unavailable,    // the lock file cannot be opened or locked
};

// Takes the lock named `name` without waiting. Once acquired it stays held until the process
// ends; child processes never inherit it.
InstanceLock acquire_instance_lock(std::string_view name);

// The lock file: `name` in $XDG_RUNTIME_DIR when that is an absolute path, else in the
// per-user data folder.
std::filesystem::path instance_lock_path(std::string_view name);

}  // namespace qb
