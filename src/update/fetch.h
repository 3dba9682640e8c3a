// Reading the update information and fetching files from a location: a web address through
// curl (run without a shell), a path straight from the file system.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qb {

// What the update pieces may be told from outside; the defaults are the program's own.
struct UpdateSettings {
    // The only keys whose signatures let an installer start; installed with the program.
    std::filesystem::path keyring = default_update_keyring();
    // curl's time limits for the update information and for a download.
    std::chrono::seconds check_time_limit{20};
    std::chrono::seconds download_time_limit{600};

    static std::filesystem::path default_update_keyring();
};

// The update information is small: larger files and answers are refused.
inline constexpr std::size_t kMaxUpdateInfoBytes = 1 << 20;

// The location's content as text. A path must be a regular file of at most
// kMaxUpdateInfoBytes in valid UTF-8 ("could not read {} ({})"); a web address goes through
// curl ("could not run curl ({})", "could not read {}"), its answer refused like such a file
// when it is not valid UTF-8. A reason in brackets that is a system error keeps one pair:
// "(No such file or directory, os error 2)".
std::expected<std::string, std::string> fetch_text(std::string_view location,
                                                   const UpdateSettings& settings = {});

// Fetches the source into a new file at `destination`, which must not exist yet (it is made
// with mode 0600, so put it in a folder of your own). A path is copied ("could not copy {}
// ({})"); a web address goes through curl ("could not run curl ({})", "could not download
// {}").
std::expected<void, std::string> fetch_file(std::string_view source,
                                            const std::filesystem::path& destination,
                                            const UpdateSettings& settings = {});

}  // namespace qb
