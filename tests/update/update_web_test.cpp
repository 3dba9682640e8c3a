// The check and the download against a small web server on 127.0.0.1, with curl, and the
// signature check with keys made by gpg for the test.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "update/fetch.h"
#include "update/fixture_home.h"
#include "update/location.h"
#include "update/update_check.h"
#include "update/update_download.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::SigningKeys;
using test::UpdateHome;
using test::WebServer;
using test::write_text;

std::string progress_text(const std::optional<WorkerMessage>& m) {
    return m && std::holds_alternative<UpdateProgress>(*m) ? std::get<UpdateProgress>(*m).text
                                                           : std::string("(not a progress text)");
}

TEST(UpdateCheckWeb, UpToDateNewerMissingAndSilent) {
    UpdateHome home;
    WebServer server;
    home.set_user_location(server.url("/updates/"));

    server.put("/updates/latest.json", R"({"version":"0.3.2"})");
    EXPECT_FALSE(check_for_update(true).has_value());
    EXPECT_EQ(progress_text(check_for_update(false)), "Quirebind 0.3.2 is up to date.");
    EXPECT_EQ(server.requests().back(), "/updates/latest.json");

    server.put("/updates/latest.json",
               "\xEF\xBB\xBF{\"version\":\"0.4.0\",\"notes\":\"Booklets in colour\"}\r\n");
    for (bool quiet : {true, false}) {
        auto message = check_for_update(quiet);
        ASSERT_TRUE(message && std::holds_alternative<UpdateAvailable>(*message));
        const UpdateInfo& info = std::get<UpdateAvailable>(*message).info;
        EXPECT_EQ(info.version, "0.4.0");
        EXPECT_EQ(info.installer, server.url("/updates/quirebind-setup"));
        EXPECT_EQ(info.notes, "Booklets in colour");
    }

    home.set_user_location(server.url("/gone"));
    EXPECT_FALSE(check_for_update(true).has_value());
    EXPECT_EQ(
        progress_text(check_for_update(false)),
        "Could not check for updates: could not read " + server.url("/gone/latest.json") + ".");

    // The user's password never reaches the status line.
    home.set_user_location("http://kim:secret@" + server.host() + "/gone/");
    const std::string text = progress_text(check_for_update(false));
    EXPECT_EQ(text, "Could not check for updates: could not read http://\u2026@" + server.host() +
                        "/gone/latest.json.");
    EXPECT_EQ(text.find("secret"), std::string::npos);
}

// A password in the address reaches the server, but never curl's command line, which every
// user of the machine can read.
TEST(UpdateCheckWeb, CredentialsGoToCurlOutsideItsCommandLine) {
    UpdateHome home;
    WebServer server;
    server.put("/u/latest.json", R"({"version":"0.3.2"})");
    const std::string url = "http://kim:secret@" + server.host() + "/u/latest.json";
    ASSERT_TRUE(fetch_text(url));
    EXPECT_NE(server.last_head().find("Authorization: Basic a2ltOnNlY3JldA=="), std::string::npos)
        << server.last_head();

    // A stand-in curl first on PATH writes down what it was given.
    const fs::path bin = home.root() / "bin";
    fs::create_directories(bin);
    const fs::path seen = home.root() / "curl-args";
    write_text(bin / "curl", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + seen.string() +
                                 "'\nwhile [ $# -gt 1 ]; do shift; done\ncat \"$1\" >> '" +
                                 seen.string() + "'\nexit 22\n");
    fs::permissions(bin / "curl", fs::perms::owner_all);
    test::EnvGuard path_guard("PATH");
    ::setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);
    const std::string odd = "http://kim:se\"c\\ret@" + server.host() + "/u/latest.json";
    ASSERT_FALSE(fetch_text(odd));
    const std::string args = read_text(seen);
    const std::string config =
        "url = \"http://kim:se\\\"c\\\\ret@" + server.host() + "/u/latest.json\"\n";
    EXPECT_TRUE(args.starts_with("-fsSL\n--max-time\n20\n--config\n")) << args;
    EXPECT_TRUE(args.ends_with(config)) << args;
    EXPECT_EQ(args.substr(0, args.size() - config.size()).find("ret@"), std::string::npos) << args;
    // Without credentials the address is an argument as usual.
    ASSERT_FALSE(fetch_text(server.url("/u/latest.json")));
    EXPECT_TRUE(read_text(seen).starts_with("-fsSL\n--max-time\n20\n" +
                                            server.url("/u/latest.json") + "\n"));
}

