// The program's own printer: a print-server queue "Quirebind" with a printer description of
// the program's own, which hands every PDF to the program's backend as it is (other documents
// the print server turns into PDF first), and the backend, which drops every job as a PDF
// file into the inbox;
// a per-user path unit that starts the program when one of the user's jobs arrives; and the
// removal of all of it. The administrator's steps run as a shell script with administrator
// rights (pkexec); the outcome is reported as a text.
//
// Settings for tests, from the environment: QUIREBIND_CUPS_BACKEND_DIR (the print server's
// backend folder, /usr/lib/cups/backend), QUIREBIND_UNIT_DIR (the folder of user units for
// every user, /etc/systemd/user), QUIREBIND_AUTOSTART_DIR (the machine's autostart folder,
// /etc/xdg/autostart) and QUIREBIND_BACKEND (the backend program to install; by default
// "quirebind-backend" beside the running program).
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "model/worker_message.h"
#include "platform/elevation.h"
#include "platform/system_paper.h"

namespace qb {

inline constexpr std::string_view kPrinterName = "Quirebind";
inline constexpr std::string_view kPrinterDescriptionName = "quirebind.ppd";
inline constexpr std::string_view kPathUnitName = "quirebind-inbox.path";
inline constexpr std::string_view kServiceUnitName = "quirebind-inbox.service";
inline constexpr std::string_view kAutostartName = "quirebind.desktop";

inline constexpr std::string_view kSetupCancelledText =
    "Setup was cancelled or needs administrator rights.";
inline constexpr std::string_view kPrinterNotCreatedText = "The printer was not created.";
inline constexpr std::string_view kPrinterNotRemovedText = "The printer was not removed.";
inline constexpr std::string_view kSetupNoStatusText = "Setup ended without an exit code.";

// Every place the setup names, found from the environment on every use.
struct SetupPlaces {
    std::filesystem::path base;     // the base folder, absolute
    std::filesystem::path inbox;    // "inbox" in it
    std::filesystem::path program;  // the running program
    std::filesystem::path backend;  // the backend program to install
    std::filesystem::path backend_dir;
    std::filesystem::path unit_dir;
    std::filesystem::path autostart_dir;
    bool default_unit_dir = true;  // the user managers read unit_dir
};

// The places of this process; an error text when the running program cannot be found.
std::expected<SetupPlaces, std::string> setup_places();

// A POSIX shell word that stands for exactly these bytes: single quotes, with each single
// quote of the text as '\''.
std::string shell_quote(std::string_view text);

// A word of a unit file's command line that stands for exactly these bytes: double quotes,
// with backslashes, quotes and control bytes escaped and "%" doubled, so that no specifier is
// expanded. The command lines begin with ":", which turns off the expansion of variables.
std::string unit_quote(std::string_view text);

// A path as the value of a unit file's path setting ("%" doubled). An error text for a path
// that such a line cannot hold (not absolute, control characters, not UTF-8).
std::expected<std::string, std::string> unit_path_value(const std::filesystem::path& path);

// The service's start condition, a shell command given the inbox as $1: true when a PDF of
// the running user's is in the inbox or one of the user's jobs is being delivered into it.
std::string_view own_job_check();

// The service's start command, a shell command given the program's path as $1.
std::string_view program_start_command();

// The unit files, the printer description and the scripts, as they are written.
std::expected<std::string, std::string> path_unit_text(const SetupPlaces& places);
std::string service_unit_text(const SetupPlaces& places);
// The queue's printer description: PDF goes to the backend unchanged, so every page keeps its
// own size; the paper sizes it offers are the program's, and its default paper, which the
// print server uses for documents it turns into PDF, is the system's (added when it is none
// of those).
std::string printer_description_text(const SystemPaper& paper);
// `units` is the private folder that holds the two unit files and the printer description.
std::string install_script_text(const SetupPlaces& places, const std::filesystem::path& units);
std::string removal_script_text(const SetupPlaces& places);

// The base folder exists and is not a folder, or the inbox is a symbolic link: the text
// that says so; none when neither.
std::optional<std::string> setup_place_problem(const SetupPlaces& places);

// The private folders that hold the script and the unit files start their names with this.
inline constexpr std::string_view kSetupFolderPrefix = "quirebind-setup-";

// Writes `script` into the private folder and runs it with administrator rights, then removes
// the folder; a script that ran and failed stays in it, to be read, until the program's next
// start (remove_stale_temp_dirs).
std::expected<void, std::string> run_script_elevated(const std::filesystem::path& folder,
                                                     std::string_view script,
                                                     AdminMode mode = AdminMode::Auto);

// Removes the user's own autostart entry; every outcome is ignored.
void remove_run_key();

// Installs the printer and the user's trigger; nothing on success, else the text to show.
std::expected<void, std::string> install_printer();

// Removes them again; nothing on success, else the text to show.
std::expected<void, std::string> remove_printer();

// Worker-thread bodies: each sends one PrinterSetupResult (the removal's success as the error
// text kRemovedText), asks for a redraw and ends.
void install_printer_thread(WorkerSender sender, std::shared_ptr<RedrawRequester> redraw);
void remove_printer_thread(WorkerSender sender, std::shared_ptr<RedrawRequester> redraw);

// Start those bodies on threads of their own (never joined) with their own clones of the
// channel's sending end and the redraw request; an error text when no thread could be
// started (then no message follows).
std::expected<void, std::string> start_install_printer_thread(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw);
std::expected<void, std::string> start_remove_printer_thread(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw);

}  // namespace qb
