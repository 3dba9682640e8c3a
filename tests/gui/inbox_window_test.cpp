// The running program on a virtual X server: a second start brings the first window forward,
// and print jobs written into the inbox by several writers at once all become jobs, also
// across a killed and restarted program.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/pdf_fixture.h"
#include "fixtures/private_env.h"
#include "fixtures/run_program.h"
#include "fixtures/wait_until.h"
#include "gui/program_window.h"
#include "gui/x11_probe.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qb::testing::BackgroundProgram;
using qb::testing::ProgramEnv;
using qb::testing::run_program;
using test::read_bytes;
using test::wait_until;
using test::write_bytes;

const std::string kProgram = QB_PROGRAM;
// Each writer delivers 50 / 5 = 10 documents.
constexpr std::size_t kJobs = 50;
constexpr std::size_t kWriters = 5;

// The predicate stores the id it finds, so the last value is what gets returned. After 60 s
// without a window that value is 0, and callers must check for it.
std::uint64_t wait_for_window(int pid) {
    std::uint64_t w = 0;
    wait_until([&] { return (w = main_window_of(pid)) != 0; }, 60s);
    return w;
}

class InboxWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("qb-inbox-window-" + std::to_string(::getpid()) + "-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "appdata" / "Quirebind");
        std::ofstream(dir_ / "appdata" / "Quirebind" / "appearance.txt") << "light";
        for (const char* sub : {"runtime", "cache", "bin", "base/inbox", "base/stage", "src"}) {
            fs::create_directories(dir_ / sub);
        }
        const char* path = std::getenv("PATH");
        // A lock, an inbox and a jobs folder of the test's own: nothing here meets a
        // program that the user runs, and the test never takes the user's print jobs.
        env_ = qb::testing::PrivateEnv(dir_).env();
        env_.set["QUIREBIND_INBOX"] = (dir_ / "base").string();
        env_.set["PATH"] = (dir_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin");
        env_.unset.push_back("GTK_THEME");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path inbox() const { return dir_ / "base" / "inbox"; }
    fs::path jobs() const { return dir_ / "cache" / "Quirebind" / "jobs"; }

    void stub_zenity(const std::string& script_body) {
        const fs::path script = dir_ / "bin" / "zenity";
        // The temporary stream closes the file at the end of this statement; a script still open
        // for writing could not be started. A second call replaces the earlier script.
        std::ofstream(script) << "#!/bin/sh\n" << script_body;
        fs::permissions(script, fs::perms::owner_all);
    }

    std::vector<fs::path> entries(const fs::path& dir) const {
        std::vector<fs::path> out;
        std::error_code ec;
        // With the error code a folder that does not exist yet gives an empty list instead of an
        // exception, so the jobs folder can be polled before its first job.
        for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path());
        return out;
    }

    // Fifty documents, each different (title, page count), made before the writers start.
    std::vector<std::string> make_documents() {
        std::vector<std::string> docs;
        for (std::size_t i = 0; i < kJobs; ++i) {
            const fs::path file = dir_ / "src" / ("doc-" + std::to_string(i) + ".pdf");
            // The page count runs 1, 2, 3, 1 and so on, while the numbered title makes every file
            // different. expect_all_kept_once relies on that, because it recognises documents by
            // their bytes.
            test::write_pdf(file, test::letter_pages(1 + i % 3), "Delivery " + std::to_string(i));
            docs.push_back(read_bytes(file));
        }
        return docs;
    }

    // Five writers at once: even documents arrive complete by a rename, odd ones are
    // written in place in pieces, slowly.
    std::vector<std::thread> start_writers(const std::vector<std::string>& docs) {
        // The threads hold references to docs and to the fixture, so the caller must keep both
        // alive and join every thread before they go.
        std::vector<std::thread> writers;
        for (std::size_t w = 0; w < kWriters; ++w) {
            writers.emplace_back([this, &docs, w] {
                // Writer 2 takes documents 2, 7, 12 and so on. The step of five is odd, so each
                // writer alternates between the two ways of delivery.
                for (std::size_t i = w; i < docs.size(); i += kWriters) {
                    const std::string name = "doc-" + std::to_string(i) + ".pdf";
                    if (i % 2 == 0) {
                        // The stage folder lies beside the inbox under the same base, so the
                        // rename stays within one file system and the file appears in the inbox
                        // whole.
                        const fs::path stage = dir_ / "base" / "stage" / name;
                        write_bytes(stage, docs[i]);
                        fs::rename(stage, inbox() / name);
                    } else {
                        std::ofstream out(inbox() / name, std::ios::binary);
                        // Gives at most four pieces: 1000 bytes are cut into 251, 251, 251 and
                        // 247. The added one keeps the step above zero for tiny files.
                        const std::size_t piece = docs[i].size() / 4 + 1;
                        for (std::size_t at = 0; at < docs[i].size(); at += piece) {
                            out.write(docs[i].data() + at,
                                      std::streamsize(std::min(piece, docs[i].size() - at)));
                            // Puts the piece into the file before the pause; otherwise the
                            // stream's buffer could hold it back and the inbox would never show a
                            // half-written document.
                            out.flush();
                            std::this_thread::sleep_for(120ms);
                        }
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(40 * (i % 4)));
                }
            });
        }
        return writers;
    }

    // Every document is in the jobs folder exactly once, complete, and the inbox is empty.
    void expect_all_kept_once(const std::vector<std::string>& docs) {
        // Waits for at least the expected number, not exactly that number, so that a surplus copy
        // reaches the comparison below. A failed ASSERT leaves only this helper, not the calling
        // test.
        ASSERT_TRUE(wait_until(
            [&] { return entries(inbox()).empty() && entries(jobs()).size() >= docs.size(); },
            120s))
            << entries(inbox()).size() << " left in the inbox, " << entries(jobs()).size()
            << " kept";
        // Looks files up by content, so it does not matter what name a document has in the jobs
        // folder.
        std::map<std::string, std::size_t> index;
        for (std::size_t i = 0; i < docs.size(); ++i) index[docs[i]] = i;
        std::multiset<std::size_t> found;
        for (const fs::path& kept : entries(jobs())) {
            auto it = index.find(read_bytes(kept));
            EXPECT_NE(it, index.end()) << kept << " is no complete document";
            if (it != index.end()) found.insert(it->second);
        }
        // Both counts are needed: one lost document and one duplicate still add up to 50 entries,
        // but only 49 different ones.
        EXPECT_EQ(found.size(), docs.size());
        EXPECT_EQ(std::set<std::size_t>(found.begin(), found.end()).size(), docs.size());
    }

    fs::path dir_;
    ProgramEnv env_;
};

