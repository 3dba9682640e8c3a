// The print server's backend program on its own: a job becomes one complete PDF in the inbox,
// owned by the user who printed it; failures fail the job with an "ERROR:" line and leave no
// file behind; a job cut off in the middle never leaves a name ending in ".pdf"; jobs at the
// same time each get their own file.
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
#include "fixtures/private_env.h"
#include "spool/backend/device_uri.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

const std::string kBackend = QB_BACKEND;

// The backend run as the print server runs it, its standard input a pipe of the test's, in
// private surroundings in the folder of its error file.
class BackendRun {
  public:
    BackendRun(const std::string& uri, const std::vector<std::string>& args,
               const fs::path& err_file, const std::string& shell_prefix = "") {
        qb::testing::PrivateEnv env(err_file.parent_path());
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            env.use_here();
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

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    bool reaped_ = false;
};

class Backend : public ::testing::Test {
  protected:
    void SetUp() override {
        // A backend that has ended must not take the test with it when more is written.
        std::signal(SIGPIPE, SIG_IGN);
        fs::create_directories(inbox());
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

TEST_F(Backend, ANameThatIsTakenIsNeverReplaced) {
    write_bytes(inbox() / "Report-12.pdf", "someone else's");
    BackendRun run(uri(), job("12"), err_file());
    run.write(pdf_);
    EXPECT_EQ(run.wait(), 0) << err();
    EXPECT_EQ(read_bytes(inbox() / "Report-12.pdf"), "someone else's");
    EXPECT_EQ(read_bytes(inbox() / "Report-12-1.pdf"), pdf_);
}

TEST_F(Backend, FailuresFailTheJobWithAMessageAndLeaveNoFile) {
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
    for (const int sig : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        BackendRun run(uri(), job("20"), err_file());
        run.write(pdf_.substr(0, pdf_.size() / 2));
        ASSERT_TRUE(wait_for_temp());
        run.signal(sig);
        run.wait();
        EXPECT_TRUE(pdf_entries().empty());
        // A cancelled job (SIGTERM) also takes its hidden file away.
        if (sig == SIGTERM) {
            EXPECT_TRUE(entries().empty()) << *entries().begin();
        }
        for (const std::string& n : entries()) fs::remove(inbox() / n);
    }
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
    EXPECT_TRUE(err().starts_with("Usage: ")) << err();
}

}  // namespace
}  // namespace qb
