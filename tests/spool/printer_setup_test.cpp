// The printer setup's texts and scripts: quoting for the shell and for unit files with tricky
// paths, the generated units and scripts word for word, and the install and removal scripts
// run against test folders with stand-ins for the print server's commands.
#include "spool/printer_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/env_guard.h"
#include "fixtures/pdf_fixture.h"
#include "platform/process.h"
#include "spool/backend/device_uri.h"
#include "spool/setup_test_support.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using test::error_of;
using test::mode_of;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

// The bytes that the shell makes of a word.
std::string shell_reads(const std::string& word) {
    // The word goes into the command line as it is, so the shell has to undo the quoting. printf
    // %s adds no newline and leaves backslashes alone, so the output is exactly the word's bytes.
    const auto run = run_program({"/bin/sh", "-c", "printf %s " + word});
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one.
    EXPECT_TRUE(run && run->exit_code == 0);
    return run ? run->output : std::string();
}

TEST(ShellQuote, TheShellReadsBackExactlyTheBytes) {
    const std::vector<std::string> texts = {
        "",
        "plain",
        "D:\\It's\\Spool",
        "C:\\Tools & Apps\\app.exe",
        "two  spaces\tand a tab",
        "line\nbreak",
        "Grüße € 漢字",
        "$(touch /tmp/qb-never) `id` $HOME ${x} *",
        "'''",
        "\\' \" \\\"",
        std::string("\xff\xfe broken UTF-8"),
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(shell_reads(shell_quote(text)), text) << shell_quote(text);
    }
    // Inside single quotes the shell changes nothing, backslashes included. The one character that
    // cannot stand there is the single quote: the word is closed, \' is added outside, and a new
    // quoted part begins, so It's becomes 'It'\''s'.
    EXPECT_EQ(shell_quote("D:\\It's\\Spool"), "'D:\\It'\\''s\\Spool'");
}

TEST(UnitQuote, EscapesWhatUnitFilesWouldReadOtherwise) {
    // Quotes and backslashes get a backslash, and a percent sign is doubled because systemd
    // expands %h and its like. Control characters and bytes that are not UTF-8 become \x and two
    // hex digits: a tab is \x09, a newline \x0a. Valid non-ASCII text stays. A dollar sign also
    // stays; the service's commands carry the ":" prefix, which turns variable substitution off.
    const struct {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"/opt/quirebind", "\"/opt/quirebind\""},
        {"/opt/Tools & Apps/app", "\"/opt/Tools & Apps/app\""},
        {"/srv/It's", "\"/srv/It's\""},
        {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
        {"50% off %h", "\"50%% off %%h\""},
        {"$HOME stays", "\"$HOME stays\""},
        {"Grüße/漢字", "\"Grüße/漢字\""},
        {"tab\there\nnew", "\"tab\\x09here\\x0anew\""},
        {std::string("bad\xff"), "\"bad\\xff\""},
    };
    for (const auto& c : cases) EXPECT_EQ(unit_quote(c.text), c.quoted) << c.text;
}

TEST(UnitPathValue, DoublesPercentAndRefusesWhatALineCannotHold) {
    // The value is the rest of the line and is not put in quotes, so quotes, ampersands and inner
    // spaces stand as they are and only the percent sign is doubled.
    EXPECT_EQ(unit_path_value("/srv/50% It's & ü/inbox").value(), "/srv/50%% It's & ü/inbox");
    // Each of these would be read as something else: systemd wants an absolute path, a newline
    // ends the setting, a backslash at the end joins the next line to it, and a space at the end
    // is stripped. Bytes that are not UTF-8 are refused too. An error here is better than a unit
    // that watches another folder.
    for (const fs::path& bad :
         {fs::path("relative/inbox"), fs::path("/srv/a\nb/inbox"),
          fs::path(std::string("/srv/\xff/inbox")), fs::path("/srv/x\\"), fs::path("/srv/x ")}) {
        const auto value = unit_path_value(bad);
        ASSERT_FALSE(value) << bad;
        EXPECT_TRUE(value.error().starts_with("The folder ")) << value.error();
    }
}