TEST_F(InboxWindow, SecondStartBringsTheFirstWindowForwardAndEnds) {
    BackgroundProgram first(kProgram, {}, env_);
    const std::uint64_t window = wait_for_window(first.pid());
    ASSERT_NE(window, 0u) << "the first start opens its window";
    // The window exists before it is shown: hidden earlier, it would be shown by its own start.
    ASSERT_TRUE(wait_until([&] { return x11_viewable(window); }, 60s));
    // Print-job starts are not exempt from the rule.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--print-job"}}) {
        x11_hide_and_unfocus(window);
        ASSERT_TRUE(wait_until([&] { return !x11_viewable(window); }, 10s));
        const auto second = run_program(kProgram, args, env_, 30s);
        EXPECT_FALSE(second.timed_out);
        EXPECT_EQ(second.exit_code, 0) << second.err;
        EXPECT_TRUE(
            wait_until([&] { return x11_viewable(window) && x11_input_focus() == window; }, 10s))
            << "the first window is shown and has the focus again";
        EXPECT_TRUE(first.running());
    }
}

TEST_F(InboxWindow, ProgramsThatTheFirstStartedDoNotKeepTheLock) {
    // The open dialog's program stays running after the first instance is gone.
    const fs::path sleeper_pid = dir_ / "dialog.pid";
    // The shell writes its own process id and exec then replaces it with sleep, so the id in the
    // file is that of the sleeping program.
    stub_zenity("echo $$ > '" + sleeper_pid.string() + "'\nexec sleep 120\n");
    BackgroundProgram first(kProgram, {}, env_);
    const std::uint64_t window = wait_for_window(first.pid());
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(wait_until(
        [&] {
            // Ctrl+O is sent again on every attempt, because a tap that comes before the window
            // listens is lost.
            x11_tap_key(window, true, "o");
            return wait_until([&] { return fs::exists(sleeper_pid); }, 1s);
        },
        30s));
    int sleeper = 0;
    std::ifstream(sleeper_pid) >> sleeper;
    ASSERT_GT(sleeper, 0);
    first.kill();
    // Signal 0 is not delivered; it only tells whether the process exists.
    ASSERT_EQ(::kill(sleeper, 0), 0) << "the dialog program still runs";

    // If the sleeping child still held the lock through an inherited descriptor, this would count
    // as a second start and end without a window.
    BackgroundProgram again(kProgram, {}, env_);
    EXPECT_NE(wait_for_window(again.pid()), 0u) << "the next start opens a window of its own";
    EXPECT_TRUE(again.running());
    ::kill(sleeper, SIGKILL);
}

