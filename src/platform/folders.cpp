#include "platform/folders.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/utf8.h"

namespace qb {

namespace {

std::filesystem::path home_dir() {
    if (auto home = env_text("HOME"); home && !home->empty()) return *home;
    return "/";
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
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    std::string name(buf);
    return valid_utf8(name) ? name : std::string{};
}

std::filesystem::path user_config_base() {
    if (auto appdata = env_text("APPDATA"); appdata && !appdata->empty()) return *appdata;
    if (auto xdg = env_text("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
        return *xdg;
    }
    return home_dir() / ".config";
}

std::filesystem::path program_data_base() {
    if (auto pd = env_text("ProgramData"); pd && !pd->empty()) return *pd;
    return "/var/lib";
}

std::filesystem::path temp_dir() {
    if (auto t = env_text("TMPDIR"); t && !t->empty()) return *t;
    return "/tmp";
}

std::filesystem::path user_temp_dir() {
    return temp_dir() / ("quirebind-" + std::to_string(static_cast<unsigned long>(::getuid())));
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
