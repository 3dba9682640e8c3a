#include "update/fetch.h"

#include <fmt/format.h>

#include "base/utf8.h"
#include "platform/files.h"
#include "platform/process.h"
#include "update/location.h"

namespace qb {

namespace {

// curl keeps its own time limit; this only catches a curl that hangs past it.
constexpr std::chrono::seconds kCurlGrace{10};

ProgramOptions curl_options(std::chrono::seconds limit, std::size_t max_output) {
    ProgramOptions options;
    options.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(limit + kCurlGrace);
    options.max_output = max_output;
    return options;
}

std::string seconds_text(std::chrono::seconds s) { return std::to_string(s.count()); }

}  // namespace

std::filesystem::path UpdateSettings::default_update_keyring() { return QB_UPDATE_KEYRING; }

std::expected<std::string, std::string> fetch_text(std::string_view location,
                                                   const UpdateSettings& settings) {
    if (!is_url(location)) {
        auto bytes =
            read_regular_file(std::filesystem::path(std::string(location)), kMaxUpdateInfoBytes);
        if (bytes && !valid_utf8(*bytes)) {
            bytes = std::unexpected(std::string("the file is not valid UTF-8 text"));
        }
        if (!bytes) {
            return std::unexpected(
                fmt::format("could not read {} ({})", shown_location(location), bytes.error()));
        }
        return std::move(*bytes);
    }
    // One byte more than allowed tells an answer that is too long from one that just fits.
    auto run = run_program({"curl", "-fsSL", "--max-time", seconds_text(settings.check_time_limit),
                            std::string(location)},
                           curl_options(settings.check_time_limit, kMaxUpdateInfoBytes + 1));
    if (!run) return std::unexpected(fmt::format("could not run curl ({})", run.error()));
    if (run->exit_code != 0 || run->output.size() > kMaxUpdateInfoBytes) {
        return std::unexpected(fmt::format("could not read {}", shown_location(location)));
    }
    return decode_utf8_lossy(run->output);
}

std::expected<void, std::string> fetch_file(std::string_view source,
                                            const std::filesystem::path& destination,
                                            const UpdateSettings& settings) {
    // Always a new file of our own: nothing that was there before (a link planted by
    // someone else included) is ever written through.
    if (!is_url(source)) {
        if (auto copied = copy_to_new_file(std::string(source), destination); !copied) {
            return std::unexpected(
                fmt::format("could not copy {} ({})", shown_location(source), copied.error()));
        }
        return {};
    }
    if (auto created = create_new_file(destination); !created) {
        return std::unexpected(
            fmt::format("could not download {} ({})", shown_location(source), created.error()));
    }
    auto run =
        run_program({"curl", "-fsSL", "--max-time", seconds_text(settings.download_time_limit),
                     "-o", destination.string(), std::string(source)},
                    curl_options(settings.download_time_limit, 64 * 1024));
    if (!run) return std::unexpected(fmt::format("could not run curl ({})", run.error()));
    if (run->exit_code != 0) {
        return std::unexpected(fmt::format("could not download {}", shown_location(source)));
    }
    return {};
}

}  // namespace qb
