#include "update/update_download.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace qb {

namespace {

constexpr std::string_view kDownloading = "Downloading the update\u2026";

// Adds the closing full stop, so reasons are passed without one.
std::string failed(std::string_view reason) {
    return fmt::format("The update failed: {}.", reason);
}

// gpgv's machine-readable report holds this line for a good signature.
bool reports_good_signature(std::string_view status) {
    std::size_t at = 0;
    while (at < status.size()) {
        std::size_t end = status.find('\n', at);
        // A last line without a line end is still examined; the position then moves past the end
        // and the loop stops.
        if (end == std::string_view::npos) end = status.size();
        // Matched at the start of a line only, so the same words further along in a line do not
        // count. The trailing space keeps a longer keyword from matching.
        if (status.substr(at, end - at).starts_with("[GNUPG:] GOODSIG ")) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

std::expected<void, std::string> verify_signature(const std::filesystem::path& file,
                                                  const std::filesystem::path& signature,
                                                  const std::filesystem::path& keyring) {
    // gpgv looks a keyring name without a slash up in its home folder: always give a path.
    std::error_code ec;
    const std::filesystem::path ring = std::filesystem::absolute(keyring, ec);
    if (auto ok = check_regular_file(ring, 64 << 20); ec || !ok) {
        return std::unexpected(
            fmt::format("the update keyring {} cannot be read {}", path_to_text(keyring),
                        in_brackets(ec ? os_error_text(ec.value()) : ok.error())));
    }
    // An empty home folder of its own, so no keyring or option of the user's counts.
    auto home = make_private_temp_dir("quirebind-gpgv-");
    if (!home)
        return std::unexpected(fmt::format("could not run gpgv {}", in_brackets(home.error())));
    auto run = run_program({"gpgv", "--homedir", home->string(), "--keyring", ring.string(),
                            "--status-fd", "1", "--", signature.string(), file.string()},
                           ProgramOptions{std::chrono::seconds(60), 1 << 20});
    std::filesystem::remove_all(*home, ec);
    if (!run)
        return std::unexpected(fmt::format("could not run gpgv {}", in_brackets(run.error())));
    if (run->exit_code != 0 || !reports_good_signature(run->output)) {
        return std::unexpected(
            std::string("the installer's signature is not valid for the update keyring"));
    }
    return {};
}

std::string download_and_start_installer(std::string_view installer,
                                         const UpdateSettings& settings) {
    // A folder only this user can enter: nobody can swap the file between the check and the
    // start.
    auto folder = make_process_temp_dir(kUpdateFolderPrefix);
    if (!folder)
        return failed(
            fmt::format("could not make a download folder {}", in_brackets(folder.error())));
    // Removed unless the installer starts: it may still read what lies beside it.
    struct RemoveUnlessKept {
        std::filesystem::path folder;
        bool keep = false;
        ~RemoveUnlessKept() {
            std::error_code ec;
            if (!keep) std::filesystem::remove_all(folder, ec);
        }
    } cleanup{*folder};
    const std::string name = fmt::format("quirebind-setup-{}", ::getpid());
    const std::filesystem::path destination = *folder / name;
    const std::filesystem::path signature = *folder / (name + ".sig");

    if (auto fetched = fetch_file(installer, destination, settings); !fetched) {
        return failed(fetched.error());
    }
    if (auto fetched = fetch_file(std::string(installer) + ".sig", signature, settings); !fetched) {
        return failed(
            fmt::format("the installer's signature is missing {}", in_brackets(fetched.error())));
    }
    if (auto verified = verify_signature(destination, signature, settings.keyring); !verified) {
        return failed(verified.error());
    }
    // Executable only now that it is known to be ours.
    if (::chmod(destination.c_str(), 0700) != 0) {
        return failed(
            fmt::format("could not start the installer {}", in_brackets(os_error_text(errno))));
    }
    if (auto started = start_program({destination.string(), "--update"}); !started) {
        return failed(
            fmt::format("could not start the installer {}", in_brackets(started.error())));
    }
    cleanup.keep = true;
    return "UPDATING";
}

void update_download_thread(WorkerSender sender, std::shared_ptr<RedrawRequester> redraw,
                            std::string installer, UpdateSettings settings) {
    // Sent first because the work may take long: with the default settings each of the two
    // downloads may run for ten minutes.
    send_and_redraw(sender, UpdateProgress{std::string(kDownloading)}, redraw.get());
    send_and_redraw(sender, UpdateProgress{download_and_start_installer(installer, settings)},
                    redraw.get());
}

std::expected<void, std::string> start_update_download(WorkerSender sender,
                                                       std::shared_ptr<RedrawRequester> redraw,
                                                       std::string installer) {
    try {
        // The thread owns its copies of everything it uses. If it cannot be started, neither
        // progress message follows, so the error goes back as the return value in the same wording
        // as a failed download.
        std::thread(update_download_thread, std::move(sender), std::move(redraw),
                    std::move(installer), UpdateSettings{})
            .detach();
    } catch (const std::exception& e) {
        return std::unexpected(failed(e.what()));
    }
    return {};
}

}  // namespace qb
