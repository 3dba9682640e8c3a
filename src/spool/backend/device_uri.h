// What the printer's device and its backend program agree on: the device URI that names the
// inbox ("quirebind:" and the folder's absolute path, percent-encoded), and the names under
// which a delivered job appears in the inbox.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

inline constexpr std::string_view kDeviceScheme = "quirebind";

// Hidden while it is written: no name ending in ".pdf" exists before the file is complete.
inline constexpr std::string_view kDeliveryTempPrefix = ".quirebind-";

// "quirebind:" followed by the path, every byte but letters, digits, "-._~/" as %XX.
std::string device_uri(const std::filesystem::path& inbox);

// The inbox a device URI names; none when it is not ours, not absolute, or badly encoded.
std::optional<std::filesystem::path> inbox_from_device_uri(std::string_view uri);

// The inbox name of a job: its title made safe as a file name (no slashes, control
// characters, leading dots or broken UTF-8; at most 120 bytes; a trailing ".pdf" dropped;
// "job" when nothing is left), a hyphen and the job number, so the job is named after the
// title, then ".pdf". A later attempt (`attempt` > 0) adds "-" and the attempt.
std::string delivery_file_name(std::string_view title, std::string_view job_id, int attempt = 0);

}  // namespace qb
