// The inbox watcher: the title scan and the job names as tables, and the watcher itself
// against real folders with PDF files made by the test.
#include "spool/inbox_watcher.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fixtures/env_guard.h"
#include "fixtures/pdf_fixture.h"
#include "spool/inbox.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using test::EnvGuard;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

// hex_decode cuts its input into pieces of two characters from the start and reads each on its
// own; a piece that is no number is dropped whole, and decoding goes on at the next pair. So
// "4z41" loses "4z" and gives 0x41. A leading plus is accepted as part of a number, which is why
// "+A" gives 0x0A, while "+" and "1+" give nothing.
TEST(HexDecode, PiecesOfTwoFromTheStart) {
    struct Case {
        std::string_view in;
        std::vector<std::uint8_t> out;
    };
    const Case cases[] = {
        {"FEFF00410042", {0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42}},
        {"feFf", {0xFE, 0xFF}},
        {"414", {0x41, 0x04}},  // the odd last byte is a piece of its own
        {"+A", {0x0A}},
        {"+AB", {0x0A, 0x0B}},  // "+A" then "B"
        {"zz41", {0x41}},
        {"4z41", {0x41}},
        {"+", {}},
        {"1+", {}},
        {"", {}},
        // The spaces shift the pairing: FE, " F", "F ", 00, " 4", 1.
        {"FE FF 00 41", {0xFE, 0x00, 0x01}},
    };
    for (const Case& c : cases) EXPECT_EQ(hex_decode(c.in), c.out) << c.in;
}

// Units come out one for one, without joining surrogates: D8 3D DE 00 stays 0xD83D, 0xDE00.
// Turning such a pair into one character, or a lone half into U+FFFD, belongs to a later step,
// which the title table below covers.
TEST(Utf16beDecode, PairsHighByteFirst) {
    struct Case {
        std::vector<std::uint8_t> in;
        std::vector<char16_t> out;
    };
    const Case cases[] = {
        {{0x00, 0x41, 0x00, 0x42}, {u'A', u'B'}},
        {{0x00, 0x41, 0x00}, {u'A'}},  // a last odd byte is dropped
        {{0x20}, {}},
        {{}, {}},
        {{0xD8, 0x3D, 0xDE, 0x00}, {0xD83D, 0xDE00}},
    };
    for (const Case& c : cases) EXPECT_EQ(utf16be_decode(c.in), c.out);
}

