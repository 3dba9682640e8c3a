// The print server's backend program on its own: a job becomes one complete PDF in the inbox,
// owned by the user who printed it, without the printer-language envelope around it; failures
// (a job that is not a PDF among them) fail the job with an "ERROR:" line and leave no file
// behind; a job cut off in the middle never leaves a name ending in ".pdf", and the hidden
// files of killed backends go with the next delivery for their user; jobs at the same time
// each get their own file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/pdf_fixture.h"
#include "spool/backend/device_uri.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

const std::string kBackend = QB_BACKEND;

// The backend run as the print server runs it, its standard input a pipe of the test's.
class BackendRun {
  public:
    BackendRun(const std::string& uri, const std::vector<std::string>& args,
               const fs::path& err_file, const std::string& shell_prefix = "") {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[0], STDIN_FILENO);
            const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, STDERR_FILENO);
            ::setenv("DEVICE_URI", uri.c_str(), 1);
            std::vector<std::string> argv;
            if (shell_prefix.empty()) {
                argv.push_back(kBackend);
            } else {
                argv = {"/bin/sh", "-c", shell_prefix + "; exec \"$0\" \"$@\"", kBackend};
            }
            argv.insert(argv.end(), args.begin(), args.end());
            std::vector<char*> c;
            for (auto& a : argv) c.push_back(a.data());
            c.push_back(nullptr);
            ::execv(c[0], c.data());
            ::_exit(127);
        }
        ::close(fds[0]);
        in_ = fds[1];
    }
    ~BackendRun() {
        close_input();
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    void write(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    void close_input() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }
    // The exit code; -signal when it was killed.
    int wait() {
        close_input();
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    void signal(int sig) { ::kill(pid_, sig); }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    bool reaped_ = false;
};

// Holds an inbox, a sample PDF and the user the jobs are printed as. The tests run the real
// program against them and look at its exit code, its error text and the files in the inbox.
class Backend : public ::testing::Test {
  protected:
    void SetUp() override {
        // A backend that has ended must not take the test with it when more is written.
        std::signal(SIGPIPE, SIG_IGN);
        fs::create_directories(inbox());
        // Mode 1777, as for a shared temporary folder: any user can add files, but removing one
        // takes its owner, the folder's owner or the administrator.
        fs::permissions(inbox(), fs::perms::all | fs::perms::sticky_bit);
        // As the administrator the file goes to another user; otherwise to oneself.
        const passwd* pw = ::geteuid() == 0 ? ::getpwnam("nobody") : ::getpwuid(::geteuid());
        ASSERT_NE(pw, nullptr);
        user_ = pw->pw_name;
        uid_ = pw->pw_uid;
        test::write_pdf(dir_ / "doc.pdf", test::letter_pages(3), "Quarterly");
        pdf_ = read_bytes(dir_ / "doc.pdf");
    }
    fs::path inbox() const { return dir_ / "It's inbox ü"; }
    std::string uri() const { return device_uri(inbox()); }
    fs::path err_file() const { return dir_ / "stderr.txt"; }
    std::string err() const { return read_bytes(err_file()); }
    std::vector<std::string> job(const std::string& id, const std::string& title = "Report") {
        return {id, user_, title, "1", ""};
    }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(inbox())) {
            names.insert(e.path().filename().string());
        }
        return names;
    }
    std::set<std::string> pdf_entries() const {
        std::set<std::string> names;
        for (const std::string& n : entries()) {
            if (n.ends_with(".pdf")) names.insert(n);
        }
        return names;
    }
    // Waits until the backend has made its hidden file.
    bool wait_for_temp() {
        for (int i = 0; i < 200; ++i) {
            for (const std::string& n : entries()) {
                if (n.starts_with(kDeliveryTempPrefix)) return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    TempDir dir_;
    std::string user_;
    uid_t uid_ = 0;
    std::string pdf_;
};

TEST_F(Backend, DeliversOneCompleteFileOwnedByThePrintingUser) {
    for (const bool from_file : {false, true}) {
        SCOPED_TRACE(from_file ? "from a file" : "from standard input");
        // Clears the first round's result; left in place, the name would be taken and the second
        // round would get Report-12-1.pdf.
        for (const std::string& n : entries()) fs::remove(inbox() / n);
        std::vector<std::string> args = job("12");
        if (from_file) args.push_back((dir_ / "doc.pdf").string());
        BackendRun run(uri(), args, err_file());
        if (!from_file) run.write(pdf_);
        EXPECT_EQ(run.wait(), 0) << err();
        EXPECT_EQ(entries(), std::set<std::string>{"Report-12.pdf"});
        const fs::path file = inbox() / "Report-12.pdf";
        EXPECT_EQ(read_bytes(file), pdf_);
        struct stat st {};
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, uid_);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(err().find("ERROR"), std::string::npos) << err();
    }
}

// What the generic PDF printer description wraps around a document.
const std::string kEnvelopeStart =
    "\x1b%-12345X@PJL\n@PJL JOB NAME = \"Report\" DISPLAY = \"12 root Report\"\n"
    "@PJL SET PAPER=LETTER\n@PJL ENTER LANGUAGE = PDF\n";
const std::string kEnvelopeEnd = "\x1b%-12345X@PJL EOJ \n\x1b%-12345X";

TEST_F(Backend, OnlyThePdfItselfArrives) {
    // A document larger than one read, whose end marker lies across two reads.
    const std::string head = "%PDF-1.4\n";
    const std::string big =
        head + std::string(64 * 1024 - 2 - kEnvelopeStart.size() - head.size(), 'x') + "\n%%EOF\n";
    const std::string updated = pdf_ + "1 0 obj\n<<>>\nendobj\n%%EOF\r\n";
    const struct {
        const char* what;
        std::string input;
        std::string arrives;
    } cases[] = {
        {"a plain PDF", pdf_, pdf_},
        {"in an envelope", kEnvelopeStart + pdf_ + kEnvelopeEnd, pdf_},
        {"updated, in an envelope", kEnvelopeStart + updated + kEnvelopeEnd, updated},
        {"no line break after the end", kEnvelopeStart + "%PDF-1.7 x %%EOF" + kEnvelopeEnd,
         "%PDF-1.7 x %%EOF"},
        {"larger than one read", kEnvelopeStart + big + kEnvelopeEnd, big},
        {"beginning at the last byte allowed", std::string(64 * 1024 - 1, ' ') + pdf_, pdf_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& n : entries()) fs::remove(inbox() / n);
        BackendRun run(uri(), job("12"), err_file());
        run.write(c.input);
        EXPECT_EQ(run.wait(), 0) << err();
        EXPECT_EQ(entries(), std::set<std::string>{"Report-12.pdf"});
        EXPECT_TRUE(read_bytes(inbox() / "Report-12.pdf") == c.arrives);
    }
}

TEST_F(Backend, ANameThatIsTakenIsNeverReplaced) {
    write_bytes(inbox() / "Report-12.pdf", "someone else's");
    BackendRun run(uri(), job("12"), err_file());
    run.write(pdf_);
    EXPECT_EQ(run.wait(), 0) << err();
    EXPECT_EQ(read_bytes(inbox() / "Report-12.pdf"), "someone else's");
    EXPECT_EQ(read_bytes(inbox() / "Report-12-1.pdf"), pdf_);
}

TEST_F(Backend, FailuresFailTheJobWithAMessageAndLeaveNoFile) {
    const std::string kNotPdf = "ERROR: The print job is not a PDF document.";
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directories(elsewhere);
    const struct {
        const char* what;
        std::string uri;
        std::vector<std::string> args;
        std::string input;
        int code;
        std::string message;
        std::string shell_prefix = "";
    } cases[] = {
        {"unknown user",
         uri(),
         {"12", "no-such-user-qb", "Report", "1", ""},
         pdf_,
         5,
         "ERROR: Unknown user: no-such-user-qb"},
        {"missing inbox", device_uri(dir_ / "missing"), job("12"), pdf_, 1,
         "ERROR: Cannot open the inbox: "},
        {"inbox is a link", device_uri(dir_ / "link"), job("12"), pdf_, 1,
         "ERROR: Cannot open the inbox: "},
        {"not our device", "file:" + inbox().string(), job("12"), pdf_, 4,
         "ERROR: Not a Quirebind inbox device: "},
        {"bad job number", uri(), job("12/../x"), pdf_, 5, "ERROR: Bad job number: "},
        {"empty job", uri(), job("12"), "", 5, "ERROR: The print job is empty."},
        {"PostScript", uri(), job("12"), "%!PS-Adobe-3.0\n%%EOF\n", 5, kNotPdf},
        {"a PDF without its end", uri(), job("12"), pdf_.substr(0, pdf_.size() / 2), 5, kNotPdf},
        {"a PDF that begins too late", uri(), job("12"), std::string(64 * 1024, ' ') + pdf_, 5,
         kNotPdf},
        {"disk full", uri(), job("12"), pdf_ + std::string(64 * 1024, '\n'), 1,
         "ERROR: Cannot write the print job into the inbox: ", "ulimit -f 8"},
    };
    fs::create_directory_symlink(inbox(), dir_ / "link");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BackendRun run(c.uri, c.args, err_file(), c.shell_prefix);
        run.write(c.input);
        EXPECT_EQ(run.wait(), c.code);
        EXPECT_TRUE(err().starts_with(c.message)) << err();
        EXPECT_TRUE(entries().empty()) << *entries().begin();
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

TEST_F(Backend, AJobCutOffInTheMiddleLeavesNoPdf) {
    // A cancelled job (SIGTERM) and one whose connections went take their hidden file away.
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        BackendRun run(uri(), job("20"), err_file());
        run.write(pdf_.substr(0, pdf_.size() / 2));
        ASSERT_TRUE(wait_for_temp());
        run.signal(sig);
        EXPECT_EQ(run.wait(), 1);
        EXPECT_TRUE(entries().empty()) << *entries().begin();
    }
    // A killed one cannot: its file goes with the next delivery.
    BackendRun killed(uri(), job("21"), err_file());
    killed.write(pdf_.substr(0, pdf_.size() / 2));
    ASSERT_TRUE(wait_for_temp());
    killed.signal(SIGKILL);
    killed.wait();
    EXPECT_TRUE(pdf_entries().empty());
    EXPECT_EQ(entries().size(), 1u);
    BackendRun next(uri(), job("22"), err_file());
    next.write(pdf_);
    EXPECT_EQ(next.wait(), 0) << err();
    EXPECT_EQ(entries(), std::set<std::string>{"Report-22.pdf"});
}

// Hidden files whose writer has ended go with the next delivery; those of a backend still at
// work stay, and so does one whose process number now belongs to a backend again.
TEST_F(Backend, ADeliveryRemovesOnlyAbandonedHiddenFiles) {
    BackendRun busy(uri(), job("40"), err_file());
    busy.write(pdf_.substr(0, 100));
    ASSERT_TRUE(wait_for_temp());

    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    // A process that runs another program under a number that a killed backend had.
    const pid_t other = ::fork();
    if (other == 0) {
        ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string prefix(kDeliveryTempPrefix);
    const std::string busy_file = prefix + "40-" + std::to_string(busy.pid()) + "-0";
    const std::vector<std::string> kept = {prefix + "7-" + std::to_string(busy.pid()) + "-0",
                                           prefix + "43-x-0", ".quirebind.other"};
    for (const std::string& n : kept) write_bytes(inbox() / n, "%PDF");
    write_bytes(inbox() / (prefix + "41-" + std::to_string(ended) + "-0"), "%PDF-1.4 half");
    write_bytes(inbox() / (prefix + "42-" + std::to_string(other) + "-3"), "%PDF-1.4 half");
    // A delivery for one user leaves another user's files alone, abandoned or not; the
    // printing user's own go.
    const std::string others_file = prefix + "46-" + std::to_string(ended) + "-0";
    const std::string own_file = prefix + "47-" + std::to_string(ended) + "-0";
    bool owners_set = false;
    if (::geteuid() == 0) {
        const passwd* another = ::getpwnam("daemon");
        ASSERT_NE(another, nullptr);
        ASSERT_NE(another->pw_uid, uid_);
        write_bytes(inbox() / others_file, "%PDF-1.4 half");
        write_bytes(inbox() / own_file, "%PDF-1.4 half");
        ASSERT_EQ(::chown((inbox() / others_file).c_str(), another->pw_uid, another->pw_gid), 0);
        ASSERT_EQ(::chown((inbox() / own_file).c_str(), uid_, static_cast<gid_t>(-1)), 0);
        owners_set = true;
    }

    BackendRun next(uri(), job("45"), dir_ / "stderr-next.txt");
    next.write(pdf_);
    EXPECT_EQ(next.wait(), 0) << read_bytes(dir_ / "stderr-next.txt");
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert(busy_file);
    expected.insert("Report-45.pdf");
    if (owners_set) expected.insert(others_file);
    EXPECT_EQ(entries(), expected);

    busy.write(pdf_.substr(100));
    EXPECT_EQ(busy.wait(), 0) << err();
    EXPECT_TRUE(read_bytes(inbox() / "Report-40.pdf") == pdf_);
}

TEST_F(Backend, TwoJobsAtOnceGiveTwoFiles) {
    test::write_pdf(dir_ / "other.pdf", test::letter_pages(1), "Other");
    const std::string other = read_bytes(dir_ / "other.pdf");
    BackendRun a(uri(), job("31"), err_file());
    BackendRun b(uri(), job("32"), dir_ / "stderr-b.txt");
    // Interleaved, so both are in the middle of their jobs at the same time.
    const std::size_t step = 1000;
    for (std::size_t at = 0; at < std::max(pdf_.size(), other.size()); at += step) {
        if (at < pdf_.size()) a.write(pdf_.substr(at, step));
        if (at < other.size()) b.write(other.substr(at, step));
    }
    EXPECT_EQ(a.wait(), 0) << err();
    EXPECT_EQ(b.wait(), 0) << read_bytes(dir_ / "stderr-b.txt");
    EXPECT_EQ(entries(), (std::set<std::string>{"Report-31.pdf", "Report-32.pdf"}));
    EXPECT_EQ(read_bytes(inbox() / "Report-31.pdf"), pdf_);
    EXPECT_EQ(read_bytes(inbox() / "Report-32.pdf"), other);
}

TEST_F(Backend, WithoutArgumentsItOffersNoDevice) {
    BackendRun listing(uri(), {}, err_file());
    EXPECT_EQ(listing.wait(), 0);
    BackendRun wrong(uri(), {"1", "2"}, err_file());
    EXPECT_EQ(wrong.wait(), 1);
    // Reads the message of the second run, which emptied the shared error file when it started.
    EXPECT_TRUE(err().starts_with("Usage: ")) << err();
}

}  // namespace
}  // namespace qb
