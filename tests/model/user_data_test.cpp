/*
 * Checks the folder user_data_dir returns for different values of APPDATA, XDG_CONFIG_HOME and
 * HOME, which are tried in that order. Each row of the table sets or clears the three variables,
 * compares the folder and has the environment restored before the next row.
 */
#include "model/user_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qb {
namespace {

// Sets or clears an environment variable for one test and puts the old value back.
class EnvVar {
  public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        // Null means unset, which the tests keep apart from an empty value.
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvVar() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    // Not copied, so the name must outlive the guard, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserDataDir, FollowsTheEnvironment) {
    struct Case {
        const char* appdata;
        const char* xdg;
        const char* home;
        const char* dir;
    };
    // An empty value is passed over like an unset one, and so is the last row's, whose byte 0xFF
    // cannot occur in UTF-8.
    const Case cases[] = {
        {"/home/kim/AppData/Roaming", "/home/kim/.cfg", "/home/kim",
         "/home/kim/AppData/Roaming/Quirebind"},
        {"", "/home/kim/.cfg", "/home/kim", "/home/kim/.cfg/Quirebind"},
        {nullptr, "/home/kim/.cfg", "/home/kim", "/home/kim/.cfg/Quirebind"},
        {nullptr, nullptr, "/home/kim", "/home/kim/.config/Quirebind"},
        {nullptr, "", "/home/kim", "/home/kim/.config/Quirebind"},
        {"/bad\xFF", nullptr, "/home/kim", "/home/kim/.config/Quirebind"},
    };
    for (const Case& c : cases) {
        EnvVar a("APPDATA", c.appdata), x("XDG_CONFIG_HOME", c.xdg), h("HOME", c.home);
        EXPECT_EQ(user_data_dir(), std::filesystem::path(c.dir))
            << (c.appdata ? c.appdata : "(unset)");
    }
}

}  // namespace
}  // namespace qb
