// Starting the benchmarks' child processes (peers and fresh copies of the benchmark itself)
// without a shell, and waiting for them.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qb::bench {

// User and system time.
inline double cpu_seconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Starts `args` (looked up on PATH), standard output to `out_fd` or to /dev/null when -1;
// -1 when it could not be started.
inline pid_t start_process(std::vector<std::string> args, int out_fd = -1) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits for `pid`; true when it exited with 0. Adds its CPU time to `cpu`.
inline bool wait_ok(pid_t pid, double& cpu) {
    int status = 0;
    rusage usage{};
    if (pid <= 0 || ::wait4(pid, &status, 0, &usage) != pid) return false;
    cpu += cpu_seconds(usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool wait_ok(pid_t pid) {
    double cpu = 0;
    return wait_ok(pid, cpu);
}

}  // namespace qb::bench