TEST(DeviceUri, NamesTheInboxAndReadsBack) {
    const fs::path inbox = "/srv/It's & Spool ü/50%/inbox";
    // Encoding works on bytes: ü is C3 BC in UTF-8 and becomes %C3%BC, and the percent sign
    // becomes %25, so that "50%/" cannot be taken for an escape on the way back. Slashes stay as
    // they are.
    EXPECT_EQ(device_uri(inbox), "quirebind:/srv/It%27s%20%26%20Spool%20%C3%BC/50%25/inbox");
    EXPECT_EQ(inbox_from_device_uri(device_uri(inbox)), inbox);
    EXPECT_EQ(inbox_from_device_uri("quirebind:/var/lib/Quirebind/inbox"),
              fs::path("/var/lib/Quirebind/inbox"));
    // Refused in turn: another scheme, a path that is not absolute, no path, an escape with one
    // digit, one that is not hexadecimal, and %00, since a zero byte would end the path early in a
    // system call.
    for (const char* bad : {"file:/var/lib/Quirebind/inbox", "quirebind:relative", "quirebind:",
                            "quirebind:/a%2", "quirebind:/a%zz", "quirebind:/a%00b"}) {
        EXPECT_EQ(inbox_from_device_uri(bad), std::nullopt) << bad;
    }
}

