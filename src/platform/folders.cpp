/*
 * Works out folder locations from environment variables with fixed fallbacks, and creates and
 * clears private folders. The lookups go through env_text, so a variable that is unset or not
 * valid UTF-8 counts as missing, and they create nothing themselves. make_process_temp_dir writes
 * the process id into a folder's name, and remove_stale_temp_dirs later reads it back through
 * stale_name, so the two must agree on the name's form.
 */
#include "platform/folders.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

#include "base/ascii.h"
#include "base/utf8.h"
#include "platform/files.h"

namespace qb {

namespace {

std::filesystem::path home_dir() {
    if (auto home = env_text("HOME"); home && !home->empty()) return *home;
    return "/";
}

// What mkdtemp puts in place of "XXXXXX".
bool is_temp_suffix(std::string_view text) {
    if (text.size() != 6) return false;
    return std::ranges::all_of(text,
                               [](char c) { return ascii_letter(c) || (c >= '0' && c <= '9'); });
}

// Whether the rest of a folder's name after the prefix is one of ours and its process is gone.
bool stale_name(std::string_view rest) {
    if (is_temp_suffix(rest)) return true;  // made before the names held a process id
    // For "4321-aB3xY9" the dash is at 4: the digits before it are the process id, the six
    // characters after it the random part.
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || !is_temp_suffix(rest.substr(dash + 1))) return false;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
    // The number must fill everything up to the dash, so "43x1-aB3xY9" is refused. Zero and
    // negative ids are refused because kill() takes them as process groups.
    if (ec != std::errc() || end != rest.data() + dash || pid <= 0) return false;
    if (pid == ::getpid()) return false;
    // Signal 0 only asks whether the process exists. Any error but ESRCH, such as EPERM for
    // another user's process, means it may still run, so the folder stays.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    std::string s(v);
    if (!valid_utf8(s)) return std::nullopt;
    return s;
}

std::string host_name() {
    // The last byte is never handed to gethostname, so the text stays terminated even if a long
    // name is cut.
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    std::string name(buf);
    return valid_utf8(name) ? name : std::string{};
}

std::filesystem::path user_config_base() {
    if (auto appdata = env_text("APPDATA"); appdata && !appdata->empty()) return *appdata;
    // A relative path is passed over, as it would depend on the current folder.
    if (auto xdg = env_text("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
        return *xdg;
    }
    return home_dir() / ".config";
}

std::filesystem::path program_data_base() {
    if (auto pd = env_text("ProgramData"); pd && !pd->empty()) return *pd;
    return "/var/lib";
}

std::filesystem::path user_cache_base() {
    if (auto xdg = env_text("XDG_CACHE_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
        return *xdg;
    }
    return home_dir() / ".cache";
}

std::expected<void, std::string> create_private_dirs(const std::filesystem::path& dir) {
    std::filesystem::path at;
    // Builds the path up one part at a time: for "/a/b" it tries "/", "/a" and "/a/b".
    for (const std::filesystem::path& part : dir) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) {
            return std::unexpected(os_error_text(errno));
        }
    }
    // EEXIST is also what mkdir reports for a plain file, so the end result is checked. stat
    // follows links, so a link to a folder passes; an empty path fails here, as the loop made
    // nothing.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return std::unexpected(os_error_text(errno));
    if (!S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(ENOTDIR));
    return {};
}

std::filesystem::path temp_dir() {
    if (auto t = env_text("TMPDIR"); t && !t->empty()) return *t;
    return "/tmp";
}

std::filesystem::path user_temp_dir() {
    // User id 1000 with the default folder gives "/tmp/quirebind-1000".
    return temp_dir() / ("quirebind-" + std::to_string(static_cast<unsigned long>(::getuid())));
}

std::expected<std::filesystem::path, std::string> make_private_temp_dir(std::string_view prefix) {
    // mkdtemp overwrites the six X's in place, so the string must be writable and end in them.
    std::string name = (temp_dir() / std::string(prefix)).string() + "XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) return std::unexpected(os_error_text(errno));
    return std::filesystem::path(name);
}

std::expected<std::filesystem::path, std::string> make_process_temp_dir(std::string_view prefix) {
    return make_private_temp_dir(std::string(prefix) + std::to_string(::getpid()) + "-");
}

void remove_stale_temp_dirs(std::string_view prefix) {
    std::error_code ec;
    const std::filesystem::path dir = temp_dir();
    // An error while opening or advancing the listing ends the sweep quietly.
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || !stale_name(std::string_view(name).substr(prefix.size())))
            continue;
        struct stat st {};
        // lstat looks at the entry itself, so a link to a folder is skipped rather than taken for
        // one.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid()) {
            continue;
        }
        // remove_all removes links inside, never what they point at.
        std::error_code ignored;
        std::filesystem::remove_all(it->path(), ignored);
    }
}

std::vector<std::filesystem::path> system_font_dirs() {
    std::vector<std::filesystem::path> dirs;
    if (auto d = env_text("XDG_DATA_HOME"); d && !d->empty() && d->front() == '/') {
        dirs.push_back(std::filesystem::path(*d) / "fonts");
    } else {
        dirs.push_back(home_dir() / ".local/share/fonts");
    }
    dirs.push_back(home_dir() / ".fonts");
    dirs.push_back("/usr/local/share/fonts");
    dirs.push_back("/usr/share/fonts");
    return dirs;
}

}  // namespace qb
