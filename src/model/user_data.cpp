/*
 * Joins a fixed folder name onto the user's configuration base path.
 */
#include "model/user_data.h"

#include "platform/folders.h"

namespace qb {

std::filesystem::path user_data_dir() { return user_config_base() / "Quirebind"; }

}  // namespace qb
