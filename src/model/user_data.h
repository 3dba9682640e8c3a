// The per-user data folder that holds the appearance choice and stored printer settings.
#pragma once

#include <filesystem>

namespace qb {

// "Quirebind" in the user's configuration folder (`APPDATA` when set and not empty, else
// `$XDG_CONFIG_HOME`, else ~/.config). Computed on every call; neither created nor checked:
// writers create it just before writing, readers treat a missing folder as a missing file.
std::filesystem::path user_data_dir();

}  // namespace qb
