// Where the program's files live on this system: the environment's folder variables,
// the configuration and data folders, the temporary folder and the system font folders.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// The variable's value when it is set and valid UTF-8; none otherwise.
std::optional<std::string> env_text(const char* name);

// The machine's network name; empty when the system does not say.
std::string host_name();

// Parent of the per-user data folder: `APPDATA` when set and not empty, else
// `$XDG_CONFIG_HOME`, else `~/.config`.
std::filesystem::path user_config_base();

// Parent of the machine-wide base folder: `ProgramData` when set, else /var/lib.
std::filesystem::path program_data_base();

// Parent of the per-user cache: `$XDG_CACHE_HOME` when it is an absolute path, else
// `~/.cache`.
std::filesystem::path user_cache_base();

// Creates the folder and its missing parents, each new one with mode 0700 (readable by this
// user only). Folders that exist already are left as they are.
std::expected<void, std::string> create_private_dirs(const std::filesystem::path& dir);

// The system's temporary folder (`TMPDIR`, else /tmp).
std::filesystem::path temp_dir();

// A temporary folder of this user's own inside temp_dir(); not created here.
std::filesystem::path user_temp_dir();

// A new, empty folder inside temp_dir() with a name nobody could guess ahead, made with mode
// 0700; `prefix` starts its name.
std::expected<std::filesystem::path, std::string> make_private_temp_dir(std::string_view prefix);

// As make_private_temp_dir, with this process's id in the name ("<prefix><pid>-XXXXXX"), so
// that remove_stale_temp_dirs can tell whether the process that made it still runs.
std::expected<std::filesystem::path, std::string> make_process_temp_dir(std::string_view prefix);

// Removes the folders that make_process_temp_dir made with `prefix` (or make_private_temp_dir,
// without a process id) inside temp_dir() for processes that have ended. Only folders owned by
// this user are removed, never through a link; failures are ignored.
void remove_stale_temp_dirs(std::string_view prefix);

// Folders that may hold font files, most personal first. Not checked for existence.
std::vector<std::filesystem::path> system_font_dirs();

}  // namespace qb
