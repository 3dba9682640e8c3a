#include "update/location.h"

#include <system_error>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/utf8.h"
#include "model/user_data.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "spool/inbox.h"

namespace qb {

namespace {

constexpr char kLocationFile[] = "update-source.txt";

// The location is one line; a larger file is not a location file.
constexpr std::uintmax_t kMaxLocationBytes = 64 * 1024;

std::string read_location_file(const std::filesystem::path& file) {
    auto bytes = read_regular_file(file, kMaxLocationBytes);
    if (!bytes || !valid_utf8(*bytes)) return {};
    return trim_unicode_space(*bytes);
}

}  // namespace

std::filesystem::path update_source_path() { return user_data_dir() / kLocationFile; }

std::filesystem::path admin_update_source_path() { return inbox_base_dir() / kLocationFile; }

std::string load_update_location() {
    const std::filesystem::path own = update_source_path();
    // The link itself is looked at, not its target, so a dangling link still counts as the user's
    // entry. An error other than "not found" gives another type and also keeps the administrator's
    // default out.
    std::error_code ec;
    // Any entry of that name is the user's: even an unreadable one is not passed over.
    if (std::filesystem::symlink_status(own, ec).type() != std::filesystem::file_type::not_found) {
        return read_location_file(own);
    }
    return read_location_file(admin_update_source_path());
}

std::expected<void, std::string> save_update_location(std::string_view text) {
    const std::filesystem::path file = update_source_path();
    (void)create_private_dirs(file.parent_path());
    if (auto written = write_file_atomic(file, trim_unicode_space(text)); !written) {
        return std::unexpected(
            fmt::format("Could not save the update location {}.", in_brackets(written.error())));
    }
    return {};
}

bool is_url(std::string_view location) {
    return location.starts_with("http://") || location.starts_with("https://");
}

bool names_json_file(std::string_view location) { return ascii_iends_with(location, ".json"); }

std::string join_location(std::string_view location, std::string_view name) {
    std::string_view folder;
    if (names_json_file(location)) {
        const auto sep = location.find_last_of("/\\");
        if (sep != std::string_view::npos && sep != 0) folder = location.substr(0, sep);
    } else {
        folder = location;
        while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) {
            folder.remove_suffix(1);
        }
    }
    std::string joined(folder);
    joined += '/';
    joined += name;
    return joined;
}

std::string shown_location(std::string_view location) {
    if (!is_url(location)) return std::string(location);
    const std::size_t host = location.find("://") + 3;
    // The host part ends at the first of these, so an "@" in the path or query is not taken for
    // credentials.
    const std::size_t end = location.find_first_of("/?#", host);
    const std::string_view authority =
        location.substr(host, end == std::string_view::npos ? std::string_view::npos : end - host);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(location);
    std::string shown(location.substr(0, host));
    shown += "\u2026";
    shown += location.substr(host + at);
    return shown;
}

}  // namespace qb
