// The program's printer against a private print server whose backend folder is a test folder:
// the installation makes the queue, the inbox and the backend; a real PDF printed by another
// user arrives in the inbox complete and owned by that user, as it was printed, every page at
// its own size; a second installation keeps the queue; the removal takes it away and says so;
// failures give their texts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/messages.h"
#include "fixtures/cups_server.h"
#include "fixtures/env_guard.h"
#include "fixtures/pdf_fixture.h"
#include "fixtures/run_program.h"
#include "fixtures/wait_until.h"
#include "spool/backend/device_uri.h"
#include "spool/printer_setup.h"
#include "spool/setup_test_support.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::error_of;
using test::mode_of;
using test::read_bytes;
using test::wait_until;
using test::write_bytes;
using testing::run_program;

const std::string kProgram = QB_PROGRAM;
const std::string kBackend = QB_BACKEND;

// The members are destroyed in reverse order, so guards_ goes before server_, and the environment
// set by SetUp() lasts through the test body and TearDown(). Everything a test makes lies in dir_,
// inside the server's own folder, so the server has to be started before dir_ can be named.
class PrinterChain : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip or a failed ASSERT in SetUp() leaves it at once; the test body then does not run,
        // but TearDown() does.
        if (::geteuid() != 0) GTEST_SKIP() << "installing a printer needs the administrator";
        test::CupsServerOptions options;
        options.own_backend_folder = true;
        auto server = test::CupsServer::start({}, options);
        ASSERT_TRUE(server) << server.error();
        server_ = std::move(*server);
        dir_ = server_->dir() / "setup";
        // "base" is left out on purpose of the checks: the installation has to create it, and one
        // test puts a file in its place first.
        for (const char* sub : {"units", "autostart", "config", "bin", "open-tmp", "tmp"}) {
            fs::create_directories(dir_ / sub);
        }
        // Mode 01777, as /tmp has it: FailuresGiveTheirTexts runs the program as user 65534 with
        // this folder as TMPDIR, and that user could not create anything in a folder of the
        // administrator's with ordinary rights.
        fs::permissions(dir_ / "open-tmp", fs::perms::all | fs::perms::sticky_bit);
        // These go into this process's own environment because install_printer() and
        // remove_printer() are called directly here. Without them the setup would work on the
        // machine's real folders.
        settings_ = {{"QUIREBIND_INBOX", (dir_ / "base").string()},
                     {"QUIREBIND_CUPS_BACKEND_DIR", server_->backend_dir().string()},
                     {"QUIREBIND_UNIT_DIR", (dir_ / "units").string()},
                     {"QUIREBIND_AUTOSTART_DIR", (dir_ / "autostart").string()},
                     {"QUIREBIND_BACKEND", kBackend},
                     {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                     {"TMPDIR", (dir_ / "tmp").string()}};
        // The guard is made before setenv: made after it, it could see nothing but the test's
        // value.
        for (const auto& [name, value] : settings_) {
            guards_.push_back(std::make_unique<test::EnvGuard>(name.c_str()));
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    void TearDown() override {
        // server_ is still null when SetUp() skipped or the server did not start.
        if (server_) server_->stop();
    }

    // QUIREBIND_INBOX names the base folder, not the inbox itself; the setup adds "inbox" below
    // it, and this path has to follow that rule.
    fs::path inbox() const { return dir_ / "base" / "inbox"; }
    // What the setup left in a temporary folder.
    static std::vector<fs::path> left_in(const fs::path& tmp) {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(tmp)) found.push_back(e.path());
        return found;
    }
    std::vector<fs::path> pdfs_in_inbox() const {
        std::vector<fs::path> found;
        std::error_code ec;
        // With the error code a folder that cannot be opened gives an empty list instead of an
        // exception, so wait_until can poll while the inbox is absent. A name such as
        // .quirebind-4-100-0, used while a job is being delivered, has no extension and is not
        // counted.
        for (const auto& e : fs::directory_iterator(inbox(), ec)) {
            if (e.path().extension() == ".pdf") found.push_back(e.path());
        }
        return found;
    }
    std::string lpstat(const std::vector<std::string>& args) {
        return run_program("/usr/bin/lpstat", args, {}, 30s).out;
    }
    bool queue_exists() {
        // lpstat is called by its full path, so the answer comes from the real command even while
        // a test has put a stub first in PATH.
        return run_program("/usr/bin/lpstat", {"-p", "Quirebind"}, {}, 30s).exit_code == 0;
    }
    // `lp` run as the user nobody.
    testing::ProgramRun print_as_nobody(const fs::path& file) {
        // setpriv changes user and group and drops the extra groups before lp starts, so the job
        // belongs to user 65534. lp opens the file with that user's rights, which means the file
        // must be readable by others.
        return run_program("/usr/bin/setpriv",
                           {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/lp", "-d",
                            "Quirebind", file.string()},
                           {}, 60s);
    }
    // A stub takes effect only once a test puts dir_/bin at the front of PATH. Mode 0700 is enough
    // because the tests run as the administrator.
    void stub(const std::string& name, const std::string& body) {
        write_bytes(dir_ / "bin" / name, "#!/bin/sh\n" + body);
        fs::permissions(dir_ / "bin" / name, fs::perms::owner_all);
    }

    std::unique_ptr<test::CupsServer> server_;
    fs::path dir_;
    std::map<std::string, std::string> settings_;
    std::vector<std::unique_ptr<test::EnvGuard>> guards_;
};