// The scan looks for the key in raw bytes, with no PDF parser behind it, so the rows fix what may
// follow the key. "(" may come at once, "<" needs a space first. A string that starts with FE FF
// is read as UTF-16BE, other strings as UTF-8 with U+FFFD for bad bytes. A title that is blank
// after trimming counts as none.
TEST(PdfTitleScan, Table) {
    using namespace std::string_literals;
    struct Case {
        std::string in;
        std::optional<std::string> title;
    };
    // Rows with NUL bytes need the s suffix, since a plain literal would end at the first NUL when
    // made into a std::string. The literals are split because a hex escape takes every hex digit
    // after it: "\x00" directly followed by "A" would be the single byte 0x0A.
    const Case cases[] = {
        {"<< /Title (Quarterly report) >>", "Quarterly report"},
        {"/Title(Direct)", "Direct"},
        {"/Title <FEFF00410042>", "AB"},
        {"/Title (\xFE\xFF\x00"
         "A\x00"
         "B)"s,
         "AB"},
        // "<" or a line break right after the key: passed over for a later one.
        {"/Title<4142> /Title (Later)", "Later"},
        {"/Title\n(Never)", std::nullopt},
        // White space may stand between the key and the string.
        {"/Title  \r\n\t(Spaced)", "Spaced"},
        // An indirect title is no title, not a string from far away.
        {"/Title 12 0 R /Author (Far away)", std::nullopt},
        {"/Title 12 0 R >> stream <4142> endstream", std::nullopt},
        {"/Title ( )", std::nullopt},
        {"/Title (\xC2\xA0 Name \xE3\x80\x80)", "Name"},  // Unicode white space trimmed
        {"/Title (a\xFF"
         "b)",
         "a\xEF\xBF\xBD"
         "b"},
        {"/Title <FEFFD800>", "\xEF\xBF\xBD"},  // unpaired surrogate
        {"/Title <FEFFD83DDE00>", "\xF0\x9F\x98\x80"},
        // The spaced hex title: FE 00 01, no FE FF, decoded as UTF-8.
        {"/Title <FE FF 00 41>", "\xEF\xBF\xBD\x00\x01"s},
        {"/Title (no end", std::nullopt},
        {"/Title <4142", std::nullopt},
        {"/Title ", std::nullopt},
        {"/Title(", std::nullopt},
        {"/Titl", std::nullopt},
        {"/Titles (x) /Title (y)", "y"},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(pdf_title_scan(c.in), c.title) << c.in;
}

// The file read in pieces of any size finds what the scan of all its bytes at once finds: a
// key or string cut by a piece's end, a key whose next byte is in the next piece, a title at
// the very beginning or after a long stretch of other bytes.
TEST(PdfTitleScanFile, InPiecesAsInOneGo) {
    using namespace std::string_literals;
    TempDir dir;
    const std::string filler(200000, 'x');
    const std::string cases[] = {
        "/Title (At the start) and more",
        filler + "/Title (Near the end)",
        filler + "/Title <FEFF00410042>",
        filler + "/Title<4142> " + filler + "/Title (Later)",
        "/Title\n(Never) " + filler + "/Title (After a line break)",
        filler + "/Title 12 0 R " + filler + "/Title (Not this one)",
        filler + "/Titl",
        filler + "/Title",
        filler + "/Title (no end",
        "/Titles (x) /Title  \r\n\t(Spaced)",
        "/Title (\xFE\xFF\x00"
        "A\x00"
        "B)"s,
        "short",
        "",
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const fs::path file = dir / ("case-" + std::to_string(k) + ".pdf");
        write_bytes(file, cases[k]);
        const auto whole = pdf_title_scan(cases[k]);
        for (std::size_t piece : {1u, 5u, 6u, 7u, 4096u, 65536u, 1u << 20}) {
            EXPECT_EQ(pdf_title_scan_file(file, piece), whole) << "case " << k << ", " << piece;
        }
    }
    // A title that runs on past its span is none; one that closes within it is found.
    const std::string long_title(kTitleScanSpanBytes, 'T');
    write_bytes(dir / "long.pdf", filler + "/Title (" + long_title + ")");
    EXPECT_EQ(pdf_title_scan_file(dir / "long.pdf"), std::nullopt);
    const std::string fits(kTitleScanSpanBytes - 16, 'T');
    write_bytes(dir / "fits.pdf", filler + "/Title (" + fits + ")");
    EXPECT_EQ(pdf_title_scan_file(dir / "fits.pdf"), fits);
    EXPECT_EQ(pdf_title_scan_file(dir / "missing.pdf"), std::nullopt);
    EXPECT_EQ(pdf_title_scan_file(dir.path()), std::nullopt);
}

// tm_year counts from 1900 and tm_mon from 0, so this is 5 March 2024, 07:08:09. Month, day, hour,
// minute and second all have one digit, so the expected "20240305-070809" also checks the zero
// padding. The fixture hands this function to the watcher as its clock.
std::tm fixed_time() {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    return t;
}

// The order is the title, then the file stem, then the time. A stem counts if its last dash is
// followed by digits or by nothing, and that tail is cut: "a-b-12" gives "a-b". "Invoice-final"
// has no such tail and "-12" leaves nothing in front of it, so both fall through to the time. A
// title of blanks is treated like a missing one.
TEST(JobName, TitleThenStemThenTime) {
    struct Case {
        std::optional<std::string> title;
        std::string stem;
        std::string name;
    };
    const Case cases[] = {
        {"Quarterly report", "job", "Quarterly report"},
        {std::nullopt, "Invoice-2024", "Invoice"},
        {std::nullopt, "Report-", "Report"},
        {std::nullopt, "a-b-12", "a-b"},
        {std::nullopt, "Invoice-final", "Print job 07:08:09"},
        {std::nullopt, "-12", "Print job 07:08:09"},
        {std::nullopt, "job", "Print job 07:08:09"},
        {std::nullopt, "", "Print job 07:08:09"},
        {"  ", "Invoice-2024", "Invoice"},
        // Names that look like format texts are kept as they are.
        {"{} {:x} %s", "x", "{} {:x} %s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(job_name(c.title, c.stem, fixed_time()), c.name) << c.stem;
    }
}

// The limit counts characters, not bytes, so a cut can't split a two-byte é. Both inputs, 300 and
// 500 characters, must stay longer than kMaxJobNameChars, or nothing would be cut.
TEST(JobName, LongNamesAreCutByCharacters) {
    std::string title;
    for (int i = 0; i < 300; ++i) title += "\xC3\xA9";  // é, two bytes each
    const std::string name = job_name(title, "", fixed_time());
    EXPECT_EQ(name.size(), kMaxJobNameChars * 2);
    // The "-1" tail is taken off before the length limit applies; the result is a run of a's
    // alone.
    EXPECT_EQ(job_name(std::nullopt, std::string(500, 'a') + "-1", fixed_time()),
              std::string(kMaxJobNameChars, 'a'));
}

TEST(JobName, FileName) {
    EXPECT_EQ(job_file_name(fixed_time(), 12), "job-20240305-070809-12.pdf");
    // The largest 32-bit unsigned value; treated as a signed int it would be printed as -1.
    EXPECT_EQ(job_file_name(fixed_time(), 4294967295u), "job-20240305-070809-4294967295.pdf");
}

// Takes the window's place and counts the requests, so that tests can check that one goes out for
// one delivered job.
class CountingRedraw : public RedrawRequester {
  public:
    void request_redraw() override { ++count; }
    std::atomic<int> count{0};
};

// An inbox and a jobs folder of the test's own, and a watcher on them.
class Watcher : public ::testing::Test {
  protected:
    // The inbox is made here but the jobs folder is not: the watcher has to create it itself, and
    // the first test checks when that happens and with which rights.
    void SetUp() override {
        setenv("QUIREBIND_INBOX", (dir_.path() / "base").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir_.path() / "cache").c_str(), 1);
        fs::create_directories(inbox());
        auto [tx, rx] = worker_channel();
        rx_.emplace(std::move(rx));
        watcher_.emplace(tx, redraw_);
        // With the clock standing still, all jobs of a test fall into the same second, and the
        // counter alone keeps their file names apart.
        watcher_->local_time = fixed_time;
        watcher_->after_job = [this] { ++activations_; };
    }

    fs::path inbox() const { return dir_.path() / "base" / "inbox"; }
    // Spells out what jobs_dir() makes of XDG_CACHE_HOME, so the two have to change together.
    fs::path jobs() const { return dir_.path() / "cache" / "Quirebind" / "jobs"; }

    // Runs the scans in the test's own thread and returns the messages of all of them together. A
    // file is taken when two scans in a row find it unchanged: the first look remembers it, the
    // second delivers it. That is why many tests call scan(2).
    std::vector<WorkerMessage> scan(int times = 1) {
        for (int i = 0; i < times; ++i) watcher_->scan();
        return rx_->drain();
    }

    // The error code turns a folder that can't be listed into an empty set instead of an
    // exception. An empty result therefore doesn't prove that the folder exists.
    std::set<std::string> names_in(const fs::path& dir) const {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            names.insert(e.path().filename().string());
        }
        return names;
    }

    // Members are destroyed in reverse order: the watcher goes before the receiver, the redraw
    // counter and the folder, and the environment guards go last.
    EnvGuard inbox_env_{"QUIREBIND_INBOX"}, cache_env_{"XDG_CACHE_HOME"};
    TempDir dir_;
    std::shared_ptr<CountingRedraw> redraw_ = std::make_shared<CountingRedraw>();
    std::optional<WorkerReceiver> rx_;
    std::optional<InboxWatcher> watcher_;
    int activations_ = 0;
};

