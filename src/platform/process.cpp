/*
 * Starts child processes straight from an argument list. Both entry points turn the caller's
 * strings into a pointer array and pass it to one helper that sets the signal defaults and spawns.
 * From there one path reads the child's output through a pipe until end of file, an error or the
 * deadline, then reaps the child before it returns; the other leaves the reaping to a detached
 * thread.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/files.h"

extern char** environ;

namespace qb {

namespace {

// The pointers borrow the strings' storage, so argv must stay alive and unchanged until the spawn
// call returns. The closing null marks the end of the list.
std::vector<char*> spawn_args(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

// Saving ignores SIGXFSZ so a file-size limit fails the write; the programs we start keep
// the normal disposition.
int spawn(pid_t& pid, std::vector<char*>& args, const posix_spawn_file_actions_t* actions,
          bool search_path) {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Without this flag the signal set above is ignored and the child inherits the ignored
    // SIGXFSZ.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    // Both calls return the error number instead of setting errno, so callers turn rc itself into
    // text.
    const int rc = search_path ? posix_spawnp(&pid, args[0], actions, &attr, args.data(), environ)
                               : posix_spawn(&pid, args[0], actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc;
}

}  // namespace

std::expected<ProgramResult, std::string> run_program(const std::vector<std::string>& argv,
                                                      const ProgramOptions& options) {
    if (argv.empty()) return std::unexpected(std::string("no program to run"));
    int fds[2];
    // Close-on-exec keeps both ends out of programs that other threads start meanwhile; a stray
    // copy of the write end would hold back end of file. The duplicate made on the child's stdout
    // does not carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(os_error_text(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args = spawn_args(argv);
    pid_t pid = 0;
    const int rc = spawn(pid, args, &actions, true);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return std::unexpected(argv[0] + ": " + os_error_text(rc));
    }

    ProgramResult result;
    bool timed_out = false;
    const auto deadline = options.timeout ? std::chrono::steady_clock::now() + *options.timeout
                                          : std::chrono::steady_clock::time_point::max();
    for (;;) {
        int wait_ms = -1;
        if (options.timeout) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            // The cast drops fractions, so 0.4 ms left counts as 0 and ends the wait.
            if (left <= 0) {
                timed_out = true;
                break;
            }
            wait_ms = static_cast<int>(std::min<long long>(left, 1 << 30));
        }
        pollfd p{fds[0], POLLIN, 0};
        const int n = ::poll(&p, 1, wait_ms);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            timed_out = true;
            break;
        }
        if (n < 0) break;
        char buf[4096];
        const ssize_t got = ::read(fds[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Output past the limit is still read but dropped, so the child never blocks on a full
        // pipe. With a limit of 10000, two full reads leave room for 1808 bytes, and later reads
        // add nothing.
        const std::size_t room =
            options.max_output - std::min(options.max_output, result.output.size());
        result.output.append(buf, std::min(room, static_cast<std::size_t>(got)));
    }
    ::close(fds[0]);
    // The child is not reaped yet, so its pid cannot have passed to another process.
    if (timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timed_out) return std::unexpected(argv[0] + ": took too long and was stopped");
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::expected<void, std::string> start_program(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected(std::string("no program to run"));
    std::vector<char*> args = spawn_args(argv);
    pid_t pid = 0;
    const int rc = spawn(pid, args, nullptr, false);
    if (rc != 0) return std::unexpected(os_error_text(rc));
    // Nobody waits for it otherwise; without this it would stay a zombie until we end.
    std::thread([pid] {
        // The status is discarded: callers learn only whether the start worked.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace qb