TEST_F(InboxWindow, FiftyDeliveriesByFiveWritersAllBecomeJobs) {
    const std::vector<std::string> docs = make_documents();
    BackgroundProgram program(kProgram, {}, env_);
    const std::uint64_t window = wait_for_window(program.pid());
    ASSERT_NE(window, 0u);
    auto writers = start_writers(docs);
    for (auto& w : writers) w.join();
    expect_all_kept_once(docs);

    // The window holds a job for every kept file: the saved session names each of them.
    const fs::path session = dir_ / "check.qbs";
    // From here on the save dialog is a script that prints the session path and ends, as if the
    // user had picked that file.
    stub_zenity("printf '%s\\n' '" + session.string() + "'\n");
    std::string text;
    const auto kept = entries(jobs());
    const bool all = wait_until(
        [&] {
            // Saves anew on each attempt, since a file may reach the jobs folder before the window
            // has its job; a single early save could miss the last ones.
            x11_tap_key(window, true, "s");
            std::this_thread::sleep_for(500ms);
            text = read_bytes(session);
            return std::all_of(kept.begin(), kept.end(), [&](const fs::path& k) {
                return text.find(k.string()) != std::string::npos;
            });
        },
        90s);
    EXPECT_TRUE(all) << text.substr(0, 2000);
    EXPECT_TRUE(program.running());
}

TEST_F(InboxWindow, KilledInTheMiddleAndStartedAgainLosesNothing) {
    const std::vector<std::string> docs = make_documents();
    // Held by pointer so that the killed instance can be replaced halfway through the test.
    auto program = std::make_unique<BackgroundProgram>(kProgram, std::vector<std::string>{}, env_);
    ASSERT_NE(wait_for_window(program->pid()), 0u);
    auto writers = start_writers(docs);
    // Some jobs are taken, others still on their way, when the program dies.
    ASSERT_TRUE(wait_until([&] { return entries(jobs()).size() >= kJobs / 4; }, 60s));
    program->kill();
    const std::size_t before_restart = entries(jobs()).size();
    // Shows that the kill came in the middle: with all 50 already kept, the restart would have
    // nothing left to prove.
    EXPECT_LT(before_restart, kJobs);
    program = std::make_unique<BackgroundProgram>(kProgram, std::vector<std::string>{}, env_);
    ASSERT_NE(wait_for_window(program->pid()), 0u) << "the lock died with the first program";
    // The writers did not stop while the program was down, so the restarted one must also take
    // what arrived in between.
    for (auto& w : writers) w.join();
    expect_all_kept_once(docs);
}

}  // namespace
}  // namespace qb