TEST_F(Watcher, EmptyFileIsLeftAloneUntilItHasContent) {
    write_bytes(inbox() / "job.pdf", "");
    EXPECT_TRUE(scan(3).empty());
    EXPECT_TRUE(fs::exists(inbox() / "job.pdf"));
    // Not even the jobs folder is made while there is nothing to deliver.
    EXPECT_FALSE(fs::exists(jobs()));
    test::write_pdf(inbox() / "job.pdf", test::letter_pages(2));
    EXPECT_TRUE(scan().empty());  // changed since the last look
    auto messages = scan();
    ASSERT_EQ(messages.size(), 1u);
    const auto* job = std::get_if<NewJob>(&messages[0]);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->name, "Print job 07:08:09");  // the port file's name never names a job
    EXPECT_EQ(job->pages.size(), 2u);
    EXPECT_EQ(job->path, jobs() / "job-20240305-070809-1.pdf");
    EXPECT_TRUE(fs::exists(job->path));
    EXPECT_TRUE(names_in(inbox()).empty());
    // The jobs folder is closed to other users: of the nine permission bits, just the owner's
    // three may be set.
    EXPECT_EQ(fs::status(jobs()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(activations_, 1);
    EXPECT_EQ(redraw_->count, 1);
}

TEST_F(Watcher, FileGrowingInPlaceIsTakenOnlyWhenComplete) {
    const fs::path whole = dir_.path() / "whole.pdf";
    test::write_pdf(whole, test::letter_pages(3), "Growing");
    const std::string bytes = read_bytes(whole);
    const fs::path target = inbox() / "report.pdf";
    // Written in three steps with a scan after each; every scan sees a different file.
    for (std::size_t part = 1; part <= 3; ++part) {
        // Multiplying before dividing makes the last part the whole file whatever its size: 1000
        // bytes are written as 333, 666 and 1000.
        write_bytes(target, bytes.substr(0, bytes.size() * part / 3));
        EXPECT_TRUE(scan().empty()) << part;
        EXPECT_TRUE(fs::exists(target)) << part;
    }
    // The third write was already complete, but it differed from the look before it. This scan is
    // the first to find the file unchanged.
    auto messages = scan();
    ASSERT_EQ(messages.size(), 1u);
    const auto* job = std::get_if<NewJob>(&messages[0]);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->name, "Growing");
    EXPECT_EQ(job->pages.size(), 3u);
    EXPECT_EQ(read_bytes(job->path), bytes);
}

