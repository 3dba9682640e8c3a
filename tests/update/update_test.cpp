// The update pieces that need no network: versions, locations, the update information, the
// location files and reading a folder location.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "update/fetch.h"
#include "update/fixture_home.h"
#include "update/location.h"
#include "update/update_check.h"
#include "update/update_info.h"

namespace qb {
namespace {

using test::read_text;
using test::UpdateHome;
using test::write_text;

TEST(VersionNewer, AgainstTheCurrentVersion) {
    struct Case {
        std::string_view offered;
        bool newer;
    };
    const Case cases[] = {
        {"v0.3.10", true},             // a leading lower-case v is dropped; 10 > 2
        {"vv0.3.3", true},             // every one of them
        {" 0.3.2 ", false},            // trimmed: equal
        {"\u00A00.3.2\u3000", false},  // Unicode white space too
        {"0.3.2.1", true},
        {"0.4.0-beta", true},  // 0, 4, 0, 0
        {"0.3.2-1", true},
        {"V9.0", false},                      // an upper-case V stays: 0, 0
        {"+0.3.3", true},                     // a number may carry a "+"
        {"0.3.99999999999999999999", false},  // too large for 64 bits: 0
        {"0..9", false},                      // 0, 0, 9: the empty part is 0
        {"", false},
        {"0.3.2.0.0", false},
        {"0.3.1", false},
        {"1", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(version_newer(c.offered, CURRENT_VERSION), c.newer) << "'" << c.offered << "'";
    }
    EXPECT_EQ(CURRENT_VERSION, "0.3.2");
    EXPECT_FALSE(version_newer("1.0", "1.0.0"));
    EXPECT_FALSE(version_newer("1.0.0", "1.0"));
    EXPECT_TRUE(version_newer("18446744073709551615", "18446744073709551614"));
}

TEST(JoinLocation, FoldersJsonFilesAndWebAddresses) {
    struct Case {
        std::string_view location, name, joined;
    };
    const Case cases[] = {
        {"/srv/updates", "latest.json", "/srv/updates/latest.json"},
        {"/srv/updates/", "latest.json", "/srv/updates/latest.json"},
        {"/srv/updates///", "latest.json", "/srv/updates/latest.json"},
        {"/srv/updates\\", "latest.json", "/srv/updates/latest.json"},
        {"/srv/updates/beta.JSON", "setup/new", "/srv/updates/setup/new"},
        {"/srv/updates/latest.json", "quirebind-setup", "/srv/updates/quirebind-setup"},
        // A bare name has no folder: the installer lands at the root.
        {"beta.json", "quirebind-setup", "/quirebind-setup"},
        {"/beta.json", "quirebind-setup", "/quirebind-setup"},
        {"https://example.org/updates/", "latest.json", "https://example.org/updates/latest.json"},
        {"https://example.org/updates", "latest.json", "https://example.org/updates/latest.json"},
        {"https://example.org/u/latest.json", "quirebind-setup",
         "https://example.org/u/quirebind-setup"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(join_location(c.location, c.name), c.joined) << c.location;
}

TEST(IsUrl, OnlyLowerCaseHttpAndHttps) {
    EXPECT_TRUE(is_url("http://example.org"));
    EXPECT_TRUE(is_url("https://example.org"));
    EXPECT_FALSE(is_url("HTTP://example.org"));
    EXPECT_FALSE(is_url("ftp://example.org"));
    EXPECT_FALSE(is_url("/srv/http://x"));
}

TEST(ShownLocation, CredentialsOfWebAddressesAreHidden) {
    struct Case {
        std::string_view location, shown;
    };
    const Case cases[] = {
        {"https://user:secret@example.org/u/", "https://\u2026@example.org/u/"},
        {"http://user@example.org", "http://\u2026@example.org"},
        {"https://a:b@c@example.org:8080?x", "https://\u2026@example.org:8080?x"},
        {"https://example.org/a@b", "https://example.org/a@b"},  // the @ is in the path
        {"https://example.org/", "https://example.org/"},
        {"/srv/user:secret@host", "/srv/user:secret@host"},  // not a web address
    };
    for (const Case& c : cases) EXPECT_EQ(shown_location(c.location), c.shown) << c.location;
}

TEST(JsonStringField, OnlyStringMembersOfOneObject) {
    struct Case {
        std::string_view text;
        std::optional<std::string> version;
    };
    const Case cases[] = {
        {R"({"version":"0.4.0"})", "0.4.0"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{\"version\":\"0.4.0\"}", "0.4.0"},  // any number of BOMs
        {"{\"version\":\"0.4.0\"} \t\r\n", "0.4.0"},
        {" \n{\"version\":\"0.4.0\"}", "0.4.0"},
        {R"({"version":" 0.4 "})", " 0.4 "},  // untrimmed
        {R"({"version":"caf\u00e9"})", "caf\xC3\xA9"},
        {R"({"version":"1","version":"2"})", "2"},  // the last member counts
        {R"({"version":"1","version":2})", std::nullopt},
        {R"({"version":1,"version":"2"})", "2"},
        {R"({"version":0.4})", std::nullopt},
        {R"({"version":"0.4.0"} x)", std::nullopt},
        {R"({"version":"0.4.0"}{})", std::nullopt},
        {"{\"version\":\"0.4.0\"}\f", std::nullopt},  // form feed is no JSON white space
        {"\xEF\xBB\xBF {\"version\":\"0.4.0\"}\xEF\xBB\xBF", std::nullopt},
        {R"({"other":{"version":"0.4.0"}})", std::nullopt},
        {R"({"other":["version","0.4.0"],"version":"0.5"})", "0.5"},
        {R"([{"version":"0.4.0"}])", std::nullopt},
        {R"("version")", std::nullopt},
        {R"({"version":"0.4.0")", std::nullopt},
        {"{\"version\":\"\xFF\"}", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json_string_field(c.text, "version"), c.version) << c.text;
    EXPECT_EQ(json_string_field(R"({"notes":"x"})", "version"), std::nullopt);
}

TEST(UpdateLocationFile, TheUsersOwnFileComesFirst) {
    UpdateHome home;
    const auto admin = home.base_dir() / "update-source.txt";
    EXPECT_EQ(update_source_path(), home.user_dir() / "update-source.txt");
    EXPECT_EQ(load_update_location(), "");

    write_text(admin, "/srv/updates\n");
    EXPECT_EQ(load_update_location(), "/srv/updates");

    home.set_user_location(" \u00A0https://example.org/u\u2003\r\n");
    EXPECT_EQ(load_update_location(), "https://example.org/u");

    // The user's file counts even when it cannot be read: the administrator's is no fallback.
    home.set_user_location("https://example.org/\xFF");
    EXPECT_EQ(load_update_location(), "");
    home.set_user_location("");
    EXPECT_EQ(load_update_location(), "");
}

TEST(UpdateLocationFile, SavingWritesTheTrimmedTextIntoTheUsersFile) {
    UpdateHome home;
    std::filesystem::remove_all(home.user_dir());
    const auto admin = home.base_dir() / "update-source.txt";
    write_text(admin, "/srv/admin");
    ASSERT_TRUE(save_update_location("\t /srv/mine \r\n"));
    EXPECT_EQ(read_text(update_source_path()), "/srv/mine");
    EXPECT_EQ(read_text(admin), "/srv/admin");
    EXPECT_EQ(load_update_location(), "/srv/mine");
    ASSERT_TRUE(save_update_location(""));
    EXPECT_EQ(read_text(update_source_path()), "");

    // A file where the folder should be: the save fails and says why.
    std::filesystem::remove_all(home.user_dir());
    write_text(home.user_dir(), "");
    auto saved = save_update_location("/srv/x");
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("Could not save the update location (")) << saved.error();
    EXPECT_TRUE(saved.error().ends_with(").")) << saved.error();
}

TEST(FetchText, PathsMustBeSmallRegularUtf8Files) {
    UpdateHome home;
    const auto fifo = home.root() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto big = home.root() / "big.json";
    write_text(big, std::string(kMaxUpdateInfoBytes + 1, ' '));
    const auto latin1 = home.root() / "latin1.json";
    write_text(latin1, "{\"notes\":\"caf\xE9\"}");
    const auto fits = home.root() / "fits.json";
    write_text(fits, std::string(kMaxUpdateInfoBytes, ' '));

    // Each refused at once: a FIFO or a device must not hold the check for ever.
    for (const std::filesystem::path& p : {fifo, std::filesystem::path("/dev/zero"), home.root(),
                                           big, latin1, home.root() / "missing.json"}) {
        auto text = fetch_text(p.string());
        ASSERT_FALSE(text) << p;
        EXPECT_TRUE(text.error().starts_with("could not read " + p.string() + " ("))
            << text.error();
    }
    EXPECT_EQ(fetch_text(fits.string()).value().size(), kMaxUpdateInfoBytes);
    // Upper-case HTTP is a path, not a web address.
    auto upper = fetch_text("HTTP://example.org/latest.json");
    ASSERT_FALSE(upper);
    EXPECT_TRUE(upper.error().starts_with("could not read HTTP://example.org/latest.json ("));
}

// The check through a folder location: the same outcomes as through a web server.
TEST(UpdateCheck, ThroughAFolderLocation) {
    UpdateHome home;
    const auto folder = home.root() / "share";
    std::filesystem::create_directories(folder);
    auto progress = [](const std::optional<WorkerMessage>& m) {
        return m && std::holds_alternative<UpdateProgress>(*m)
                   ? std::get<UpdateProgress>(*m).text
                   : std::string("(not a progress text)");
    };

    EXPECT_FALSE(check_for_update(true).has_value());
    EXPECT_EQ(progress(check_for_update(false)), "No update location is set (Settings > Updates).");

    home.set_user_location(folder.string() + "//");
    EXPECT_FALSE(check_for_update(true).has_value());
    EXPECT_EQ(progress(check_for_update(false)),
              "Could not check for updates: could not read " + folder.string() +
                  "/latest.json (No such file or directory, os error 2).");

    write_text(folder / "latest.json", R"({"version":"0.3.2","notes":"same"})");
    EXPECT_FALSE(check_for_update(true).has_value());
    EXPECT_EQ(progress(check_for_update(false)), "Quirebind 0.3.2 is up to date.");

    write_text(folder / "latest.json", R"({"version":3})");
    EXPECT_EQ(progress(check_for_update(false)), "The update information could not be read.");

    struct Case {
        std::string json;
        std::string installer;
        std::string notes;
    };
    const Case cases[] = {
        {R"({"version":"v0.4.0"})", folder.string() + "/quirebind-setup", ""},
        {R"({"version":"v0.4.0","installer":"beta/setup","notes":"Faster booklets"})",
         folder.string() + "/beta/setup", "Faster booklets"},
        {R"({"version":"v0.4.0","installer":"/opt/setup"})", "/opt/setup", ""},
        {R"({"version":"v0.4.0","installer":"https://example.org/s"})", "https://example.org/s",
         ""},
        {R"({"version":"v0.4.0","installer":7})", folder.string() + "/quirebind-setup", ""},
    };
    for (const Case& c : cases) {
        write_text(folder / "latest.json", c.json);
        for (bool quiet : {true, false}) {
            auto message = check_for_update(quiet);
            ASSERT_TRUE(message && std::holds_alternative<UpdateAvailable>(*message)) << c.json;
            const UpdateInfo& info = std::get<UpdateAvailable>(*message).info;
            EXPECT_EQ(info.version, "v0.4.0");
            EXPECT_EQ(info.installer, c.installer) << c.json;
            EXPECT_EQ(info.notes, c.notes);
        }
    }

    // A location naming the information file itself.
    write_text(folder / "beta.JSON", R"({"version":"0.5","installer":"setup/new"})");
    home.set_user_location(folder.string() + "/beta.JSON");
    auto message = check_for_update(false);
    ASSERT_TRUE(message && std::holds_alternative<UpdateAvailable>(*message));
    EXPECT_EQ(std::get<UpdateAvailable>(*message).info.installer, folder.string() + "/setup/new");
}

}  // namespace
}  // namespace qb