TEST(UpdateCheckWeb, AServerThatNeverAnswersIsGivenUpOn) {
    UpdateHome home;
    WebServer server;
    server.hang();
    home.set_user_location(server.url("/u"));
    UpdateSettings settings;
    settings.check_time_limit = std::chrono::seconds(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(progress_text(check_for_update(false, settings)),
              "Could not check for updates: could not read " + server.url("/u/latest.json") + ".");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(UpdateCheckWeb, AnAnswerLargerThanTheLimitIsRefused) {
    WebServer server;
    server.put("/big.json", std::string(kMaxUpdateInfoBytes + 1, ' '));
    server.put("/fits.json", std::string(kMaxUpdateInfoBytes, ' '));
    auto big = fetch_text(server.url("/big.json"));
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(), "could not read " + server.url("/big.json"));
    EXPECT_EQ(fetch_text(server.url("/fits.json")).value().size(), kMaxUpdateInfoBytes);
}

// Bytes that are not UTF-8 are refused alike from a web address and from a file.
TEST(UpdateCheckWeb, AnAnswerThatIsNotUtf8IsRefusedLikeSuchAFile) {
    UpdateHome home;
    WebServer server;
    const std::string bytes = "{\"version\":\"9.0.\xC0\xAF\"}";
    server.put("/bad/latest.json", bytes);
    write_text(home.root() / "latest.json", bytes);
    for (const std::string& location :
         {server.url("/bad/latest.json"), (home.root() / "latest.json").string()}) {
        const auto text = fetch_text(location);
        ASSERT_FALSE(text) << *text;
        EXPECT_EQ(text.error(),
                  "could not read " + location + " (the file is not valid UTF-8 text)");
        home.set_user_location(location);
        EXPECT_EQ(progress_text(check_for_update(false)),
                  "Could not check for updates: " + text.error() + ".");
    }
}

class Counter : public RedrawRequester {
  public:
    void request_redraw() override { ++count; }
    std::atomic<int> count = 0;
};

TEST(UpdateCheckThread, SendsOneMessageAndAsksForAFrame) {
    UpdateHome home;
    auto [tx, rx] = worker_channel();
    auto redraw = std::make_shared<Counter>();
    startup_update_check_thread(tx, redraw);  // no location, quiet: nothing at all
    EXPECT_TRUE(rx.drain().empty());
    EXPECT_EQ(redraw->count, 0);
    update_check_thread(tx, redraw, false);
    auto messages = rx.drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::get<UpdateProgress>(messages[0]).text,
              "No update location is set (Settings > Updates).");
    EXPECT_EQ(redraw->count, 1);
}

// A stand-in installer: a script that writes its arguments and its folder's mode into a
// record file when it runs.
std::string stand_in_installer(const fs::path& record) {
    return "#!/bin/sh\n{ printf '%s\\n' \"$#\" \"$@\"; stat -c %a \"$(dirname \"$0\")\"; } > '" +
           record.string() + ".part' && mv '" + record.string() + ".part' '" + record.string() +
           "'\n";
}

bool wait_for(const fs::path& file, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (fs::exists(file)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class UpdateDownload : public ::testing::Test {
  protected:
    UpdateDownload() : keys(home.root()) {
        settings.keyring = keys.keyring();
        record = home.root() / "installer-ran";
        installer = home.root() / "quirebind-setup";
        write_text(installer, stand_in_installer(record));
    }

    std::vector<std::string> run_thread(const std::string& location) {
        auto [tx, rx] = worker_channel();
        auto redraw = std::make_shared<Counter>();
        update_download_thread(tx, redraw, location, settings);
        std::vector<std::string> texts;
        for (WorkerMessage& m : rx.drain()) texts.push_back(std::get<UpdateProgress>(m).text);
        EXPECT_EQ(redraw->count, 2);
        return texts;
    }

    // Nothing was started: the record never appears.
    void expect_not_started() { EXPECT_FALSE(wait_for(record, std::chrono::seconds(1))); }

    UpdateHome home;
    SigningKeys keys;
    UpdateSettings settings;
    fs::path record;
    fs::path installer;
    WebServer server;
};

TEST_F(UpdateDownload, AGoodSignatureStartsTheInstallerWithUpdate) {
    server.put("/u/quirebind-setup", read_text(installer));
    server.put("/u/quirebind-setup.sig", keys.sign(installer));
    const std::vector<std::string> texts = run_thread(server.url("/u/quirebind-setup"));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Downloading the update\u2026");
    EXPECT_EQ(texts[1], "UPDATING");
    ASSERT_TRUE(wait_for(record, std::chrono::seconds(10)));
    // Exactly one argument, and the file ran from a folder of this user's own.
    EXPECT_EQ(read_text(record), "1\n--update\n700\n");
    // The installer keeps its folder, which names this process, while it may run.
    const std::vector<fs::path> kept = home.in_tmp();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].filename().string().starts_with("quirebind-update-" +
                                                        std::to_string(::getpid()) + "-"));
}