TEST_F(Watcher, OnlyTheUsersOwnRegularFiles) {
    const fs::path outside = dir_.path() / "outside.pdf";
    test::write_pdf(outside, test::letter_pages(1));
    fs::create_directories(inbox() / "folder.pdf");
    test::write_pdf(inbox() / "folder.pdf" / "inner.pdf", test::letter_pages(1));
    fs::create_symlink(outside, inbox() / "link.pdf");
    // Giving a file to another user takes root, so the case of a foreign owner is tested when the
    // tests run as root and left out otherwise.
    const bool root = ::geteuid() == 0;
    if (root) {
        test::write_pdf(inbox() / "other.pdf", test::letter_pages(1));
        ASSERT_EQ(::chown((inbox() / "other.pdf").c_str(), 65534, 65534), 0);
    }
    test::write_pdf(inbox() / "mine-7.pdf", test::letter_pages(1));
    write_bytes(inbox() / "notes.txt", "not a pdf");

    // Two scans would do for the one good file; the extra ones give a wrongly accepted entry time
    // to show up.
    auto messages = scan(4);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::get<NewJob>(messages[0]).name, "mine");
    std::set<std::string> left = {"folder.pdf", "link.pdf", "notes.txt"};
    if (root) left.insert("other.pdf");
    EXPECT_EQ(names_in(inbox()), left);
    EXPECT_TRUE(fs::exists(outside));
    // The one delivered job has number 1, so the entries that were passed over used up no numbers.
    EXPECT_EQ(names_in(jobs()), std::set<std::string>{"job-20240305-070809-1.pdf"});
}

TEST_F(Watcher, TwoFilesInOneScanEachWithItsOwnCounter) {
    test::write_pdf(inbox() / "a.pdf", test::letter_pages(1), "First");
    test::write_pdf(inbox() / "b.pdf", test::letter_pages(2), "Second");
    std::vector<std::string> order;
    {
        // The order of a folder listing is up to the file system and need not be alphabetical. The
        // test reads it the same way beforehand and expects the jobs in that order.
        DIR* d = opendir(inbox().c_str());
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') order.push_back(e->d_name);
        }
        closedir(d);
    }
    EXPECT_TRUE(scan().empty());
    auto messages = scan();
    ASSERT_EQ(messages.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& job = std::get<NewJob>(messages[i]);
        // In listing order, numbered 1 and 2.
        EXPECT_EQ(job.name, order[i] == "a.pdf" ? "First" : "Second");
        EXPECT_EQ(job.path.filename(), "job-20240305-070809-" + std::to_string(i + 1) + ".pdf");
    }
    EXPECT_EQ(activations_, 2);
    EXPECT_EQ(redraw_->count, 2);
    EXPECT_EQ(watcher_->counter(), 2u);
}

