// What "Update now", "Save location" and "Check for updates now" do to the state, and the
// messages of the real workers coming back through the channel.
#include "app/update_start.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/messages.h"
#include "app/startup.h"
#include "update/fixture_home.h"

namespace qb {
namespace {

using test::read_text;
using test::UpdateHome;

// Handles what the workers send until `done` holds or ten seconds pass.
template <class Done>
void handle_messages_until(App& app, Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until) {
        for (WorkerMessage& m : app.worker_rx.drain()) handle_message(app, nullptr, std::move(m));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(UpdateNow, StartsTheDownloadOfTheOfferedInstaller) {
    App app;
    std::vector<std::string> started;
    app.update_download_starter = [&](WorkerSender, std::shared_ptr<RedrawRequester>,
                                      std::string installer) -> std::expected<void, std::string> {
        started.push_back(installer);
        return {};
    };
    start_update_now(app);  // nothing offered
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(app.update_running);

    app.update_info = UpdateInfo{"0.4.0", "https://example.org/u/quirebind-setup", ""};
    start_update_now(app);
    EXPECT_EQ(started, std::vector<std::string>{"https://example.org/u/quirebind-setup"});
    EXPECT_TRUE(app.update_running);

    // A worker that cannot start leaves nothing running.
    app.update_running = false;
    app.update_download_starter = [](WorkerSender, std::shared_ptr<RedrawRequester>,
                                     std::string) -> std::expected<void, std::string> {
        return std::unexpected(std::string("The update failed: no threads."));
    };
    start_update_now(app);
    EXPECT_FALSE(app.update_running);
    EXPECT_EQ(app.status, "The update failed: no threads.");
}

// The program's own worker, all the way: without the program's keyring no installer starts,
// and the failure ends the running state.
TEST(UpdateNow, TheRealWorkerReportsBackThroughTheChannel) {
    UpdateHome home;
    test::write_text(home.root() / "quirebind-setup", "#!/bin/sh\n");
    test::write_text(home.root() / "quirebind-setup.sig", "not a signature");
    App app;
    app.update_info = UpdateInfo{"0.4.0", (home.root() / "quirebind-setup").string(), ""};
    start_update_now(app);
    ASSERT_TRUE(app.update_running);
    handle_messages_until(app, [&] { return !app.update_running; });
    EXPECT_FALSE(app.update_running);
    EXPECT_TRUE(app.status.starts_with("The update failed: ")) << app.status;
}

TEST(UpdateLocationCommands, SaveAndCheckNow) {
    UpdateHome home;
    home.set_user_location("  /srv/updates \n");
    App app = app_new(nullptr, StartOptions{});
    EXPECT_EQ(app.update_location, "/srv/updates");

    app.update_location = " /srv/other ";
    save_update_location_command(app);
    EXPECT_EQ(app.status, "Update location saved");
    EXPECT_EQ(read_text(home.user_dir() / "update-source.txt"), "/srv/other");

    // An empty field is stored first, then checked: every outcome is reported.
    app.update_location = "";
    check_for_updates_now(app);
    EXPECT_EQ(app.status, "Checking for updates\u2026");
    EXPECT_EQ(read_text(home.user_dir() / "update-source.txt"), "");
    handle_messages_until(app, [&] { return app.status != "Checking for updates\u2026"; });
    EXPECT_EQ(app.status, "No update location is set (Settings > Updates).");

    std::filesystem::remove_all(home.user_dir());
    test::write_text(home.user_dir(), "");  // a file where the folder belongs
    save_update_location_command(app);
    EXPECT_TRUE(app.status.starts_with("Could not save the update location (")) << app.status;
}

}  // namespace
}  // namespace qb