TEST_F(PrinterChain, InstallPrintReinstallRemove) {
    // One entry is system-wide, the other the user's own. The second lies under XDG_CONFIG_HOME,
    // which the install script's text does not mention (it uses HOME), so install_printer() has to
    // clear it by other means.
    write_bytes(dir_ / "autostart" / "quirebind.desktop", "[Desktop Entry]\n");
    fs::create_directories(dir_ / "config" / "autostart");
    write_bytes(dir_ / "config" / "autostart" / "quirebind.desktop", "[Desktop Entry]\n");

    const auto installed = install_printer();
    ASSERT_TRUE(installed) << installed.error() << server_->error_log();
    // The [0] is evaluated only when the expectation has failed, and then the list has at least
    // one entry.
    EXPECT_TRUE(left_in(dir_ / "tmp").empty()) << left_in(dir_ / "tmp")[0];
    EXPECT_TRUE(queue_exists());
    EXPECT_NE(lpstat({"-v", "Quirebind"}).find(device_uri(inbox())), std::string::npos)
        << lpstat({"-v", "Quirebind"});
    EXPECT_EQ(mode_of(inbox()), 01777u);
    EXPECT_EQ(mode_of(dir_ / "base"), 0755u);
    // CUPS runs a backend as root when group and others have no rights on it. The backend needs
    // that to hand the finished file to the user who printed it; with mode 0755 it would run as an
    // unprivileged user.
    EXPECT_EQ(mode_of(server_->backend_dir() / "quirebind"), 0700u);
    EXPECT_TRUE(fs::exists(dir_ / "units" / std::string(kPathUnitName)));
    EXPECT_TRUE(fs::exists(dir_ / "units" / std::string(kServiceUnitName)));
    EXPECT_FALSE(fs::exists(dir_ / "autostart" / "quirebind.desktop"));
    EXPECT_FALSE(fs::exists(dir_ / "config" / "autostart" / "quirebind.desktop"));

    // A real PDF printed by another user arrives complete and is that user's.
    const fs::path doc = dir_ / "Quarterly.pdf";
    test::write_pdf(doc, test::letter_pages(2), "Quarterly report");
    // Mode 0644, since lp reads the document as user 65534.
    fs::permissions(doc, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                             fs::perms::group_read);
    const auto printed = print_as_nobody(doc);
    ASSERT_EQ(printed.exit_code, 0) << printed.err;
    ASSERT_TRUE(wait_until([&] { return !pdfs_in_inbox().empty(); }, 60s)) << server_->error_log();
    const auto arrived = pdfs_in_inbox();
    ASSERT_EQ(arrived.size(), 1u);
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link in the inbox would not pass for a file
    // of the right owner.
    ASSERT_EQ(::lstat(arrived[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    // The inbox can be listed by every user, so the file's own mode has to keep the contents
    // private.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const auto info = run_program("/usr/bin/pdfinfo", {arrived[0].string()}, {}, 30s);
    EXPECT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find("Quarterly report"), std::string::npos) << info.out;
    const auto pages = info.out.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info.out;
    // "Pages:" has six characters; stoi skips the blanks after it and stops at the line's end, so
    // "Pages:   2" gives 2.
    EXPECT_EQ(std::stoi(info.out.substr(pages + 6)), 2) << info.out;
    EXPECT_EQ(run_program("/usr/bin/qpdf", {"--check", arrived[0].string()}, {}, 30s).exit_code, 0);

    // A second installation, from the command line, keeps the queue as it is.
    ASSERT_EQ(
        run_program("/usr/sbin/lpadmin", {"-p", "Quirebind", "-D", "kept"}, {}, 30s).exit_code, 0);
    // The description "kept" set just before is the marker: for a queue that exists the script
    // calls lpadmin with a new printer description file and nothing else. A queue deleted and made
    // again would have lost the text.
    const auto again = run_program(kProgram, {"--install-printer"}, {}, 120s);
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.out, "Quirebind added to the print dialog\n") << again.err;
    EXPECT_NE(lpstat({"-l", "-p", "Quirebind"}).find("kept"), std::string::npos);

    // The removal, as the Settings window starts it, ends in the status text.
    auto [tx, rx] = worker_channel();
    // Called directly, not on a thread of its own, so its message has to be in the channel by the
    // time drain() is called.
    remove_printer_thread(tx, nullptr);
    auto messages = rx.drain();
    ASSERT_EQ(messages.size(), 1u);
    const auto* result = std::get_if<PrinterSetupResult>(&messages[0]);
    ASSERT_NE(result, nullptr);
    // A removal that worked also travels on the error side, as the bare word "removed";
    // handle_message() turns that word into the sentence for the status line.
    EXPECT_EQ(error_of(result->result), "removed");
    App app;
    // Set beforehand, so that the check below proves that handle_message() clears it.
    app.printer_setup_busy = true;
    // This moves the message away, so result must not be read from here on.
    handle_message(app, nullptr, std::move(messages[0]));
    EXPECT_EQ(app.status, "The Quirebind printer was removed.");
    EXPECT_FALSE(app.printer_setup_busy);
    EXPECT_FALSE(queue_exists());
    EXPECT_FALSE(fs::exists(server_->backend_dir() / "quirebind"));
    EXPECT_FALSE(fs::exists(dir_ / "units" / std::string(kPathUnitName)));
    EXPECT_TRUE(fs::exists(inbox())) << "the inbox and its jobs stay";
    EXPECT_TRUE(left_in(dir_ / "tmp").empty()) << "after the second setup and the removal";
}

// A queue that an older installation made with the generic PDF printer description gets the
// program's own: a PDF arrives as it was printed, every page at its own size (none fitted to a
// default paper), a document that the print server turns into PDF comes on the system's
// paper, and a job that is no PDF fails.
TEST_F(PrinterChain, DocumentsArriveAsPrintedAtTheirOwnSizes) {
    ASSERT_TRUE(install_printer());
    ASSERT_EQ(run_program("/usr/sbin/lpadmin",
                          {"-p", "Quirebind", "-P",
                           "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"},
                          {}, 30s)
                  .exit_code,
              0);
    test::EnvGuard paper("PAPERSIZE");
    ::setenv("PAPERSIZE", "a5", 1);
    // The queue exists now, so the script takes its updating branch: the generic description is
    // replaced by the program's own, with A5 as its default paper.
    const auto installed = install_printer();
    ASSERT_TRUE(installed) << installed.error() << server_->error_log();

    // Sizes in points, 72 to the inch: A4 upright, an odd size, A4 on its side and a small page.
    // None is A5, so a page fitted to the queue's default paper would show.
    const std::vector<test::FixturePage> pages = {
        {595.2756, 841.8898}, {609.7, 789}, {841.8898, 595.2756}, {300, 400}};
    const fs::path doc = dir_ / "Mixed.pdf";
    test::write_pdf(doc, pages, "Mixed sizes");
    ASSERT_EQ(run_program("/usr/bin/lp", {"-d", "Quirebind", doc.string()}, {}, 60s).exit_code, 0);
    ASSERT_TRUE(wait_until([&] { return pdfs_in_inbox().size() == 1; }, 60s))
        << server_->error_log();
    const fs::path arrived = pdfs_in_inbox()[0];
    // Compared inside EXPECT_TRUE, so a failure prints the first 64 bytes and not two whole PDFs.
    EXPECT_TRUE(read_bytes(arrived) == read_bytes(doc)) << read_bytes(arrived).substr(0, 64);
    const auto sizes = test::page_sizes(arrived);
    ASSERT_EQ(sizes.size(), pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_NEAR(sizes[i].w, pages[i].w, 0.01) << "page " << i + 1;
        EXPECT_NEAR(sizes[i].h, pages[i].h, 0.01) << "page " << i + 1;
    }
    // The next wait counts files; with this one left in place it would end at once and look at the
    // old document.
    fs::remove(arrived);

    write_bytes(dir_ / "notes.txt", "A line of text.\n");
    ASSERT_EQ(
        run_program("/usr/bin/lp", {"-d", "Quirebind", (dir_ / "notes.txt").string()}, {}, 60s)
            .exit_code,
        0);
    ASSERT_TRUE(wait_until([&] { return pdfs_in_inbox().size() == 1; }, 60s))
        << server_->error_log();
    const auto text_sizes = test::page_sizes(pdfs_in_inbox()[0]);
    ASSERT_EQ(text_sizes.size(), 1u);
    // A5 is 148 by 210 mm: 148 / 25.4 * 72 = 419.5 and 210 / 25.4 * 72 = 595.3 points. The wide
    // tolerance allows for sizes rounded to whole points.
    EXPECT_NEAR(text_sizes[0].w, 419.5, 1.0);
    EXPECT_NEAR(text_sizes[0].h, 595.3, 1.0);
    fs::remove(pdfs_in_inbox()[0]);

    // Sent past the print server's conversion, text is no PDF: the job fails and says so.
    ASSERT_EQ(run_program("/usr/bin/lp",
                          {"-d", "Quirebind", "-o", "raw", (dir_ / "notes.txt").string()}, {}, 60s)
                  .exit_code,
              0);
    // lp has already ended with 0, because it only hands the job in; the failure shows later, in
    // the server's log.
    EXPECT_TRUE(wait_until(
        [&] {
            return server_->error_log().find("The print job is not a PDF document.") !=
                   std::string::npos;
        },
        60s))
        << server_->error_log();
    // is_empty also sees names that begin with a dot, so a half-delivered file left behind would
    // fail this check.
    EXPECT_TRUE(fs::is_empty(inbox()));
}

TEST_F(PrinterChain, FailuresGiveTheirTexts) {
    // A step of the script fails.
    ::setenv("QUIREBIND_CUPS_BACKEND_DIR", (dir_ / "missing").c_str(), 1);
    // The script gets as far as creating the base folder and the inbox, then stops at its test for
    // the backend folder, before any lpadmin call. No queue exists after this.
    EXPECT_EQ(error_of(install_printer()), "Setup reported error 1.");
    ::setenv("QUIREBIND_CUPS_BACKEND_DIR", server_->backend_dir().c_str(), 1);
    // Its script stays to be looked into, in a folder that names this process.
    const std::vector<fs::path> kept = left_in(dir_ / "tmp");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].filename().string().starts_with("quirebind-setup-" +
                                                        std::to_string(::getpid()) + "-"));
    EXPECT_NE(read_bytes(kept[0] / "setup.sh").find("lpadmin"), std::string::npos);
    fs::remove_all(kept[0]);

    // The script ends well but no printer appears.
    const std::string path = std::getenv("PATH");
    test::EnvGuard guard("PATH");
    // The lpstat stub sends the script into its adding branch and the lpadmin stub does nothing
    // there, so the script ends with 0 although no queue was made.
    stub("lpstat", "exit 1\n");
    stub("lpadmin", "exit 0\n");
    ::setenv("PATH", ((dir_ / "bin").string() + ":" + path).c_str(), 1);
    EXPECT_EQ(error_of(install_printer()), "The printer was not created.");

    // The removal leaves the queue in place: that is not reported as success.
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(install_printer());
    ::setenv("PATH", ((dir_ / "bin").string() + ":" + path).c_str(), 1);
    // The stub ignores -x, and the removal script discards lpadmin's result and ends with 0 in any
    // case. The exit code therefore cannot tell that the queue is still there; remove_printer()
    // has to look for itself.
    EXPECT_EQ(error_of(remove_printer()), "The printer was not removed.");
    EXPECT_TRUE(queue_exists());

    // Someone without the rights and without pkexec.
    const auto cancelled =
        run_program("/usr/bin/setpriv",
                    {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/env",
                     "PATH=" + (dir_ / "open-tmp").string(),
                     "TMPDIR=" + (dir_ / "open-tmp").string(), kProgram, "--install-printer"},
                    {}, 60s);
    // Giving up is not an error for the caller: the exit code is 0, the output stays empty and the
    // text goes to the error stream. PATH names an empty folder, so pkexec cannot be found.
    EXPECT_EQ(cancelled.exit_code, 0);
    EXPECT_EQ(cancelled.out, "");
    EXPECT_EQ(cancelled.err, "Setup was cancelled or needs administrator rights.\n");
    EXPECT_TRUE(left_in(dir_ / "open-tmp").empty());
    EXPECT_TRUE(left_in(dir_ / "tmp").empty());
}