TEST_F(Watcher, NameClashInTheJobsFolderNeverOverwrites) {
    // An earlier run in the same second left jobs 1 and 2 (the counter starts again at 1).
    fs::create_directories(jobs());
    write_bytes(jobs() / "job-20240305-070809-1.pdf", "earlier one");
    write_bytes(jobs() / "job-20240305-070809-2.pdf", "earlier two");
    test::write_pdf(inbox() / "new.pdf", test::letter_pages(1));
    const std::string bytes = read_bytes(inbox() / "new.pdf");
    auto messages = scan(2);
    ASSERT_EQ(messages.size(), 1u);
    const auto& job = std::get<NewJob>(messages[0]);
    EXPECT_EQ(job.path, jobs() / "job-20240305-070809-3.pdf");
    EXPECT_EQ(read_bytes(job.path), bytes);
    EXPECT_EQ(read_bytes(jobs() / "job-20240305-070809-1.pdf"), "earlier one");
    EXPECT_EQ(read_bytes(jobs() / "job-20240305-070809-2.pdf"), "earlier two");
    // A name that is taken costs a number: 1 and 2 are tried and left alone, 3 is used.
    EXPECT_EQ(watcher_->counter(), 3u);
}

TEST_F(Watcher, AcrossFileSystemsTheFileIsCopiedToANewName) {
    // The inbox on the memory file system, the jobs folder on the test's disk.
    const fs::path shm = fs::path("/dev/shm") / ("qb-inbox-" + std::to_string(::getpid()));
    // A rename can't cross file systems, so the copying path is reached when the two device
    // numbers differ. If they are equal, or /dev/shm is missing, the test is skipped.
    struct stat a {
    }, b{};
    if (::stat("/dev/shm", &a) != 0 || ::stat(dir_.path().c_str(), &b) != 0 ||
        a.st_dev == b.st_dev) {
        GTEST_SKIP() << "no second file system here";
    }
    fs::create_directories(shm / "inbox");
    // The watcher was built in SetUp with another base. This works because the inbox is looked up
    // at scan time, not fixed in the constructor.
    setenv("QUIREBIND_INBOX", shm.c_str(), 1);
    fs::create_directories(jobs());
    write_bytes(jobs() / "job-20240305-070809-1.pdf", "earlier");
    test::write_pdf(shm / "inbox" / "far.pdf", test::letter_pages(1));
    const std::string bytes = read_bytes(shm / "inbox" / "far.pdf");
    auto messages = scan(2);
    ASSERT_EQ(messages.size(), 1u);
    const auto& job = std::get<NewJob>(messages[0]);
    // The file left under number 1 makes the copy, too, step on to a free name instead of
    // overwriting.
    EXPECT_EQ(job.path, jobs() / "job-20240305-070809-2.pdf");
    EXPECT_EQ(read_bytes(job.path), bytes);
    EXPECT_EQ(read_bytes(jobs() / "job-20240305-070809-1.pdf"), "earlier");
    EXPECT_TRUE(names_in(shm / "inbox").empty());
    fs::remove_all(shm);
}

// The watcher's work when the inbox does not let this user remove the file: the file is
// copied, the copy is removed again, and nothing piles up in the jobs folder.
int copies_do_not_pile_up(const fs::path& base) {
    const fs::path inbox = base / "inbox", jobs = base / "cache" / "Quirebind" / "jobs";
    fs::create_directories(inbox);
    test::write_pdf(inbox / "stuck.pdf", test::letter_pages(1));
    // Without write permission on the folder its entries can be neither removed nor renamed, so
    // the PDF has to be written first. The return values from 10 up become the child's exit code
    // and tell the parent which check failed.
    if (::chmod(inbox.c_str(), 0555) != 0) return 10;
    setenv("QUIREBIND_INBOX", base.c_str(), 1);
    setenv("XDG_CACHE_HOME", (base / "cache").c_str(), 1);
    auto [tx, rx] = worker_channel();
    InboxWatcher watcher(tx, nullptr);
    watcher.after_job = [] {};
    for (int i = 0; i < 5; ++i) watcher.scan();
    if (!rx.drain().empty()) return 11;
    if (!fs::exists(inbox / "stuck.pdf")) return 12;
    // The jobs folder must exist, as a sign that the watcher got as far as making it, and it must
    // be empty again.
    if (!fs::exists(jobs) || !fs::is_empty(jobs)) return 13;
    if (watcher.counter() != 4) return 14;  // tried at every scan after the first
    return 0;
}

