#include "update/fetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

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

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

std::expected<void, std::string> write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// Copies a regular file into the open destination.
std::expected<void, std::string> copy_into(const std::filesystem::path& source, int out) {
    // Non-blocking, so that a FIFO named as the installer cannot hold the thread.
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (in.get() < 0) return std::unexpected(os_error_text(errno));
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return std::unexpected(os_error_text(errno));
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in.get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        if (n == 0) break;
        if (auto ok = write_all(out, buf.data(), static_cast<std::size_t>(n)); !ok) return ok;
    }
    if (::fsync(out) != 0) return std::unexpected(os_error_text(errno));
    return {};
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
    // A new file of our own: nothing that was there before (a link planted by someone else
    // included) is ever written through.
    Fd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    const int open_error = errno;
    if (!is_url(source)) {
        std::expected<void, std::string> copied =
            out.get() < 0 ? std::unexpected(os_error_text(open_error))
                          : copy_into(std::filesystem::path(std::string(source)), out.get());
        if (copied && ::close(out.release()) != 0) copied = std::unexpected(os_error_text(errno));
        if (!copied) {
            return std::unexpected(
                fmt::format("could not copy {} ({})", shown_location(source), copied.error()));
        }
        return {};
    }
    if (out.get() < 0) {
        return std::unexpected(fmt::format("could not download {} ({})", shown_location(source),
                                           os_error_text(open_error)));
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
