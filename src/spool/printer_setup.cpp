/*
 * Installs and removes the program's CUPS printer, along with the systemd user units that start
 * the program when a job reaches the inbox. Both directions first resolve the folders into one
 * SetupPlaces, which the text builders turn into units, a printer description and a shell script.
 * These go into a fresh temporary folder, and the script is the one part that runs as
 * administrator; it copies from that folder, so the files must be written before it starts.
 * Afterwards the user's own autostart entry and service manager are dealt with, and the printer
 * list decides the outcome. The thread functions wrap this and send the result to the window.
 */
#include "spool/printer_setup.h"

#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/utf8.h"
#include "model/layout_settings.h"
#include "platform/elevation.h"
#include "platform/folders.h"
#include "platform/printers.h"
#include "platform/process.h"
#include "spool/backend/device_uri.h"
#include "spool/inbox.h"

namespace qb {

namespace fs = std::filesystem;

namespace {

// Both units carry this text on one Description= line, so it must stay free of line breaks and of
// "%", which unit files expand.
constexpr std::string_view kUnitDescription =
    "Opens Quirebind when something is printed to the Quirebind printer.";

// Whether the service has something to do: a PDF of this user's in the inbox, or one being
// delivered right now (so a job whose last step races the start is not missed). Other users'
// jobs never start the program.
constexpr std::string_view kOwnJobCheck =
    R"sh(test -n "$(find "$1" -maxdepth 1 -user "$(id -u)" \( -type f -iname '*.pdf' -o -name )sh"
    R"sh('.quirebind-*' -mmin -5 \) -print 2>/dev/null | head -n 1)")sh";
static_assert(kOwnJobCheck.find(kDeliveryTempPrefix) != std::string_view::npos,
              "the check looks for the backend's hidden files");

// The program starts through the shell: a unit's executable name may not hold quotes or
// backslashes, an argument may hold anything.
constexpr std::string_view kProgramStart = R"(exec "$1" --print-job)";

// Success means only that the thread is running; what `body` achieves has to come back through
// `sender`. The thread owns its sender and its share of `redraw`, so the caller may go away before
// it ends.
template <class Body>
std::expected<void, std::string> start_detached(Body body, WorkerSender sender,
                                                std::shared_ptr<RedrawRequester> redraw) {
    // The std::thread constructor throws when the system grants no further thread; that becomes an
    // error text here instead of ending the program.
    try {
        std::thread(body, std::move(sender), std::move(redraw)).detach();
    } catch (const std::system_error& e) {
        return std::unexpected(std::string(e.what()));
    }
    return {};
}

// The number keeps the error recognisable when the message is translated: ENOENT gives "No such
// file or directory (os error 2)".
std::string error_text(const std::error_code& ec) {
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

// A variable that is set but empty counts as not set, so an override cannot yield an empty path.
fs::path env_path_or(const char* name, const fs::path& fallback) {
    if (auto v = env_text(name); v && !v->empty()) return fs::path(*v);
    return fallback;
}

// Works on the path's raw bytes, not on display text, so a name that is not valid UTF-8 reaches
// the shell unchanged.
std::string q(const fs::path& path) { return shell_quote(path.native()); }

// The user's own configuration folder, where desktop sessions look for autostart entries.
fs::path user_autostart_dir() {
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory specification asks, and the
    // folder under HOME is used.
    if (auto xdg = env_text("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
        return fs::path(*xdg) / "autostart";
    }
    const auto home = env_text("HOME");
    // Without a usable HOME this gives "/.config/autostart", so the result is still an absolute
    // path.
    return fs::path(home && !home->empty() ? *home : "/") / ".config" / "autostart";
}

// Letter case is ignored because CUPS treats queue names that differ only in case as the same
// queue.
bool own_printer_listed() {
    for (const std::string& name : list_printers().names) {
        if (ascii_iequals(name, kPrinterName)) return true;
    }
    return false;
}

// The running user's service manager reads the units again and watches the inbox now (or no
// longer); without one, the units take effect at the next login. Outcomes are ignored.
void tell_user_manager(const SetupPlaces& places, bool installed) {
    // With the units in another folder the user's service manager would not find them there, so it
    // is left alone.
    if (!places.default_unit_dir) return;
    ProgramOptions options;
    options.timeout = std::chrono::seconds(10);
    const std::string unit(kPathUnitName);
    // Stopping comes before the reload, while the manager still has the unit loaded; by now the
    // script has already deleted the unit's file.
    if (!installed) (void)run_program({"systemctl", "--user", "stop", unit}, options);
    (void)run_program({"systemctl", "--user", "daemon-reload"}, options);
    // Starting has to follow the reload: before it, the manager does not know a newly copied unit.
    if (installed) (void)run_program({"systemctl", "--user", "start", unit}, options);
}

}  // namespace

// Resolves all folders once, so that the units, the scripts and the checks of one run agree on
// them. Fails only when the base folder cannot be made absolute or the program's own path cannot
// be read.
std::expected<SetupPlaces, std::string> setup_places() {
    SetupPlaces p;
    std::error_code ec;
    // A relative override is tied to the current folder here, because the units and the script
    // later run with a different working folder.
    p.base = fs::absolute(inbox_base_dir(), ec);
    if (ec) return std::unexpected(error_text(ec));
    p.inbox = p.base / "inbox";
    // The kernel's link names the running executable itself, however it was started; the service
    // unit needs that full path.
    p.program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected(error_text(ec));
    p.backend = env_path_or("QUIREBIND_BACKEND", p.program.parent_path() / "quirebind-backend");
    p.backend_dir = env_path_or("QUIREBIND_CUPS_BACKEND_DIR", "/usr/lib/cups/backend");
    p.unit_dir = env_path_or("QUIREBIND_UNIT_DIR", "/etc/systemd/user");
    // Compared by spelling, not by looking at the disk: an override that spells out the default
    // still counts as the default, while "/etc/systemd/user/" with its trailing slash does not.
    p.default_unit_dir = p.unit_dir == "/etc/systemd/user";
    p.autostart_dir = env_path_or("QUIREBIND_AUTOSTART_DIR", "/etc/xdg/autostart");
    return p;
}

std::string_view own_job_check() { return kOwnJobCheck; }

std::string_view program_start_command() { return kProgramStart; }

// Inside single quotes the shell expands nothing, so only the quote itself needs care: it closes
// the string, adds an escaped quote and opens it again. "it's" becomes 'it'\''s', and an empty
// text becomes '', which is still one argument.
std::string shell_quote(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// Makes one double-quoted argument of a unit's command line. "$" passes through untouched, so the
// command must carry the ":" prefix that turns off the manager's own variable expansion, as
// service_unit_text() does.
std::string unit_quote(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t len = utf8_step(text, i).len;
        // A byte from 0x80 up for which utf8_step() gives length 0 drops through to the hex escape
        // below, so 0xFF is written as \xff.
        if (c >= 0x80 && len > 0) {
            out += text.substr(i, len);  // unit files are UTF-8
            i += len;
            continue;
        }
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '%') {
            // A single "%" starts a specifier in unit files, so "50%" is written as "50%%".
            out += "%%";
        } else if (c < 0x20 || c >= 0x7f) {
            out += "\\x";
            // High half first, always two digits: byte 0x1B gives "1b", byte 0x07 gives "07".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out + "\"";
}

// For settings whose value is written bare, without the quotes and hex escapes of unit_quote().
// What cannot be expressed that way is refused with a text for the user.
std::expected<std::string, std::string> unit_path_value(const fs::path& path) {
    const std::string& raw = path.native();
    const std::string shown = path_to_text(path);
    // Also guarantees that `out` is not empty when its last character is looked at below.
    if (raw.empty() || raw.front() != '/') {
        return std::unexpected("The folder " + shown + " is not an absolute path.");
    }
    if (!valid_utf8(raw)) {
        return std::unexpected("The folder " + shown + " cannot be named in a unit file.");
    }
    std::string out;
    for (const char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        // A line break in the name would end the setting and let the rest of the path be read as
        // further lines of the unit.
        if (u < 0x20 || u == 0x7f) {
            return std::unexpected("The folder " + shown + " cannot be named in a unit file.");
        }
        out += c;
        // Doubled for the same reason as in unit_quote(): "/srv/50%" becomes "/srv/50%%".
        if (c == '%') out += '%';
    }
    // Unit files drop trailing blanks and continue lines that end in a backslash.
    if (out.back() == ' ' || out.back() == '\\') {
        return std::unexpected("The folder " + shown + " cannot be named in a unit file.");
    }
    return out;
}

// Fails only when the inbox path cannot be written in a unit. WantedBy names the same target as
// the "default.target.wants" link that the install script makes by hand.
std::expected<std::string, std::string> path_unit_text(const SetupPlaces& places) {
    const auto inbox = unit_path_value(places.inbox);
    if (!inbox) return std::unexpected(inbox.error());
    return "[Unit]\nDescription=" + std::string(kUnitDescription) +
           "\n\n[Path]\nPathChanged=" + *inbox + "\nUnit=" + std::string(kServiceUnitName) +
           "\n\n[Install]\nWantedBy=default.target\n";
}

// The condition runs first, and when its test fails the program is not started. The ":" keeps the
// manager from expanding "$1", which belongs to the shell. The word "sh" after each command fills
// $0, so the quoted path after it arrives as $1.
std::string service_unit_text(const SetupPlaces& places) {
    return "[Unit]\nDescription=" + std::string(kUnitDescription) +
           "\n\n[Service]\nType=simple\nExecCondition=:/bin/sh -c " + unit_quote(kOwnJobCheck) +
           " sh " + unit_quote(places.inbox.native()) + "\nExecStart=:/bin/sh -c " +
           unit_quote(kProgramStart) + " sh " + unit_quote(places.program.native()) + "\n";
}

namespace {

// The description's page sizes: the program's paper, under the names print dialogs know.
constexpr std::pair<std::string_view, PaperSize> kDescriptionPapers[] = {
    {"Letter", PaperSize::Letter},   {"Legal", PaperSize::Legal},
    {"Tabloid", PaperSize::Tabloid}, {"Executive", PaperSize::Executive},
    {"A3", PaperSize::A3},           {"A4", PaperSize::A4},
    {"A5", PaperSize::A5},
};

// Two decimals at most, without trailing zeros: 612 is formatted as "612.00" and ends as "612",
// 841.9 as "841.90" and ends as "841.9". The dot stops the loop, so the zeros of "100" survive.
std::string points(float v) {
    std::string text = fmt::format("{:.2f}", v);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

// A page-size keyword for the system's paper: ASCII letters, digits, dots and underscores.
std::string size_keyword(std::string_view name) {
    // Works byte by byte on the first 32 bytes: "iso a4" becomes "Iso_a4", and a character of two
    // bytes becomes two underscores.
    std::string out;
    for (const char c : name.substr(0, 32)) {
        out += ascii_letter(c) || (c >= '0' && c <= '9') || c == '.' ? c : '_';
    }
    // Needed before front() is used, which an empty string does not allow.
    if (out.empty()) return "System";
    out.front() = ascii_upper(out.front());
    return out;
}

}  // namespace

// Builds the PPD text. One list of sizes feeds the two options, the printable areas and the paper
// dimensions, so that each keyword offered also has its measures.
std::string printer_description_text(const SystemPaper& paper) {
    struct Size {
        std::string keyword;
        float w;
        float h;
    };
    std::vector<Size> sizes;
    std::string default_size;
    for (const auto& [keyword, which] : kDescriptionPapers) {
        const SizePt size = paper_size(which);
        sizes.push_back({std::string(keyword), size.w, size.h});
        // Both sides must agree to less than one point, which absorbs rounding: a system paper 0.3
        // points off A4 selects A4 instead of adding a near copy. The first match is kept.
        if (default_size.empty() && std::abs(size.w - paper.width) < 1.0f &&
            std::abs(size.h - paper.height) < 1.0f) {
            default_size = keyword;
        }
    }
    // The default must be one of the listed choices, so a paper that matches none is added under
    // its own keyword.
    if (default_size.empty()) {
        default_size = size_keyword(paper.name);
        sizes.push_back({default_size, paper.width, paper.height});
    }
    std::string s;
    s += "*PPD-Adobe: \"4.3\"\n";
    s += "*% The Quirebind printer: every PDF goes to the inbox as it is.\n";
    s += "*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n";
    s += "*LanguageEncoding: ISOLatin1\n*PCFileName: \"QUIREBND.PPD\"\n";
    s += "*Manufacturer: \"Quirebind\"\n*Product: \"(Quirebind)\"\n*ModelName: \"Quirebind\"\n";
    s += "*ShortNickName: \"Quirebind\"\n*NickName: \"Quirebind\"\n";
    s += "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: True\n";
    s += "*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n";
    s += "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n*cupsVersion: 2.4\n";
    // No filter of the print server's own between a PDF and the backend: none that fits
    // pages to a paper or wraps the document in a printer language.
    s += "*cupsFilter2: \"application/pdf application/pdf 0 -\"\n";
    s += "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n";
    // PageSize and PageRegion get the same choices and the same default.
    for (const char* option : {"PageSize", "PageRegion"}) {
        s += fmt::format("*OpenUI *{}: PickOne\n*OrderDependency: 10 AnySetup *{}\n", option,
                         option);
        s += fmt::format("*Default{}: {}\n", option, default_size);
        for (const Size& size : sizes) {
            s += fmt::format("*{} {}/{}: \"\"\n", option, size.keyword, size.keyword);
        }
        s += fmt::format("*CloseUI: *{}\n", option);
    }
    s += "*DefaultImageableArea: " + default_size + "\n";
    // The area runs from 0 0 to the full size, so the description declares no unprintable margin.
    for (const Size& size : sizes) {
        s += fmt::format("*ImageableArea {}/{}: \"0 0 {} {}\"\n", size.keyword, size.keyword,
                         points(size.w), points(size.h));
    }
    s += "*DefaultPaperDimension: " + default_size + "\n";
    for (const Size& size : sizes) {
        s += fmt::format("*PaperDimension {}/{}: \"{} {}\"\n", size.keyword, size.keyword,
                         points(size.w), points(size.h));
    }
    return s;
}

// `units` is the folder that already holds the unit files and the printer description. Paths enter
// the script through q(), and the steps that setup depends on end in fail(), whose exit status 1
// run_script_elevated() turns into an error.
std::string install_script_text(const SetupPlaces& places, const fs::path& units) {
    const std::string printer = shell_quote(kPrinterName);
    // These names are pasted into double-quoted shell strings as they are, so they must not
    // contain quotes, "$", backquotes or backslashes.
    const std::string path_unit(kPathUnitName);
    const std::string service_unit(kServiceUnitName);
    std::string s;
    s += "#!/bin/sh\n";
    s += "# Installs the Quirebind printer; runs with administrator rights.\n";
    // New folders come out as 0755 at most, which the test of the base folder's mode below
    // requires.
    s += "umask 022\n";
    s += "base=" + q(places.base) + "\n";
    s += "inbox=" + q(places.inbox) + "\n";
    s += "backend_dir=" + q(places.backend_dir) + "\n";
    s += "unit_dir=" + q(places.unit_dir) + "\n";
    s += "fail() { printf 'Quirebind setup: %s\\n' \"$1\" >&2; exit 1; }\n";
    // The base folder stays the administrator's; only the inbox is open to every user.
    s += "if [ -e \"$base\" ] && [ ! -d \"$base\" ]; then fail 'the base folder is not a "
         "folder'; fi\n";
    s += "mkdir -p -- \"$base\" || fail 'cannot create the base folder'\n";
    // With -L the owner and mode are those of the folder itself, even when the base path is a link
    // to it.
    s += "owner=$(stat -L -c %u -- \"$base\") && mode=$(stat -L -c %a -- \"$base\") || fail "
         "'cannot read the base folder'\n";
    // The leading 0 makes the shell read the mode as octal. Mode 755 passes, since 0755 & 022 is
    // 0; mode 775 leaves 020, so a base folder that its group can write to is refused.
    s += "[ \"$owner\" = 0 ] && [ $((0$mode & 022)) -eq 0 ] || fail 'the base folder is not the "
         "administrator'\\''s alone'\n";
    // Has to come before the next steps: mkdir -p accepts a link to a folder, and chown and chmod
    // would then change the link's target.
    s += "if [ -L \"$inbox\" ]; then fail 'the inbox is a symbolic link'; fi\n";
    s += "mkdir -p -- \"$inbox\" || fail 'cannot create the inbox'\n";
    // Mode 1777 lets every user add files, while the sticky bit keeps users from deleting or
    // renaming each other's.
    s += "chown 0:0 -- \"$inbox\" && chmod 1777 -- \"$inbox\" || fail 'cannot open the inbox to "
         "every user'\n";
    s += "[ -d \"$backend_dir\" ] || fail 'the print server'\\''s backend folder is missing'\n";
    // The copy gets its owner and mode under a hidden name and is then renamed within the same
    // folder, so the print server does not meet a half-written backend. Mode 0700 matters: CUPS
    // runs a backend as root when group and others have no rights to it.
    s += "cp -- " + q(places.backend) +
         " \"$backend_dir/.quirebind.new\" && chown 0:0 -- \"$backend_dir/.quirebind.new\" && "
         "chmod 0700 -- \"$backend_dir/.quirebind.new\" && mv -f -- "
         "\"$backend_dir/.quirebind.new\" \"$backend_dir/quirebind\" || fail 'cannot install the "
         "backend program'\n";
    const std::string description = q(units / kPrinterDescriptionName);
    s += "if ! lpstat -p " + printer + " >/dev/null 2>&1; then\n";
    // Placed after -p, -E enables the queue and lets it accept jobs. With abort-job a failed job
    // is dropped and the queue goes on, instead of stopping.
    s += "  lpadmin -p " + printer + " -E -v " + shell_quote(device_uri(places.inbox)) + " -P " +
         description +
         " -o printer-error-policy=abort-job -o printer-is-shared=false || fail 'cannot add the "
         "printer'\n";
    // A queue that exists keeps its settings; an older printer description is replaced.
    s += "else\n";
    s +=
        "  lpadmin -p " + printer + " -P " + description + " || fail 'cannot update the printer'\n";
    s += "fi\n";
    s += "rm -f -- " + q(places.autostart_dir / kAutostartName) + "\n";
    // HOME is that of the account running the script; the entry of the user who asked for setup is
    // removed by remove_run_key().
    s += "rm -f -- \"${HOME:-/root}/.config/autostart/" + std::string(kAutostartName) + "\"\n";
    s += "mkdir -p -- \"$unit_dir/default.target.wants\" || fail 'cannot create the unit "
         "folder'\n";
    // The sources were written as private files, and cp carries their mode over to new files; 0644
    // lets the service manager of each user read them.
    s += "cp -- " + q(units / path_unit) + " \"$unit_dir/" + path_unit + "\" && cp -- " +
         q(units / service_unit) + " \"$unit_dir/" + service_unit + "\" && chmod 0644 -- " +
         "\"$unit_dir/" + path_unit + "\" \"$unit_dir/" + service_unit +
         "\" || fail 'cannot install the units'\n";
    // The link enables the unit for all users without asking any running manager. -f replaces the
    // link of an earlier setup, so installing twice works.
    s += "ln -sf -- \"$unit_dir/" + path_unit + "\" \"$unit_dir/default.target.wants/" + path_unit +
         "\" || fail 'cannot enable the units'\n";
    s += "exit 0\n";
    return s;
}

// No step stops the script: what is already gone must not keep the rest from being removed. The
// base folder and the inbox stay, with any jobs in them.
std::string removal_script_text(const SetupPlaces& places) {
    const std::string path_unit(kPathUnitName);
    std::string s;
    s += "#!/bin/sh\n";
    s += "# Removes the Quirebind printer; runs with administrator rights.\n";
    s += "backend_dir=" + q(places.backend_dir) + "\n";
    s += "unit_dir=" + q(places.unit_dir) + "\n";
    // The queue goes before the backend program that it prints through.
    s += "lpadmin -x " + shell_quote(kPrinterName) + " >/dev/null 2>&1\n";
    s += "sleep 1\n";
    s += "rm -f -- \"$backend_dir/quirebind\"\n";
    s += "rm -f -- \"$unit_dir/default.target.wants/" + path_unit + "\" \"$unit_dir/" + path_unit +
         "\" \"$unit_dir/" + std::string(kServiceUnitName) + "\"\n";
    s += "rm -f -- " + q(places.autostart_dir / kAutostartName) + "\n";
    s += "rm -f -- \"${HOME:-/root}/.config/autostart/" + std::string(kAutostartName) + "\"\n";
    // Reports success whatever the steps above returned, so remove_printer() has to check the
    // result itself.
    s += "exit 0\n";
    return s;
}

// Catches early, without administrator rights, two conditions that the install script also
// refuses. A base folder or inbox that does not exist yet is no problem, since the script creates
// it.
std::optional<std::string> setup_place_problem(const SetupPlaces& places) {
    std::error_code ec;
    const fs::file_status base = fs::status(places.base, ec);
    if (fs::exists(base) && !fs::is_directory(base)) {
        return "The base folder " + path_to_text(places.base) + " is not a folder.";
    }
    // symlink_status() looks at the link itself; status(), used for the base folder above, would
    // follow it.
    if (fs::is_symlink(fs::symlink_status(places.inbox, ec))) {
        return "The inbox " + path_to_text(places.inbox) + " is a symbolic link.";
    }
    return std::nullopt;
}

// Takes over `folder`: it is deleted when the script cannot be written, was cancelled or
// succeeded. After a missing status or a nonzero exit it is kept, so that the script and its files
// can be looked into.
std::expected<void, std::string> run_script_elevated(const fs::path& folder,
                                                     std::string_view script, AdminMode mode) {
    const fs::path file = folder / "setup.sh";
    std::error_code ec;
    if (auto written = write_new_private_file(file, script); !written) {
        fs::remove_all(folder, ec);
        return std::unexpected(written.error());
    }
    const AdminRun run = run_script_as_admin(file, mode);
    if (run.outcome == AdminRun::Outcome::Cancelled) {
        fs::remove_all(folder, ec);  // it never ran: nothing to look into
        return std::unexpected(std::string(kSetupCancelledText));
    }
    if (run.outcome == AdminRun::Outcome::NoStatus) {
        return std::unexpected(std::string(kSetupNoStatusText));
    }
    if (run.exit_code != 0) {
        return std::unexpected("Setup reported error " +
                               std::to_string(static_cast<unsigned>(run.exit_code)) + ".");
    }
    fs::remove_all(folder, ec);
    return {};
}

// Runs as the user, so it also reaches an entry below XDG_CONFIG_HOME, which the script does not
// look at. A missing file is not an error.
void remove_run_key() {
    std::error_code ec;
    fs::remove(user_autostart_dir() / kAutostartName, ec);
}

// Everything that can fail without administrator rights is tried first, so the user is not asked
// for them in vain. The temporary folder is made after the checks, which therefore have nothing to
// clean up.
std::expected<void, std::string> install_printer() {
    const auto places = setup_places();
    if (!places) return std::unexpected(places.error());
    if (auto problem = setup_place_problem(*places)) return std::unexpected(*problem);
    std::error_code ec;
    if (!fs::is_regular_file(places->backend, ec)) {
        return std::unexpected("The printer's backend program " + path_to_text(places->backend) +
                               " is missing.");
    }
    const auto path_unit = path_unit_text(*places);
    if (!path_unit) return std::unexpected(path_unit.error());
    const auto folder = make_process_temp_dir(kSetupFolderPrefix);
    if (!folder) return std::unexpected(folder.error());
    // The names must be the ones install_script_text() copies from this folder.
    for (const auto& [name, text] :
         {std::pair{kPathUnitName, *path_unit},
          std::pair{kServiceUnitName, service_unit_text(*places)},
          std::pair{kPrinterDescriptionName, printer_description_text(system_paper())}}) {
        if (auto written = write_new_private_file(*folder / name, text); !written) {
            fs::remove_all(*folder, ec);
            return std::unexpected(written.error());
        }
    }
    // No cleanup here: run_script_elevated() has already deleted the folder or kept it on purpose.
    if (auto ran = run_script_elevated(*folder, install_script_text(*places, *folder)); !ran) {
        return ran;
    }
    remove_run_key();
    tell_user_manager(*places, true);
    // A script that ended well is not taken as proof; the printer must also show up in the
    // system's list.
    if (!own_printer_listed()) return std::unexpected(std::string(kPrinterNotCreatedText));
    return {};
}

// Does not ask for the backend program or check the inbox, so a damaged installation can still be
// removed.
std::expected<void, std::string> remove_printer() {
    const auto places = setup_places();
    if (!places) return std::unexpected(places.error());
    const auto folder = make_process_temp_dir(kSetupFolderPrefix);
    if (!folder) return std::unexpected(folder.error());
    if (auto ran = run_script_elevated(*folder, removal_script_text(*places)); !ran) return ran;
    remove_run_key();
    tell_user_manager(*places, false);
    // The script ignores what it cannot remove: the printer list says whether it is gone.
    if (own_printer_listed()) return std::unexpected(std::string(kPrinterNotRemovedText));
    return {};
}

// Blocks until the administrator script has finished, which is why it has a thread of its own.
void install_printer_thread(WorkerSender sender, std::shared_ptr<RedrawRequester> redraw) {
    send_and_redraw(sender, PrinterSetupResult{install_printer()}, redraw.get());
}

void remove_printer_thread(WorkerSender sender, std::shared_ptr<RedrawRequester> redraw) {
    auto removed = remove_printer();
    // A finished removal also travels on the error side, as kRemovedText, so a result without an
    // error text means that the printer was installed.
    PrinterSetupResult result{removed ? std::unexpected(std::string(kRemovedText))
                                      : std::unexpected(removed.error())};
    send_and_redraw(sender, std::move(result), redraw.get());
}

// An error returned here means that no thread was started and no PrinterSetupResult will follow;
// otherwise the outcome of the setup arrives as that message.
std::expected<void, std::string> start_install_printer_thread(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw) {
    return start_detached(install_printer_thread, std::move(sender), std::move(redraw));
}

std::expected<void, std::string> start_remove_printer_thread(
    WorkerSender sender, std::shared_ptr<RedrawRequester> redraw) {
    return start_detached(remove_printer_thread, std::move(sender), std::move(redraw));
}

}  // namespace qb