TEST_F(PrinterChain, AJobThatCannotBeDeliveredFailsAloneAndSaysWhy) {
    ASSERT_TRUE(install_printer());
    const fs::path doc = dir_ / "lost.pdf";
    test::write_pdf(doc, test::letter_pages(1), "Lost");
    // The queue's address still names the old path, so the backend finds no folder there when the
    // job arrives.
    fs::rename(inbox(), dir_ / "moved-away");
    ASSERT_EQ(run_program("/usr/bin/lp", {"-d", "Quirebind", doc.string()}, {}, 60s).exit_code, 0);
    EXPECT_TRUE(wait_until(
        [&] { return server_->error_log().find("Cannot open the inbox") != std::string::npos; },
        60s))
        << server_->error_log();
    // The queue goes on with the next job.
    fs::rename(dir_ / "moved-away", inbox());
    // The queue was added with printer-error-policy=abort-job, which drops the failed job and
    // keeps the queue running. Under a policy that stops the printer, this second job would wait
    // and the check below would time out.
    ASSERT_EQ(run_program("/usr/bin/lp", {"-d", "Quirebind", doc.string()}, {}, 60s).exit_code, 0);
    EXPECT_TRUE(wait_until([&] { return pdfs_in_inbox().size() == 1; }, 60s))
        << lpstat({"-p", "Quirebind"}) << server_->error_log();
}

TEST_F(PrinterChain, ABaseThatIsAFileOrALinkedInboxIsRefused) {
    write_bytes(dir_ / "base", "not a folder");
    EXPECT_EQ(error_of(install_printer()),
              "The base folder " + (dir_ / "base").string() + " is not a folder.");
    fs::remove(dir_ / "base");
    fs::create_directories(dir_ / "base");
    fs::create_directories(dir_ / "elsewhere");
    fs::create_directory_symlink(dir_ / "elsewhere", inbox());
    EXPECT_EQ(error_of(install_printer()),
              "The inbox " + inbox().string() + " is a symbolic link.");
    // The setup opens the inbox with chmod 1777, and chmod follows links; an unchanged 0755 shows
    // that it did not reach the link's target.
    EXPECT_EQ(mode_of(dir_ / "elsewhere"), 0755u);
    EXPECT_FALSE(queue_exists());
}

}  // namespace
}  // namespace qb
