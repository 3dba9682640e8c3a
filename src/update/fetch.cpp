#include "update/fetch.h"

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.h"
#include "platform/files.h"
#include "platform/folders.h"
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

// Runs curl with the options and the web address. An address with a user name or password is
// handed over in a config file of our own rather than on the command line, where every user
// of the machine could read it in the process list.
std::expected<ProgramResult, std::string> run_curl(std::vector<std::string> argv,
                                                   std::string_view url,
                                                   const ProgramOptions& options) {
    argv.insert(argv.begin(), "curl");
    if (shown_location(url) == url) {
        argv.emplace_back(url);
        return run_program(argv, options);
    }
    std::string config = "url = \"";
    for (const char c : url) {
        // A line end would end the option: refused the way curl refuses a malformed
        // address (its exit code 3).
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return ProgramResult{.exit_code = 3, .output = {}};
        }
        if (c == '\\' || c == '"') config += '\\';
        config += c;
    }
    config += "\"\n";
    auto folder = make_private_temp_dir("quirebind-curl-");
    if (!folder) return std::unexpected(folder.error());
    const std::filesystem::path file = *folder / "config";
    std::expected<ProgramResult, std::string> run = std::unexpected(std::string());
    if (auto written = write_file_atomic(file, config); !written) {
        run = std::unexpected(written.error());
    } else {
        argv.insert(argv.end(), {"--config", file.string()});
        run = run_program(argv, options);
    }
    std::error_code ec;
    std::filesystem::remove_all(*folder, ec);
    return run;
}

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
            return std::unexpected(fmt::format("could not read {} {}", shown_location(location),
                                               in_brackets(bytes.error())));
        }
        return std::move(*bytes);
    }
    // One byte more than allowed tells an answer that is too long from one that just fits.
    // The answer is refused, like such a file, when it is not UTF-8 text.
    auto run = run_curl({"-fsSL", "--max-time", seconds_text(settings.check_time_limit)}, location,
                        curl_options(settings.check_time_limit, kMaxUpdateInfoBytes + 1));
    if (!run)
        return std::unexpected(fmt::format("could not run curl {}", in_brackets(run.error())));
    if (run->exit_code != 0 || run->output.size() > kMaxUpdateInfoBytes) {
        return std::unexpected(fmt::format("could not read {}", shown_location(location)));
    }
    if (!valid_utf8(run->output)) {
        return std::unexpected(fmt::format("could not read {} (the file is not valid UTF-8 text)",
                                           shown_location(location)));
    }
    return std::move(run->output);
}

std::expected<void, std::string> fetch_file(std::string_view source,
                                            const std::filesystem::path& destination,
                                            const UpdateSettings& settings) {
    // Always a new file of our own: nothing that was there before (a link planted by
    // someone else included) is ever written through.
    if (!is_url(source)) {
        if (auto copied = copy_to_new_file(std::string(source), destination); !copied) {
            return std::unexpected(fmt::format("could not copy {} {}", shown_location(source),
                                               in_brackets(copied.error())));
        }
        return {};
    }
    if (auto created = create_new_file(destination); !created) {
        return std::unexpected(fmt::format("could not download {} {}", shown_location(source),
                                           in_brackets(created.error())));
    }
    auto run = run_curl({"-fsSL", "--max-time", seconds_text(settings.download_time_limit), "-o",
                         destination.string()},
                        source, curl_options(settings.download_time_limit, 64 * 1024));
    if (!run)
        return std::unexpected(fmt::format("could not run curl {}", in_brackets(run.error())));
    if (run->exit_code != 0) {
        return std::unexpected(fmt::format("could not download {}", shown_location(source)));
    }
    return {};
}

}  // namespace qb
