// Where updates come from: the update location (a web address, or a folder or file path,
// for instance on a shared folder) kept in a one-line file, and the rules that turn it into
// the places of the update information and the installer.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qb {

// The user's own location file: "update-source.txt" in the per-user data folder. (The base
// folder may be written by every user of the machine: a location there could send everyone's
// updates elsewhere, so it is only the administrator's default.)
std::filesystem::path update_source_path();

// The administrator's default: "update-source.txt" in the base folder, read only while the
// user has no file of their own.
std::filesystem::path admin_update_source_path();

// The saved location, trimmed of Unicode white space; empty when there is none or the file
// cannot be read (invalid UTF-8 included).
std::string load_update_location();

// Stores the trimmed text in the user's file, replacing it. On failure:
// "Could not save the update location ({})." with the system's error.
std::expected<void, std::string> save_update_location(std::string_view text);

// A web address begins with exactly "http://" or "https://"; anything else is a path.
bool is_url(std::string_view location);

// Whether the location names the update information itself (it ends with ".json" in any
// letter case) rather than the folder that holds it.
bool names_json_file(std::string_view location);

// `name` in the folder of the location: the location less its last component when it names
// a ".json" file, else less its trailing separators; joined with "/".
std::string join_location(std::string_view location, std::string_view name);

// The location as shown to the user: a web address's user name and password become "…".
std::string shown_location(std::string_view location);

}  // namespace qb