TEST_F(Watcher, CopyIsRemovedWhenTheInboxEntryCannotBe) {
    // The folder's rights must bind the watcher, so as root it runs as another user.
    const fs::path base = dir_.path() / "locked";
    fs::create_directories(base);
    fs::permissions(base, fs::perms::all);
    // Changing the user can't be undone within a process, so it happens in a child.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, so it never runs the fixture's cleanup, which would delete
    // the folder while the parent still uses it.
    if (pid == 0) {
        // The group has to change first; once the root user is given up, setgid would be refused.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(9);
        ::_exit(copies_do_not_pile_up(base));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Gives the write permission back so that the cleanup can empty the folder.
    fs::permissions(base / "inbox", fs::perms::owner_all);
}

// The file is moved first and read afterwards. A document that can't be read has therefore already
// left the inbox, the next scans don't meet it again, and its bytes are kept in the jobs folder.
TEST_F(Watcher, UnreadableDocumentReportsAndStaysInTheJobsFolder) {
    write_bytes(inbox() / "broken.pdf", "%PDF-1.4 this is not a document");
    auto messages = scan(2);
    ASSERT_EQ(messages.size(), 1u);
    const auto* status = std::get_if<Status>(&messages[0]);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->text.starts_with("Could not read a print job (")) << status->text;
    EXPECT_TRUE(status->text.ends_with(").")) << status->text;
    EXPECT_TRUE(names_in(inbox()).empty());
    EXPECT_EQ(names_in(jobs()), std::set<std::string>{"job-20240305-070809-1.pdf"});
    EXPECT_TRUE(scan(2).empty());  // not retried
}

// The largest resident size this process has had, and its size now, in bytes.
std::pair<std::uint64_t, std::uint64_t> peak_and_resident() {
    std::ifstream in("/proc/self/status");
    std::uint64_t peak = 0, now = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("VmHWM:")) peak = std::stoull(line.substr(6)) * 1024;
        if (line.starts_with("VmRSS:")) now = std::stoull(line.substr(6)) * 1024;
    }
    return {peak, now};
}

// A document of 1 GiB (a hole, then one page, its title at the very end) becomes a job in a
// process that grows by its picture and a little more, not by the file's size.
TEST_F(Watcher, ABigDocumentCostsItsPictureNotItsSize) {
    constexpr std::uint64_t kHole = std::uint64_t{1} << 30;
    test::write_sparse_pdf(inbox() / "big.pdf", kHole, "Found at the end");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        const std::uint64_t start = peak_and_resident().second;
        auto messages = scan(2);
        const auto* job = messages.size() == 1 ? std::get_if<NewJob>(&messages[0]) : nullptr;
        const std::string report =
            (job ? job->name + "|" + std::to_string(job->pages.size()) : std::string("no job|0")) +
            "|" + std::to_string(peak_and_resident().first - start);
        (void)!::write(fds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const auto bar = report.find('|'), bar2 = report.rfind('|');
    ASSERT_NE(bar, bar2) << report;
    EXPECT_EQ(report.substr(0, bar), "Found at the end");
    EXPECT_EQ(report.substr(bar + 1, bar2 - bar - 1), "1");
    // The picture is 8 MB at 150 dpi.
    const std::uint64_t grew = std::stoull(report.substr(bar2 + 1));
    EXPECT_LT(grew, std::uint64_t{128} << 20) << "grew by " << (grew >> 20) << " MiB";
}

// A missing inbox is a normal state, neither reported nor counted. The same watcher picks up work
// once the folder appears, with no restart.
TEST_F(Watcher, MissingInboxSendsNothing) {
    fs::remove_all(inbox());
    EXPECT_TRUE(scan(3).empty());
    EXPECT_EQ(watcher_->counter(), 0u);
    fs::create_directories(inbox());
    test::write_pdf(inbox() / "late.pdf", test::letter_pages(1));
    EXPECT_EQ(scan(2).size(), 1u);
}

TEST_F(Watcher, OnceTheWindowIsGoneJobsStayInTheInbox) {
    // The program may still be sending a print after its window closed: a job arriving then
    // is left for the next start rather than taken where no window shows it.
    rx_.reset();
    test::write_pdf(inbox() / "late.pdf", test::letter_pages(1));
    for (int i = 0; i < 3; ++i) watcher_->scan();
    EXPECT_EQ(names_in(inbox()), std::set<std::string>{"late.pdf"});
    EXPECT_TRUE(names_in(jobs()).empty());
    EXPECT_EQ(activations_, 0);
}

}  // namespace
}  // namespace qb
