// Child processes: a program started without a shell (its arguments can never be read as
// commands), its standard output collected, and an optional time limit.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace qb {

struct ProgramResult {
    int exit_code = -1;  // -1 when it did not exit normally
    std::string output;  // standard output, at most the requested size
};

struct ProgramOptions {
    std::optional<std::chrono::milliseconds> timeout;  // killed when it takes longer
    std::size_t max_output = 1 << 20;
};

// Runs argv[0] (looked up on PATH) with stdin and stderr on /dev/null and waits for it. An
// error text when it cannot start or is killed for taking too long.
std::expected<ProgramResult, std::string> run_program(const std::vector<std::string>& argv,
                                                      const ProgramOptions& options = {});

// Starts argv[0] (a path, not looked up on PATH) with the standard streams inherited and
// does not wait for it; it is reaped in the background when it ends. An error text when it
// cannot start.
std::expected<void, std::string> start_program(const std::vector<std::string>& argv);

}  // namespace qb