TEST_F(UpdateDownload, FromAFolderTheSameWay) {
    write_text(home.root() / "quirebind-setup.sig", keys.sign(installer));
    EXPECT_EQ(run_thread(installer.string()).back(), "UPDATING");
    ASSERT_TRUE(wait_for(record, std::chrono::seconds(10)));
    EXPECT_EQ(read_text(record), "1\n--update\n700\n");
}

TEST_F(UpdateDownload, BadSignaturesAreRefusedAndNothingStarts) {
    const std::string good = read_text(installer);
    const std::string signature = keys.sign(installer);
    // One changed byte after signing; harmless if it ever ran.
    server.put("/tampered/quirebind-setup", good + "\n");
    server.put("/tampered/quirebind-setup.sig", signature);
    server.put("/unsigned/quirebind-setup", good);
    server.put("/other/quirebind-setup", good);
    server.put("/other/quirebind-setup.sig", keys.sign(installer, false));
    server.put("/garbage/quirebind-setup", good);
    server.put("/garbage/quirebind-setup.sig", "not a signature");

    const std::string invalid =
        "The update failed: the installer's signature is not valid for the update keyring.";
    EXPECT_EQ(run_thread(server.url("/tampered/quirebind-setup")).back(), invalid);
    EXPECT_EQ(run_thread(server.url("/other/quirebind-setup")).back(), invalid);
    EXPECT_EQ(run_thread(server.url("/garbage/quirebind-setup")).back(), invalid);
    EXPECT_EQ(run_thread(server.url("/unsigned/quirebind-setup")).back(),
              "The update failed: the installer's signature is missing (could not download " +
                  server.url("/unsigned/quirebind-setup.sig") + ").");
    // Without the program's keyring no signature is good.
    server.put("/u/quirebind-setup", good);
    server.put("/u/quirebind-setup.sig", signature);
    settings.keyring = home.root() / "no-keyring.gpg";
    const std::string text = run_thread(server.url("/u/quirebind-setup")).back();
    EXPECT_TRUE(text.starts_with("The update failed: the update keyring ")) << text;
    expect_not_started();
    EXPECT_TRUE(home.in_tmp().empty()) << "the refused installers' folders are removed";
}

TEST_F(UpdateDownload, AnHttpErrorOrAMissingFileIsReported) {
    const std::vector<std::string> texts = run_thread(server.url("/none/quirebind-setup"));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Downloading the update\u2026");
    EXPECT_EQ(texts[1],
              "The update failed: could not download " + server.url("/none/quirebind-setup") + ".");
    const fs::path missing = home.root() / "missing-setup";
    EXPECT_EQ(run_thread(missing.string()).back(), "The update failed: could not copy " +
                                                       missing.string() +
                                                       " (No such file or directory, os error 2).");
    // A password in the address stays out of the text.
    const std::string text =
        run_thread("http://kim:secret@" + server.host() + "/none/quirebind-setup").back();
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    expect_not_started();
    EXPECT_TRUE(home.in_tmp().empty());
}

// A refused installer is never made executable, and its folder goes with it.
TEST_F(UpdateDownload, ARefusedInstallerIsNotMadeExecutable) {
    write_text(home.root() / "quirebind-setup.sig", "not a signature");
    // The stand-in gpgv looks at the download before the real one refuses it.
    const fs::path seen = home.root() / "seen";
    fs::create_directories(home.root() / "bin");
    write_text(home.root() / "bin" / "gpgv",
               "#!/bin/sh\nfor f; do :; done\nstat -c %a \"$(dirname \"$f\")\" \"$f\" > '" +
                   seen.string() + "'\nexec /usr/bin/gpgv \"$@\"\n");
    fs::permissions(home.root() / "bin" / "gpgv", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    test::EnvGuard guard("PATH");
    ::setenv("PATH", ((home.root() / "bin").string() + ":" + (path ? path : "/usr/bin")).c_str(),
             1);
    EXPECT_NE(run_thread(installer.string()).back(), "UPDATING");
    EXPECT_EQ(read_text(seen), "700\n600\n");
    EXPECT_TRUE(home.in_tmp().empty());
    expect_not_started();
}

}  // namespace
}  // namespace qb
