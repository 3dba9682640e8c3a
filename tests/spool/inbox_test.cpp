// The base folder and the quick look into the inbox that --background makes.
#include "spool/inbox.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fixtures/env_guard.h"

#include <filesystem>
#include <fstream>

namespace qb {
namespace {

namespace fs = std::filesystem;

using test::EnvGuard;

TEST(Inbox, BaseFolderFromTheEnvironment) {
    EnvGuard inbox("QUIREBIND_INBOX"), pd("ProgramData");
    setenv("QUIREBIND_INBOX", "/srv/spool", 1);
    EXPECT_EQ(inbox_base_dir(), fs::path("/srv/spool"));
    EXPECT_EQ(inbox_job_path(), fs::path("/srv/spool/inbox/job.pdf"));
    // Empty, or not valid UTF-8: counts as unset, so the inbox never becomes a folder
    // relative to wherever the program was started.
    setenv("ProgramData", "/data", 1);
    for (const char* unset_value : {"", "/srv/\xFF"}) {
        setenv("QUIREBIND_INBOX", unset_value, 1);
        EXPECT_EQ(inbox_base_dir(), fs::path("/data/Quirebind")) << unset_value;
        EXPECT_EQ(inbox_job_path(), fs::path("/data/Quirebind/inbox/job.pdf")) << unset_value;
    }
    unsetenv("QUIREBIND_INBOX");
    unsetenv("ProgramData");
    EXPECT_EQ(inbox_base_dir(), fs::path("/var/lib/Quirebind"));
}

TEST(Inbox, JobsFolderPerUser) {
    EnvGuard cache("XDG_CACHE_HOME"), home("HOME");
    setenv("HOME", "/home/ann", 1);
    setenv("XDG_CACHE_HOME", "/cache/ann", 1);
    EXPECT_EQ(jobs_dir(), fs::path("/cache/ann/Quirebind/jobs"));
    // Relative or empty values are not used.
    for (const char* ignored : {"", "cache"}) {
        setenv("XDG_CACHE_HOME", ignored, 1);
        EXPECT_EQ(jobs_dir(), fs::path("/home/ann/.cache/Quirebind/jobs")) << ignored;
    }
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(jobs_dir(), fs::path("/home/ann/.cache/Quirebind/jobs"));
}

TEST(Inbox, PdfExtension) {
    for (const char* yes : {"job.pdf", "JOB.PDF", "a.b.Pdf", "..pdf"}) {
        EXPECT_TRUE(has_pdf_extension(yes)) << yes;
    }
    for (const char* no : {"job.pdfx", ".pdf", "pdf", "job.pd", "job.", "job.pdf.tmp", ""}) {
        EXPECT_FALSE(has_pdf_extension(no)) << no;
    }
}

TEST(Inbox, HasPdf) {
    EnvGuard inbox("QUIREBIND_INBOX");
    const fs::path base =
        fs::temp_directory_path() / ("qb-inbox-test-" + std::to_string(::getpid()));
    fs::remove_all(base);
    setenv("QUIREBIND_INBOX", base.c_str(), 1);
    EXPECT_FALSE(inbox_has_pdf());  // missing
    fs::create_directories(base / "inbox");
    EXPECT_FALSE(inbox_has_pdf());  // empty
    std::ofstream(base / "inbox" / "job.pdfx") << "x";
    std::ofstream(base / "inbox" / ".pdf") << "x";
    EXPECT_FALSE(inbox_has_pdf());
    std::ofstream(base / "inbox" / "JOB.PDF");  // empty, still counts
    EXPECT_TRUE(inbox_has_pdf());
    fs::remove(base / "inbox" / "JOB.PDF");
    fs::create_directories(base / "inbox" / "folder.pdf");  // the kind is not looked at
    EXPECT_TRUE(inbox_has_pdf());
    fs::remove_all(base);
}

}  // namespace
}  // namespace qb
