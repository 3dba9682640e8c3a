// The program's command line: the start options, the one-shot actions that end the process,
// and the description of the main window that follows from them.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "app/app.h"
#include "app/ui/gui_host.h"

namespace qb {

struct OneShotAction {
    enum class Kind { WriteIcon, WriteIconset, InstallPrinter };
    Kind kind = Kind::WriteIcon;
    std::filesystem::path folder;  // where the icon files go
    bool operator==(const OneShotAction&) const = default;
};

struct CommandLine {
    StartOptions options;
    // The first one-shot option met; the arguments after it were not looked at.
    std::optional<OneShotAction> one_shot;
    // --background found no PDF in the inbox: end at once, printing nothing.
    bool end_now = false;
};

// The arguments after the program's name, left to right, compared byte for byte.
// `inbox_has_pdf` is asked when --background is met.
CommandLine parse_command_line(std::span<const std::string> args,
                               const std::function<bool()>& inbox_has_pdf);

// The main window: title "Quirebind", 1280 × 820, at least 820 × 520, the program icon at
// 64 × 64, file drops; shown
// without activation and kept below others in a screenshot run or with the word "idletest".
HostOptions window_options(const StartOptions& options);

}  // namespace qb
