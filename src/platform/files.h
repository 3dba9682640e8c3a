// Reading and writing whole files safely: only regular files of a bounded size are read (a
// FIFO or device named somewhere must never block the caller), and writes go to a temporary
// file in the same folder that is flushed and renamed over the target, so a failure never
// destroys the previous version. A target the user may not write is refused; one that cannot
// be replaced (its folder takes no new files, or it has other hard links) is written in place.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// "the system's message (os error N)" for an errno value.
std::string os_error_text(int err);

// The reason in brackets, for a text that says what failed: "(No such file or directory, os
// error 2)". A reason that ends in its own bracketed error number gives up those brackets, so
// that no text ends in two.
std::string in_brackets(std::string_view reason);

// Refuses anything but a regular file of at most `cap` bytes, without opening it.
std::expected<void, std::string> check_regular_file(const std::filesystem::path& path,
                                                    std::uintmax_t cap);

// A descriptor for reading, owned by the caller, when `path` is a regular file of at most
// `cap` bytes when opened.
std::expected<int, std::string> open_regular_file(const std::filesystem::path& path,
                                                  std::uintmax_t cap);

// The whole file, when it is a regular file of at most `cap` bytes.
std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path,
                                                          std::uintmax_t cap);

class AtomicFile {
  public:
    // Creates the temporary file next to `target` (next to the file a symbolic link names,
    // which need not exist yet), with the permissions of the file it will replace. Refuses
    // link loops, targets that are not regular files and files the user may not write.
    static std::expected<AtomicFile, std::string> create(const std::filesystem::path& target);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&&) = delete;
    AtomicFile(const AtomicFile&) = delete;
    ~AtomicFile();  // removes the temporary file unless committed

    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes);
    std::expected<void, std::string> write(std::string_view bytes);
    // Flushes to disk and moves the file over the target, then flushes the folder; in place,
    // writes the collected bytes over the target and flushes it.
    std::expected<void, std::string> commit();

  private:
    AtomicFile() = default;
    std::expected<void, std::string> commit_in_place();
    int fd_ = -1;                 // the new file; for an in-place write, the target itself
    bool in_place_ = false;       // bytes collect in `pending_` until commit
    bool unnamed_ = false;        // made with O_TMPFILE: nothing to remove if never linked
    std::filesystem::path temp_;  // a named temporary file, removed unless committed
    std::filesystem::path target_;
    std::vector<std::uint8_t> pending_;
};

// The whole file in one go.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes);
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::string_view bytes);

// A new empty file of this user's only (mode 0600); fails when anything of that name exists,
// a symbolic link included, so nothing planted there is ever written through.
std::expected<void, std::string> create_new_file(const std::filesystem::path& destination);

// Copies a regular file into a new file made as create_new_file() makes it.
std::expected<void, std::string> copy_to_new_file(const std::filesystem::path& source,
                                                  const std::filesystem::path& destination);

}  // namespace qb
