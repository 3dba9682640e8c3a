// Writing files so that a failure never destroys the previous version: the bytes go to a
// temporary file in the same folder, which is flushed to disk and renamed over the target.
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

class AtomicFile {
  public:
    // Creates the temporary file next to `target`.
    static std::expected<AtomicFile, std::string> create(const std::filesystem::path& target);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&&) = delete;
    AtomicFile(const AtomicFile&) = delete;
    ~AtomicFile();  // removes the temporary file unless committed

    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes);
    std::expected<void, std::string> write(std::string_view bytes);
    // Flushes to disk and renames over the target.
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
