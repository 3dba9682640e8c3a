// Reading and writing whole files safely: only regular files of a bounded size are read (a
// FIFO or device named somewhere must never block the caller), and writes go to a temporary
// file in the same folder that is flushed and renamed over the target, so a failure never
// destroys the previous version.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace qb {

// "the system's message (os error N)" for an errno value.
std::string os_error_text(int err);

// Refuses anything but a regular file of at most `cap` bytes, without opening it.
std::expected<void, std::string> check_regular_file(const std::filesystem::path& path,
                                                    std::uintmax_t cap);

// The whole file, when it is a regular file of at most `cap` bytes.
std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path,
                                                          std::uintmax_t cap);

class AtomicFile {
  public:
    // Creates the temporary file next to `target` (next to the file a symbolic link names),
    // with the permissions of the file it will replace.
    static std::expected<AtomicFile, std::string> create(const std::filesystem::path& target);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&&) = delete;
    AtomicFile(const AtomicFile&) = delete;
    ~AtomicFile();  // removes the temporary file unless committed

    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes);
    std::expected<void, std::string> write(std::string_view bytes);
    // Flushes to disk and renames over the target, then flushes the folder.
    std::expected<void, std::string> commit();

  private:
    AtomicFile(int fd, std::filesystem::path temp, std::filesystem::path target);
    int fd_ = -1;
    std::filesystem::path temp_;
    std::filesystem::path target_;
};

// The whole file in one go.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes);
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::string_view bytes);

}  // namespace qb
