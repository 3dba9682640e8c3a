// "Print this job" against a private print server: only the sides that hold the job's pages
// reach the queue, and the document stays as it was.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "app/panels/jobs_tab.h"
#include "app/startup.h"
#include "fixtures/cups_server.h"
#include "fixtures/finish_prints.h"

namespace qb {
namespace {

TEST(JobsTabPrint, OnlyTheJobsSidesAreSent) {
    auto server = test::CupsServer::start({"Office"});
    ASSERT_TRUE(server) << server.error();
    setenv("APPDATA", ((*server)->home() / "appdata").c_str(), 1);
    App app = app_new(nullptr, StartOptions{});
    ASSERT_EQ(app.settings.printer, "Office");
    ASSERT_GE(app.job_list.jobs.size(), 2u);
    app.settings.layout = LayoutMode::OneUp;
    bump(app);
    layout_rebuild(app);
    const std::size_t pages = app.job_list.jobs[1].pages.size();
    ASSERT_LT(pages, app.sides.size());
    const std::uint64_t generation = app.generation;

    apply_job_action(app, {JobActionWord::Print, 1});
    test::finish_prints(app);
    // One page a side: as many sides as the job has pages.
    EXPECT_EQ(app.status, "Printing to Office: " + std::to_string(pages) + " side(s) sent");
    EXPECT_EQ(app.generation, generation);
    EXPECT_TRUE(app.undo_stack.empty());
    unsetenv("APPDATA");
}

}  // namespace
}  // namespace qb
