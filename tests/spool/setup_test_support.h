// Small helpers that the printer setup's tests share.
#pragma once

#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <string>

namespace qb::test {

// The error text; empty on success.
inline std::string error_of(const std::expected<void, std::string>& r) {
    return r ? std::string() : r.error();
}

// The permission bits of the entry itself (not of what a link names); 0 when it is missing.
inline mode_t mode_of(const std::filesystem::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

}  // namespace qb::test