TEST(DeliveryFileName, TheTitleBecomesASafeNameWithTheJobNumber) {
    // Slashes, control characters and broken UTF-8 bytes become underscores, and leading dots go:
    // "../../etc/passwd" turns into ".._.._etc_passwd" and then "_.._etc_passwd". A .pdf ending is
    // taken off in upper or lower case before the job number is added, and a title with nothing
    // left gives "job". The title part is limited to 120 bytes without splitting a character: 119
    // x and the two bytes of é make 121, so é is dropped whole.
    const struct {
        std::string title;
        // Tells apart names for the same job: 0 adds nothing, 2 adds "-2" after the job number.
        int attempt;
        std::string name;
    } cases[] = {
        {"Invoice 2024", 0, "Invoice 2024-17.pdf"},
        {"report.PDF", 0, "report-17.pdf"},
        {"../../etc/passwd", 0, "_.._etc_passwd-17.pdf"},
        {"...hidden", 0, "hidden-17.pdf"},
        {"", 0, "job-17.pdf"},
        {"  ", 0, "job-17.pdf"},
        {"line\nbreak\x7f", 0, "line_break_-17.pdf"},
        {std::string("caf\xc3\xa9 \xff"), 0, "café _-17.pdf"},
        {"Invoice", 2, "Invoice-17-2.pdf"},
        {std::string(300, 'x'), 0, std::string(120, 'x') + "-17.pdf"},
        {std::string(119, 'x') + "é", 0, std::string(119, 'x') + "-17.pdf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(delivery_file_name(c.title, "17", c.attempt), c.name) << c.title;
    }
}

// The places with the paths that need quoting: a single quote, an ampersand, spaces,
// non-ASCII, a percent sign and a dollar sign.
SetupPlaces tricky_places() {
    // The paths need not exist; the functions tested with them only build text.
    SetupPlaces p;
    p.base = "/srv/It's & Spool ü";
    p.inbox = p.base / "inbox";
    p.program = "/opt/Tools & Apps/50% $HOME/quirebind";
    p.backend = "/opt/Tools & Apps/quirebind-backend";
    p.backend_dir = "/usr/lib/cups/backend";
    p.unit_dir = "/etc/systemd/user";
    p.autostart_dir = "/etc/xdg/autostart";
    return p;
}

TEST(SetupTexts, UnitsForTrickyPaths) {
    // The inbox stands unquoted after PathChanged=, in the form that unit_path_value gives, unlike
    // the paths in the service unit below.
    EXPECT_EQ(path_unit_text(tricky_places()).value(),
              "[Unit]\n"
              "Description=Opens Quirebind when something is printed to the Quirebind printer.\n"
              "\n"
              "[Path]\n"
              "PathChanged=/srv/It's & Spool ü/inbox\n"
              "Unit=quirebind-inbox.service\n"
              "\n"
              "[Install]\n"
              "WantedBy=default.target\n");
    // Two readers take these commands apart, systemd first and then the shell. In the file \"
    // becomes a plain quote and \\( becomes \(, which the shell passes to find as a bracket. The
    // ":" keeps systemd from replacing $1 and $HOME. The path is a separate argument, so the shell
    // sees it as $1 and does not parse it; "sh" fills $0. If ExecCondition ends with 1, systemd
    // skips the start without marking the unit as failed.
    EXPECT_EQ(service_unit_text(tricky_places()),
              "[Unit]\n"
              "Description=Opens Quirebind when something is printed to the Quirebind printer.\n"
              "\n"
              "[Service]\n"
              "Type=simple\n"
              "ExecCondition=:/bin/sh -c \"test -n \\\"$(find \\\"$1\\\" -maxdepth 1 -user "
              "\\\"$(id -u)\\\" \\\\( -type f -iname '*.pdf' -o -name '.quirebind-*' -mmin -5 "
              "\\\\) -print 2>/dev/null | head -n 1)\\\"\" sh \"/srv/It's & Spool ü/inbox\"\n"
              "ExecStart=:/bin/sh -c \"exec \\\"$1\\\" --print-job\" sh \"/opt/Tools & "
              "Apps/50%% $HOME/quirebind\"\n");
}

// The script's order matters. The base folder is checked before anything is put in it, and the
// inbox is tested for being a link before chown and chmod, which would follow it. The inbox and
// the backend are in place before the queue that uses them is added. The backend is copied under
// another name, given its owner and rights, and then renamed, so the print server cannot start a
// half-written file.
TEST(SetupTexts, InstallScriptForTrickyPaths) {
    // The rights test reads the mode as octal by putting a 0 in front: 755 gives 0755 & 022 = 0
    // and passes, 775 gives 020 and is refused, because its group could swap the inbox for
    // something else. Every failing step goes through fail(), which writes its text to the error
    // stream and ends with 1. An existing queue gets a new description only, so its other settings
    // survive.
    EXPECT_EQ(
        install_script_text(tricky_places(), "/tmp/quirebind-setup-AbC123"),
        "#!/bin/sh\n"
        "# Installs the Quirebind printer; runs with administrator rights.\n"
        "umask 022\n"
        "base='/srv/It'\\''s & Spool ü'\n"
        "inbox='/srv/It'\\''s & Spool ü/inbox'\n"
        "backend_dir='/usr/lib/cups/backend'\n"
        "unit_dir='/etc/systemd/user'\n"
        "fail() { printf 'Quirebind setup: %s\\n' \"$1\" >&2; exit 1; }\n"
        "if [ -e \"$base\" ] && [ ! -d \"$base\" ]; then fail 'the base folder is not a folder'; "
        "fi\n"
        "mkdir -p -- \"$base\" || fail 'cannot create the base folder'\n"
        "owner=$(stat -L -c %u -- \"$base\") && mode=$(stat -L -c %a -- \"$base\") || fail "
        "'cannot read the base folder'\n"
        "[ \"$owner\" = 0 ] && [ $((0$mode & 022)) -eq 0 ] || fail 'the base folder is not the "
        "administrator'\\''s alone'\n"
        "if [ -L \"$inbox\" ]; then fail 'the inbox is a symbolic link'; fi\n"
        "mkdir -p -- \"$inbox\" || fail 'cannot create the inbox'\n"
        "chown 0:0 -- \"$inbox\" && chmod 1777 -- \"$inbox\" || fail 'cannot open the inbox to "
        "every user'\n"
        "[ -d \"$backend_dir\" ] || fail 'the print server'\\''s backend folder is missing'\n"
        "cp -- '/opt/Tools & Apps/quirebind-backend' \"$backend_dir/.quirebind.new\" && chown "
        "0:0 -- \"$backend_dir/.quirebind.new\" && chmod 0700 -- \"$backend_dir/.quirebind.new\" "
        "&& mv -f -- \"$backend_dir/.quirebind.new\" \"$backend_dir/quirebind\" || fail 'cannot "
        "install the backend program'\n"
        "if ! lpstat -p 'Quirebind' >/dev/null 2>&1; then\n"
        "  lpadmin -p 'Quirebind' -E -v 'quirebind:/srv/It%27s%20%26%20Spool%20%C3%BC/inbox' -P "
        "'/tmp/quirebind-setup-AbC123/quirebind.ppd' -o "
        "printer-error-policy=abort-job -o printer-is-shared=false || fail 'cannot add the "
        "printer'\n"
        "else\n"
        "  lpadmin -p 'Quirebind' -P '/tmp/quirebind-setup-AbC123/quirebind.ppd' || fail 'cannot "
        "update the printer'\n"
        "fi\n"
        "rm -f -- '/etc/xdg/autostart/quirebind.desktop'\n"
        "rm -f -- \"${HOME:-/root}/.config/autostart/quirebind.desktop\"\n"
        "mkdir -p -- \"$unit_dir/default.target.wants\" || fail 'cannot create the unit folder'\n"
        "cp -- '/tmp/quirebind-setup-AbC123/quirebind-inbox.path' "
        "\"$unit_dir/quirebind-inbox.path\" && cp -- "
        "'/tmp/quirebind-setup-AbC123/quirebind-inbox.service' "
        "\"$unit_dir/quirebind-inbox.service\" && chmod 0644 -- "
        "\"$unit_dir/quirebind-inbox.path\" \"$unit_dir/quirebind-inbox.service\" || fail "
        "'cannot install the units'\n"
        "ln -sf -- \"$unit_dir/quirebind-inbox.path\" "
        "\"$unit_dir/default.target.wants/quirebind-inbox.path\" || fail 'cannot enable the "
        "units'\n"
        "exit 0\n");
}

TEST(SetupTexts, RemovalScriptForTrickyPaths) {
    SetupPlaces p = tricky_places();
    // A single quote in a path that the script deletes from: wrongly quoted, rm would work on
    // another path.
    p.backend_dir = "/srv/It's/backend";
    // The script ends with 0 whatever happens, since lpadmin's result is discarded and rm -f does
    // not mind absent files; it can run twice. Whether the queue is really gone has to be checked
    // by the caller. The inbox is not mentioned, so printed jobs stay.
    EXPECT_EQ(removal_script_text(p),
              "#!/bin/sh\n"
              "# Removes the Quirebind printer; runs with administrator rights.\n"
              "backend_dir='/srv/It'\\''s/backend'\n"
              "unit_dir='/etc/systemd/user'\n"
              "lpadmin -x 'Quirebind' >/dev/null 2>&1\n"
              "sleep 1\n"
              "rm -f -- \"$backend_dir/quirebind\"\n"
              "rm -f -- \"$unit_dir/default.target.wants/quirebind-inbox.path\" "
              "\"$unit_dir/quirebind-inbox.path\" \"$unit_dir/quirebind-inbox.service\"\n"
              "rm -f -- '/etc/xdg/autostart/quirebind.desktop'\n"
              "rm -f -- \"${HOME:-/root}/.config/autostart/quirebind.desktop\"\n"
              "exit 0\n");
}

// The printer description for the system's paper: the print server's own checker takes it,
// and its default paper is the system's, added when it is none of the program's sizes.
TEST(SetupTexts, ThePrinterDescriptionDefaultsToTheSystemsPaper) {
    // Without the checker the text checks below still run; only the last part of each round is
    // left out.
    const bool checker = fs::exists("/usr/bin/cupstestppd");
    TempDir dir;
    // For a size the program knows, its own exact figures win over the rounded ones given: a5
    // comes in as 420 by 595 and appears as 419.53 by 595.28. b5 is added with the figures it came
    // with, 499 by 709. A new name gets a capital letter, and its space becomes an underscore,
    // because a space would end the option's name in the description.
    const struct {
        SystemPaper paper;
        std::string default_size;
        std::string dimension;
    } cases[] = {
        {{"a4", 595, 842}, "A4", "*PaperDimension A4/A4: \"595.28 841.89\"\n"},
        {{"letter", 612, 792}, "Letter", "*PaperDimension Letter/Letter: \"612 792\"\n"},
        {{"a5", 420, 595}, "A5", "*PaperDimension A5/A5: \"419.53 595.28\"\n"},
        {{"b5", 499, 709}, "B5", "*PaperDimension B5/B5: \"499 709\"\n"},
        {{"half letter", 396, 612},
         "Half_letter",
         "*PaperDimension Half_letter/Half_letter: \"396 612\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paper.name);
        const std::string text = printer_description_text(c.paper);
        // The four defaults have to name the same size; if they differed, page size and printable
        // area would not belong together.
        for (const char* key : {"PageSize", "PageRegion", "PaperDimension", "ImageableArea"}) {
            EXPECT_NE(text.find("*Default" + std::string(key) + ": " + c.default_size + "\n"),
                      std::string::npos)
                << key << "\n"
                << text;
        }
        EXPECT_NE(text.find(c.dimension), std::string::npos) << text;
        // JCL entries make the print server put printer commands around a job, and then a PDF
        // would no longer arrive byte for byte.
        EXPECT_EQ(text.find("JCL"), std::string::npos);
        if (!checker) continue;
        write_bytes(dir / "quirebind.ppd", text);
        const auto check =
            run_program({"/usr/bin/cupstestppd", "-W", "none", (dir / "quirebind.ppd").string()});
        ASSERT_TRUE(check);
        EXPECT_EQ(check->exit_code, 0) << check->output;
    }
}

// The service manager's own reader takes the generated units for a program and an inbox whose
// paths hold quotes, a backslash, a percent sign, a dollar sign and non-ASCII.
TEST(SetupTexts, TheServiceManagerReadsTheUnits) {
    if (!fs::exists("/usr/bin/systemd-analyze")) GTEST_SKIP() << "no systemd-analyze";
    TempDir dir;
    SetupPlaces p = tricky_places();
    p.inbox = dir / "It's & Spool ü" / "inbox";
    // Nothing creates this program. The unit's command is /bin/sh and the program is one of its
    // arguments, so the check for an executable command still succeeds.
    p.program = dir / "Tools & Apps" / "50% $HOME \\ \"q\" it's" / "quirebind";
    write_bytes(dir / std::string(kPathUnitName), path_unit_text(p).value());
    write_bytes(dir / std::string(kServiceUnitName), service_unit_text(p));
    // Both units are checked together because the path unit names the service. The folder is
    // passed as $1 and not written into the command, and 2>&1 brings the complaints into the
    // output shown on failure.
    const auto verify =
        run_program({"/bin/sh", "-c",
                     "cd \"$1\" && systemd-analyze verify ./" + std::string(kServiceUnitName) +
                         " ./" + std::string(kPathUnitName) + " 2>&1",
                     "sh", dir.path().string()});
    ASSERT_TRUE(verify);
    EXPECT_EQ(verify->exit_code, 0) << verify->output;
}

// What the service's command line gives the shell starts exactly the program.
TEST(SetupTexts, TheServiceStartsTheProgramByItsExactPath) {
    TempDir dir;
    const fs::path program = dir / "50% $HOME \\ \"q\" it's ü" / "quirebind";
    fs::create_directories(program.parent_path());
    write_bytes(program, "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\"\n");
    fs::permissions(program, fs::perms::owner_all);
    // The arguments are laid out as in the unit: "sh" becomes $0 and the program's path $1.
    const auto run = run_program(
        {"/bin/sh", "-c", std::string(program_start_command()), "sh", program.string()});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->output, program.string() + "|--print-job|");
}

TEST(SetupTexts, AnInboxThatAUnitCannotNameIsRefused) {
    SetupPlaces p = tricky_places();
    p.inbox = "/srv/line\nbreak/inbox";
    // A newline cannot be written in PathChanged=, so path_unit_text() returns an error.
    // service_unit_text() has no such case, as its paths are quoted and a newline there becomes
    // \x0a.
    EXPECT_FALSE(path_unit_text(p));
}

// The service's start condition, run by the shell as the service would.
int own_job_check_on(const fs::path& inbox) {
    // The exit code is the answer: 0 when there is a job for this user, 1 when there is none. -1
    // means that the shell could not be run and matches neither.
    const auto run =
        run_program({"/bin/sh", "-c", std::string(own_job_check()), "sh", inbox.string()});
    return run ? run->exit_code : -1;
}

TEST(OwnJobCheck, OnlyTheUsersOwnJobsStartTheProgram) {
    TempDir dir;
    const fs::path inbox = dir / "It's & ü inbox";
    fs::create_directories(inbox);
    EXPECT_EQ(own_job_check_on(inbox), 1) << "empty";
    write_bytes(inbox / "notes.txt", "x");
    // A folder whose name ends in .pdf; the check's "-type f" has to leave it out.
    fs::create_directories(inbox / "folder.pdf");
    EXPECT_EQ(own_job_check_on(inbox), 1) << "no PDF file";
    // Giving a file to another user needs the administrator; for anyone else this part is left
    // out.
    if (::geteuid() == 0) {
        write_bytes(inbox / "theirs-3.pdf", "%PDF");
        ASSERT_EQ(::chown((inbox / "theirs-3.pdf").c_str(), 65534, 65534), 0);
        EXPECT_EQ(own_job_check_on(inbox), 1) << "another user's job";
    }
    // Such a name counts while the file was changed within the last five minutes (-mmin -5), so
    // one left over from a broken delivery stops counting. The file was written just now and
    // belongs to this user.
    write_bytes(inbox / ".quirebind-4-100-0", "%PDF");
    EXPECT_EQ(own_job_check_on(inbox), 0) << "a job being delivered";
    // Removed so that the last check rests on Mine-5.PDF alone, which also shows that the ending
    // is matched in capitals.
    fs::remove(inbox / ".quirebind-4-100-0");
    write_bytes(inbox / "Mine-5.PDF", "%PDF");
    EXPECT_EQ(own_job_check_on(inbox), 0) << "a job of one's own";
}

// Test folders for the script: a base folder (with a single quote, an ampersand, spaces and
// non-ASCII), the print server's backend folder, the unit folder, the autostart folders and
// stand-ins for lpstat and lpadmin that log their arguments.
class SetupScript : public ::testing::Test {
  protected:
    void SetUp() override {
        // The script hands files to user 0 and insists that the base folder belongs to user 0; for
        // anyone else each run would fail.
        if (::geteuid() != 0) GTEST_SKIP() << "the setup script runs as the administrator";
        for (const char* sub : {"bin", "backend", "units", "autostart", "home/.config/autostart",
                                "program", "private"}) {
            fs::create_directories(dir_ / sub);
        }
        // The base folder is not created here, so the first install() has to make it with the
        // right mode.
        places_.base = dir_ / "It's & Spool ü";
        places_.inbox = places_.base / "inbox";
        places_.program = dir_ / "program" / "quirebind";
        places_.backend = dir_ / "program" / "quirebind-backend";
        places_.backend_dir = dir_ / "backend";
        places_.unit_dir = dir_ / "units";
        places_.autostart_dir = dir_ / "autostart";
        write_bytes(places_.backend, "#!/bin/sh\nexit 0\n");
        write_bytes(dir_ / "private" / std::string(kPathUnitName), "path unit\n");
        write_bytes(dir_ / "private" / std::string(kServiceUnitName), "service unit\n");
        write_bytes(dir_ / "autostart" / "quirebind.desktop", "[Desktop Entry]\n");
        write_bytes(dir_ / "home/.config/autostart/quirebind.desktop", "[Desktop Entry]\n");
        // lpstat knows the printer once lpadmin has added it.
        stub("lpstat", "[ -e '" + (dir_ / "added").string() + "' ]\n");
        // Every call adds one line with all its arguments. -p creates the marker file and -x
        // deletes it, so the next lpstat answers as a real server would and the script picks its
        // branch by that. The paths stand in single quotes, so the test folder's own path must not
        // contain one.
        stub("lpadmin", "printf '%s\\n' \"$*\" >> '" + (dir_ / "lpadmin.log").string() +
                            "'\ncase \"$1\" in -p) : > '" + (dir_ / "added").string() +
                            "' ;; -x) rm -f '" + (dir_ / "added").string() + "' ;; esac\n");
    }

    void stub(const std::string& name, const std::string& body) {
        write_bytes(dir_ / "bin" / name, "#!/bin/sh\n" + body);
        fs::permissions(dir_ / "bin" / name, fs::perms::owner_all);
    }

    // The stubs' folder comes first in PATH, ahead of the real commands. HOME is set because the
    // script deletes an autostart entry below it; otherwise it would reach into the real home
    // folder. A result of -1 means that the script could not be started.
    int run(const std::string& script) {
        const fs::path file = dir_ / "script.sh";
        write_bytes(file, script);
        const std::string path = (dir_ / "bin").string() + ":/usr/sbin:/usr/bin:/sbin:/bin";
        const auto ran =
            run_program({"/usr/bin/env", "PATH=" + path, "HOME=" + (dir_ / "home").string(),
                         "/bin/sh", file.string()});
        return ran ? ran->exit_code : -1;
    }
    // "private" stands for the temporary folder in which the setup puts the files that the script
    // copies.
    int install() { return run(install_script_text(places_, dir_ / "private")); }

    TempDir dir_;
    SetupPlaces places_;
};

TEST_F(SetupScript, InstallsEveryPartAndASecondRunKeepsThePrinter) {
    ASSERT_EQ(install(), 0);
    // Only the inbox is open to every user, sticky; the base folder stays the administrator's.
    EXPECT_EQ(mode_of(places_.inbox), 01777u);
    EXPECT_EQ(mode_of(places_.base), 0755u);
    EXPECT_EQ(mode_of(dir_ / "backend" / "quirebind"), 0700u);
    EXPECT_EQ(read_bytes(dir_ / "backend" / "quirebind"), read_bytes(places_.backend));
    EXPECT_EQ(read_bytes(dir_ / "units" / std::string(kPathUnitName)), "path unit\n");
    EXPECT_EQ(read_bytes(dir_ / "units" / std::string(kServiceUnitName)), "service unit\n");
    // Reads the link's own text: it has to hold the full path of the unit, not one relative to the
    // wants folder.
    EXPECT_EQ(
        fs::read_symlink(dir_ / "units" / "default.target.wants" / std::string(kPathUnitName)),
        dir_ / "units" / std::string(kPathUnitName));
    EXPECT_FALSE(fs::exists(dir_ / "autostart" / "quirebind.desktop"));
    EXPECT_FALSE(fs::exists(dir_ / "home/.config/autostart/quirebind.desktop"));
    const std::string description = dir_ / "private" / std::string(kPrinterDescriptionName);
    // The shell has removed the quotes by the time lpadmin logs its arguments, so the words appear
    // bare. The whole log is compared, so one extra call would fail the check too.
    const std::string added = "-p Quirebind -E -v " + device_uri(places_.inbox) + " -P " +
                              description +
                              " -o printer-error-policy=abort-job -o printer-is-shared=false\n";
    EXPECT_EQ(read_bytes(dir_ / "lpadmin.log"), added);

    // Again: the printer is kept with a fresh description, the rights and the units are put in
    // place again.
    fs::permissions(places_.inbox, fs::perms::owner_all);
    // Together with the narrowed rights on the inbox this is damage that the second run has to
    // repair; unchanged files would prove nothing.
    write_bytes(dir_ / "units" / std::string(kPathUnitName), "old\n");
    ASSERT_EQ(install(), 0);
    // The second call has no -v and no -o: address and options of the existing queue are left as
    // they are.
    const std::string updated = added + "-p Quirebind -P " + description + "\n";
    EXPECT_EQ(read_bytes(dir_ / "lpadmin.log"), updated);
    EXPECT_EQ(mode_of(places_.inbox), 01777u);
    EXPECT_EQ(read_bytes(dir_ / "units" / std::string(kPathUnitName)), "path unit\n");

    // The removal takes everything away but the base folder and the inbox.
    ASSERT_EQ(run(removal_script_text(places_)), 0);
    EXPECT_EQ(read_bytes(dir_ / "lpadmin.log"), updated + "-x Quirebind\n");
    EXPECT_FALSE(fs::exists(dir_ / "backend" / "quirebind"));
    for (const fs::path& unit :
         {dir_ / "units" / std::string(kPathUnitName),
          dir_ / "units" / std::string(kServiceUnitName),
          dir_ / "units" / "default.target.wants" / std::string(kPathUnitName)}) {
        // symlink_status looks at the link itself. A plain exists() follows it and would report a
        // link left behind as absent, since its target has been deleted.
        EXPECT_FALSE(fs::exists(fs::symlink_status(unit))) << unit;
    }
    EXPECT_EQ(mode_of(places_.inbox), 01777u);
}

TEST_F(SetupScript, FailingStepsEndWithExitCodeOne) {
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directories(elsewhere);
    // Mode 0700 differs from the 1777 that the script gives the inbox, so a chmod through the link
    // would be noticed below.
    fs::permissions(elsewhere, fs::perms::owner_all);
    // The cases share one set of stubs, and a replaced stub stays for those after it. A case added
    // after the failing lpadmin would end with 1 for that reason alone, so new cases that do not
    // concern the printer belong before it.
    const struct {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"the base folder is a file", [&] { write_bytes(places_.base, "x"); }},
        {"the inbox is a link",
         [&] {
             fs::create_directories(places_.base);
             fs::create_directory_symlink(elsewhere, places_.inbox);
         }},
        {"the base folder is writable by others",
         [&] {
             fs::create_directories(places_.base);
             // 0777 & 022 is 022 and not 0, so the rights test refuses the folder although its
             // owner is right.
             fs::permissions(places_.base, fs::perms::all);
         }},
        {"the base folder is a user's",
         [&] {
             fs::create_directories(places_.base);
             // Here the owner test is the one meant to refuse: the folder belongs to 65534 and not
             // to 0.
             ASSERT_EQ(::chown(places_.base.c_str(), 65534, 65534), 0);
         }},
        {"no backend folder", [&] { fs::remove_all(places_.backend_dir); }},
        {"the printer cannot be added", [&] { stub("lpadmin", "exit 3\n"); }},
        {"the printer cannot be updated",
         [&] {
             // An lpstat that always succeeds sends the script into its updating branch. lpadmin's
             // own code 3 does not come through; fail() ends the script with 1.
             stub("lpstat", "exit 0\n");
             stub("lpadmin", "exit 3\n");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // Clears what the case before left. For a linked inbox this deletes the link and not the
        // folder it points to.
        fs::remove_all(places_.base, ec);
        fs::create_directories(places_.backend_dir);
        c.arrange();
        EXPECT_EQ(install(), 1);
        // A link's target keeps its rights.
        EXPECT_EQ(mode_of(elsewhere), 0700u);
    }
}

TEST(SetupPlaceProblem, ClearTextsForABaseThatIsAFileAndALinkedInbox) {
    TempDir dir;
    SetupPlaces p;
    p.base = dir / "base";
    p.inbox = p.base / "inbox";
    // An absent base folder is no problem, because the script creates it.
    EXPECT_EQ(setup_place_problem(p), std::nullopt) << "nothing there yet";
    write_bytes(p.base, "x");
    EXPECT_EQ(setup_place_problem(p), "The base folder " + p.base.string() + " is not a folder.");
    fs::remove(p.base);
    fs::create_directories(p.base);
    // The link leads to a real folder, and it is refused all the same: the inbox must not be a
    // link, whatever it points to.
    fs::create_directory_symlink(dir.path(), p.inbox);
    EXPECT_EQ(setup_place_problem(p), "The inbox " + p.inbox.string() + " is a symbolic link.");
}

TEST(RunScriptElevated, ExitCodesBecomeTheTexts) {
    // The administrator needs no pkexec, so exit codes reach the function straight from the
    // script.
    if (::geteuid() != 0) GTEST_SKIP() << "runs the script directly as the administrator";
    TempDir dir;
    const struct {
        std::string script;
        // Empty when the script is expected to succeed.
        std::optional<std::string> error;
        bool kept;  // the folder stays with the script, to be looked into
    } cases[] = {
        {"exit 0\n", std::nullopt, false},
        {"exit 1\n", "Setup reported error 1.", true},
        {"exit 200\n", "Setup reported error 200.", true},
        {"kill -9 $$\n", std::string(kSetupNoStatusText), true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case needs a folder of its own, since those of failing scripts stay.
        const fs::path folder = dir / std::to_string(n++);
        fs::create_directories(folder);
        // The function writes the script into the folder as setup.sh and deletes the folder itself
        // after a success. A script killed by a signal, as by kill -9, has no exit code and gets
        // its own text.
        const auto ran = run_script_elevated(folder, c.script);
        if (c.error) {
            EXPECT_EQ(error_of(ran), *c.error) << c.script;
        } else {
            EXPECT_TRUE(ran) << ran.error();
        }
        if (c.kept) {
            EXPECT_EQ(read_bytes(folder / "setup.sh"), c.script);
        } else {
            EXPECT_FALSE(fs::exists(folder)) << c.script;
        }
    }
}

TEST(RunScriptElevated, WithoutPkexecOrConsentSetupIsCancelled) {
    TempDir dir;
    fs::create_directories(dir / "bin");
    test::EnvGuard path("PATH");
    ::setenv("PATH", (dir / "bin").c_str(), 1);
    // The order counts: the first round needs the folder without pkexec, and the stub written in
    // the second one stays there.
    for (const bool dismissed : {false, true}) {
        SCOPED_TRACE(dismissed ? "the prompt dismissed" : "no pkexec");
        if (dismissed) {
            // pkexec ends with 126 when the user dismisses the prompt, which has to be told apart
            // from a script's own exit code.
            write_bytes(dir / "bin" / "pkexec", "#!/bin/sh\nexit 126\n");
            fs::permissions(dir / "bin" / "pkexec", fs::perms::owner_all);
        }
        const fs::path folder = dir / (dismissed ? "dismissed" : "missing");
        fs::create_directories(folder);
        // The mode is given, so pkexec is used even when the test runs as the administrator. The
        // script would end with 0, so running it by mistake would show as a success.
        const auto ran = run_script_elevated(folder, "exit 0\n", AdminMode::Pkexec);
        EXPECT_EQ(error_of(ran), kSetupCancelledText);
        EXPECT_FALSE(fs::exists(folder)) << "the script never ran";
    }
}

}  // namespace
}  // namespace qb
