// A folder that every user may write into (the inbox). Its entries are looked at and taken
// without following links; only this user's own regular, non-empty files count; and what
// another user puts in a file's place (a pipe, a link, another file) can neither block nor
// redirect a move.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qb {

// What tells whether a file changed between two looks.
struct SharedFileState {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t mtime_s = 0, mtime_ns = 0;
    bool operator==(const SharedFileState&) const = default;
};

struct SharedFileEntry {
    std::string name;
    SharedFileState state;
};

// Where a taken file goes: `current` names the target until it is found taken, then `skip`
// moves on to the next name; at most `max_tries` names are tried in each way of moving.
struct MoveTargets {
    std::function<std::filesystem::path()> current;
    std::function<void()> skip;
    int max_tries = 1;
};

class SharedFolder {
  public:
    // None when the folder cannot be opened.
    static std::optional<SharedFolder> open(const std::filesystem::path& path);

    SharedFolder(SharedFolder&& other) noexcept;
    SharedFolder& operator=(SharedFolder&&) = delete;
    SharedFolder(const SharedFolder&) = delete;
    ~SharedFolder();

    // This user's own regular, non-empty files whose names `wanted` accepts, in the folder's
    // order.
    std::vector<SharedFileEntry> own_files(
        const std::function<bool(const std::string& name)>& wanted) const;

    // Moves the entry `name` to the first free target, never replacing a file there: by
    // renaming where both folders allow it, else by a private copy (mode 0600) and the
    // entry's removal. None when the entry stays (it may be tried again later): it is no
    // longer this user's own regular file, or no target could be written.
    std::optional<std::filesystem::path> move_own_file(const std::string& name,
                                                       const MoveTargets& targets) const;

  private:
    explicit SharedFolder(void* dir) : dir_(dir) {}
    void* dir_ = nullptr;  // the open directory stream
};

}  // namespace qb
