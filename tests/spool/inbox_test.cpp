// The base folder and the quick look into the inbox that --background makes.
#include "spool/inbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace qb {
namespace {

namespace fs = std::filesystem;

class EnvGuard {
  public:
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvGuard() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Inbox, BaseFolderFromTheEnvironment) {
    EnvGuard inbox("QUIREBIND_INBOX"), pd("ProgramData");
    setenv("QUIREBIND_INBOX", "/srv/spool", 1);
    EXPECT_EQ(inbox_base_dir(), fs::path("/srv/spool"));
    EXPECT_EQ(inbox_job_path(), fs::path("/srv/spool/inbox/job.pdf"));
    setenv("QUIREBIND_INBOX", "", 1);
    EXPECT_EQ(inbox_base_dir(), fs::path(""));
    EXPECT_EQ(inbox_job_path(), fs::path("inbox/job.pdf"));
    // Not valid UTF-8: counts as unset.
    setenv("QUIREBIND_INBOX", "/srv/\xFF", 1);
    setenv("ProgramData", "/data", 1);
    EXPECT_EQ(inbox_base_dir(), fs::path("/data/Quirebind"));
    unsetenv("QUIREBIND_INBOX");
    unsetenv("ProgramData");
    EXPECT_EQ(inbox_base_dir(), fs::path("/var/lib/Quirebind"));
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
    const fs::path base = fs::temp_directory_path() / "qb-inbox-test";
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
