/*
 * Turns the saved update location into at most one message. check_for_update() loads the location,
 * fetches the text, reads the version and compares it, and returns at the first step that rules
 * out an update. It blocks while fetching, so the thread bodies run it away from the caller and
 * pass its result to the channel.
 */
#include "update/update_check.h"

#include <exception>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "update/location.h"
#include "update/update_info.h"

namespace qb {

namespace {

// An installer named relative to the update information lies next to it.
std::string resolve_installer(const std::string& installer, const std::string& info_location) {
    if (is_url(installer) || installer.starts_with('/')) return installer;
    return join_location(info_location, installer);
}

}  // namespace

std::optional<WorkerMessage> check_for_update(bool quiet, const UpdateSettings& settings) {
    // Every outcome but an available update goes through here, so quiet silences them in one place
    // and still lets the offer through.
    auto say = [quiet](std::string text) -> std::optional<WorkerMessage> {
        if (quiet) return std::nullopt;
        return UpdateProgress{std::move(text)};
    };
    const std::string location = load_update_location();
    if (location.empty()) return say("No update location is set (Settings > Updates).");
    const std::string info_location =
        names_json_file(location) ? location : join_location(location, "latest.json");
    const auto text = fetch_text(info_location, settings);
    if (!text) return say(fmt::format("Could not check for updates: {}.", text.error()));
    std::optional<std::string> version = json_string_field(*text, "version");
    if (!version) return say("The update information could not be read.");
    if (!version_newer(*version, CURRENT_VERSION)) {
        return say(fmt::format("Quirebind {} is up to date.", CURRENT_VERSION));
    }
    // Only the version is required: a missing installer name falls back to the default, and
    // missing notes become an empty text.
    const std::string installer =
        json_string_field(*text, "installer").value_or(std::string(kDefaultInstallerName));
    return UpdateAvailable{UpdateInfo{std::move(*version),
                                      resolve_installer(installer, info_location),
                                      json_string_field(*text, "notes").value_or("")}};
}

void update_check_thread(WorkerSender sender, std::shared_ptr<RedrawRequester> redraw, bool quiet,
                         UpdateSettings settings) {
    // Without a message nothing is sent and no frame is requested.
    if (std::optional<WorkerMessage> message = check_for_update(quiet, settings)) {
        send_and_redraw(sender, std::move(*message), redraw.get());
    }
}

void startup_update_check_thread(WorkerSender sender, std::shared_ptr<RedrawRequester> redraw) {
    update_check_thread(std::move(sender), std::move(redraw), true);
}

std::expected<void, std::string> start_update_check(WorkerSender sender,
                                                    std::shared_ptr<RedrawRequester> redraw,
                                                    bool quiet) {
    try {
        // The arguments are moved into the thread's own storage, so it may outlive this call. The
        // constructor throws when no thread can be started; the caller then gets the text
        // directly, since no message will come.
        std::thread(update_check_thread, std::move(sender), std::move(redraw), quiet,
                    UpdateSettings{})
            .detach();
    } catch (const std::exception& e) {
        return std::unexpected(fmt::format("Could not check for updates: {}.", e.what()));
    }
    return {};
}

}  // namespace qb
