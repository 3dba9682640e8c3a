// The update download: the offered installer and its detached OpenPGP signature are fetched
// into a folder of this user's own, the signature is checked against the program's update
// keyring, and only then is the installer made executable and started with `--update`.
// Reports "Downloading the update…", then "UPDATING" or "The update failed: {}.".
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "model/worker_message.h"
#include "update/fetch.h"

namespace qb {

// A good signature (`signature`, detached, over `file`) by a key of `keyring`, checked with
// gpgv; else the reason.
std::expected<void, std::string> verify_signature(const std::filesystem::path& file,
                                                  const std::filesystem::path& signature,
                                                  const std::filesystem::path& keyring);

// The download folders start their names with this.
inline constexpr std::string_view kUpdateFolderPrefix = "quirebind-update-";

// Fetches, verifies and starts the installer; the final text ("UPDATING" or the failure). The
// folder of an installer that did not start is removed; one that started keeps its folder
// until the program's next start (remove_stale_temp_dirs).
std::string download_and_start_installer(std::string_view installer,
                                         const UpdateSettings& settings = {});

// The worker-thread body: sends "Downloading the update…", then the final text.
void update_download_thread(WorkerSender sender, std::shared_ptr<RedrawRequester> redraw,
                            std::string installer, UpdateSettings settings = {});

// Starts update_download_thread on a thread of its own that nothing joins. An error text
// when the thread cannot be started.
std::expected<void, std::string> start_update_download(WorkerSender sender,
                                                       std::shared_ptr<RedrawRequester> redraw,
                                                       std::string installer);

}  // namespace qb
