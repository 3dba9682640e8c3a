// The print command's list operations, its choices of duplex and spool-job name, and what it
// does without a printer: nothing to print, or the PDF file instead.
#include "printing/print_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "fixtures/pdf_fixture.h"
#include "fixtures/private_env.h"
#include "print_fixture.h"

namespace qb {
namespace {

using namespace qb::test;
using Order = std::vector<SpoolPage>;

// Builds a Letter-sized side whose cells are left for the test to fill. The sheet number is what
// ties a front to its back, so both sides of one sheet must get the same value.
SheetSide side(SideFace face, std::uint64_t sheet, std::uint64_t printer_job = 0) {
    SheetSide s;
    s.face = face;
    s.sheet_index = sheet;
    s.printer_job = printer_job;
    s.width = 612;
    s.height = 792;
    return s;
}

// Leaves each entry's blank flag at its default, so this covers lists of drawn sides only. An
// order with blank pages has to be written out, as in {1, true}.
Order pages(std::initializer_list<std::size_t> sides) {
    Order out;
    for (std::size_t s : sides) out.push_back({s});
    return out;
}

TEST(CopyOrder, RepeatsTheListOrEachEntry) {
    const std::vector<std::size_t> three = {1, 2, 3};
    EXPECT_EQ(collated_copy_order<std::size_t>(three, 2),
              (std::vector<std::size_t>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(uncollated_copy_order<std::size_t>(three, 2),
              (std::vector<std::size_t>{1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(collated_copy_order<std::size_t>(three, 1), three);
    EXPECT_EQ(uncollated_copy_order<std::size_t>(three, 1), three);
    // An empty braced list has no element type to deduce, so the template argument is spelled out.
    // Three copies of nothing are still nothing.
    EXPECT_TRUE(collated_copy_order<std::size_t>({}, 3).empty());
}

TEST(CopyOrder, OneSidedLayoutsRepeatSidesAndDoubleSidedOnesWholeSheets) {
    const std::vector<SheetSide> one_sided = {
        side(SideFace::OneSided, 0), side(SideFace::OneSided, 1), side(SideFace::OneSided, 2)};
    // Sheet 0 front and back, sheet 1 only a front (its group ended there).
    const std::vector<SheetSide> two_sided = {side(SideFace::Front, 0), side(SideFace::Back, 0),
                                              side(SideFace::Front, 1)};
    const std::vector<std::size_t> all = {0, 1, 2};
    // A blank page still carries a side's index, here 2, because it takes its paper size from that
    // side.
    const SpoolPage blank2{2, true};
    struct Case {
        // A pointer rather than a copy, so that the failure message can tell the two layouts apart
        // by address.
        const std::vector<SheetSide>* sides;
        std::vector<std::size_t> indices;
        bool collate;
        Order want;
    };
    // Each case asks for two copies. Uncollated double-sided output is 0, 1, 0, 1 and then 2,
    // blank, 2, blank. Repeating single sides instead would give 0, 0, 1, 1 and put the same front
    // on both faces of a sheet. Sheet 1 has no back, so a blank fills it and the next copy starts
    // on a fresh sheet.
    const Case cases[] = {
        {&one_sided, all, true, pages({0, 1, 2, 0, 1, 2})},
        {&one_sided, all, false, pages({0, 0, 1, 1, 2, 2})},
        {&two_sided, all, true, {{0}, {1}, {2}, blank2, {0}, {1}, {2}, blank2}},
        {&two_sided, all, false, {{0}, {1}, {0}, {1}, {2}, blank2, {2}, blank2}},
        // A chosen back keeps its place behind a blank front; a chosen front gets a blank back.
        {&two_sided, {1}, true, {{1, true}, {1}, {1, true}, {1}}},
        {&two_sided, {0}, false, {{0}, {0, true}, {0}, {0, true}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(copy_order(*c.sides, c.indices, 2, c.collate), c.want)
            << (c.sides == &one_sided ? "one-sided" : "two-sided") << " collate " << c.collate;
    }
}

TEST(SpoolJobs, SidesGoToTheirPrinterJobInOrder) {
    const std::vector<SheetSide> sides = {side(SideFace::OneSided, 0, 0),
                                          side(SideFace::OneSided, 1, 0),
                                          side(SideFace::OneSided, 2, 1)};
    const Order order = copy_order(sides, std::vector<std::size_t>{0, 1, 2}, 2, true);
    // The order is 0, 1, 2, 0, 1, 2, and each entry is replaced by the printer job of its side.
    // Filtering by job below keeps this sequence, so job 0 receives 0, 1, 0, 1 and stays collated.
    EXPECT_EQ(printer_job_indices(sides, order), (std::vector<std::uint64_t>{0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(sides_of_printer_job(sides, order, 0), pages({0, 1, 0, 1}));
    EXPECT_EQ(sides_of_printer_job(sides, order, 1), pages({2, 2}));
    EXPECT_TRUE(sides_of_printer_job(sides, order, 2).empty());
    EXPECT_TRUE(side_in_printer_job(sides, 2, 1));
    EXPECT_FALSE(side_in_printer_job(sides, 1, 1));
}

TEST(Selection, SidesThatHoldAChosenPage) {
    std::vector<SheetSide> sides(3, side(SideFace::OneSided, 0));
    sides[0].cells = {SideCell{1}, SideCell{2}};
    sides[1].cells = {SideCell{3}, SideCell{}};
    sides[2].cells = {SideCell{}, SideCell{4}};
    // The result follows the order of the sides, not of the selection: page 4 is on side 2 and
    // page 2 on side 0, yet side 0 comes first. One chosen page is enough to take the whole side.
    EXPECT_EQ(selected_side_indices(sides, std::vector<std::uint64_t>{4, 2}),
              (std::vector<std::size_t>{0, 2}));
    EXPECT_TRUE(selected_side_indices(sides, std::vector<std::uint64_t>{9}).empty());
    EXPECT_TRUE(side_has_selected_page(sides[1], std::vector<std::uint64_t>{3}));
    EXPECT_FALSE(side_has_selected_page(sides[1], std::vector<std::uint64_t>{}));
}

TEST(PrintDuplex, FromTheLayout) {
    struct Case {
        LayoutMode layout;
        bool double_sided;
        Binding binding;
        bool bypass;
        DuplexMode want;
    };
    // A booklet turns on the short edge even with double_sided off and a long-side binding. For
    // two-up the binding decides, the one-sided four-up ignores it, and bypass overrides even a
    // booklet.
    const Case cases[] = {
        {LayoutMode::Booklet, false, Binding::LongSide, false, DuplexMode::ShortEdge},
        {LayoutMode::Booklet, true, Binding::LongSide, false, DuplexMode::ShortEdge},
        {LayoutMode::TwoUp, true, Binding::LongSide, false, DuplexMode::LongEdge},
        {LayoutMode::TwoUp, true, Binding::ShortSide, false, DuplexMode::ShortEdge},
        {LayoutMode::FourUp, false, Binding::ShortSide, false, DuplexMode::Unchanged},
        {LayoutMode::Booklet, true, Binding::LongSide, true, DuplexMode::Unchanged},
    };
    for (const Case& c : cases) {
        LayoutSettings s;
        s.layout = c.layout;
        s.double_sided = c.double_sided;
        s.binding = c.binding;
        s.bypass = c.bypass;
        EXPECT_EQ(print_duplex(s), c.want) << static_cast<int>(c.layout) << c.double_sided;
    }
}

TEST(SpoolDocumentName, TheJobOfTheFirstPageOfTheFirstSide) {
    JobList jobs;
    jobs.jobs = {Job{"Alpha", {}}, Job{"", {}}};
    auto with_cells = [](std::vector<SideCell> cells) {
        SheetSide s = side(SideFace::OneSided, 0);
        s.cells = std::move(cells);
        return s;
    };
    // The second value is the job's index in the list. The 7 lies beyond the two jobs, and the
    // default cell holds no page.
    SideCell alpha{1, 0}, unnamed{2, 1}, lost{3, 7}, blank{};
    const std::vector<SheetSide> sides = {with_cells({blank, alpha, unnamed}),
                                          with_cells({unnamed, alpha}), with_cells({lost, alpha}),
                                          with_cells({blank, blank})};
    // The leading blank cell is skipped, so the alpha cell names the job.
    EXPECT_EQ(spool_document_name(jobs, sides, pages({0, 1})), "Alpha");
    EXPECT_EQ(spool_document_name(jobs, sides, pages({1, 0})), "");  // an empty name stays
    // A page whose job cannot be found ends the search with the fallback name; the alpha cell
    // after it is not tried.
    EXPECT_EQ(spool_document_name(jobs, sides, pages({2, 0})), "untitled");
    // Only the first side of the order counts: it holds no page, and the name is not taken from
    // side 0 behind it.
    EXPECT_EQ(spool_document_name(jobs, sides, pages({3, 0})), "untitled");
    EXPECT_EQ(spool_document_name(jobs, sides, {}), "untitled");
}

// print_all without a printer to talk to: a zenity stand-in answers the PDF file's dialog.
class PrintWithoutPrinter : public ::testing::Test {
  protected:
    void SetUp() override {
        // A std::string must not be built from a null pointer, so an unset PATH is kept as empty
        // text.
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        fs::create_directories(dir_ / "bin");
        // The test's folder goes first so that its zenity is found before an installed one. The
        // old entries stay because the script and pdfinfo still need the system's tools.
        setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
        env_.use_here();
        // Both jobs draw their page ids from the same list, which keeps the ids distinct. Three
        // and two pages make the five sheets expected later.
        layout_.job_list.jobs.push_back(colour_job(layout_.job_list, "Alpha", 3, 0));
        layout_.job_list.jobs.push_back(colour_job(layout_.job_list, "Beta", 2, 3));
        layout_.settings.printer = "Create PDF file";
    }
    // The environment belongs to the whole process, so a changed PATH would reach the tests that
    // follow.
    void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }

    // Replaces any earlier script. The output is put between single quotes for the shell, so it
    // must not contain one itself.
    void stub_zenity(const std::string& output, int code) {
        const fs::path script = dir_ / "bin" / "zenity";
        // The temporary stream closes at the end of this statement, so the script is complete
        // before it is made executable and run.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' '" << output << "'\nexit " << code << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    bool print(std::optional<std::span<const std::uint64_t>> selection = std::nullopt) {
        // Tests edit the jobs and settings directly, so the generation is raised to mark the
        // layout as changed before printing.
        ++layout_.generation;
        return print_all(PrintTarget{layout_, printers_, {}, fonts_, status_, sheets_, pages_},
                         selection);
    }

    // Must be declared before env_, which is initialised from its path. Members are destroyed in
    // reverse, so the folder also outlives env_.
    TempDir dir_;
    testing::PrivateEnv env_{dir_.path()};
    std::string old_path_;
    LayoutState layout_;
    PrinterState printers_;
    RenderFonts fonts_;
    // A known starting text, so that a cancelled dialog can be seen to leave the status alone.
    std::string status_ = "Ready";
    std::uint64_t sheets_ = 0;
    std::uint64_t pages_ = 0;
};

TEST_F(PrintWithoutPrinter, NothingToPrint) {
    // An empty job gives the same answer for the PDF file and for a named printer, although no
    // queue was set up here.
    for (const char* printer : {"Create PDF file", "Office"}) {
        layout_.job_list.jobs = {Job{"Empty", {}}};
        layout_.settings.printer = printer;
        EXPECT_FALSE(print());
        EXPECT_EQ(status_, "There is nothing to print.");
    }
}

TEST_F(PrintWithoutPrinter, ThePdfFileHoldsEverySideAndCountsAsPrintedOnlyWhenWritten) {
    stub_zenity("", 1);  // cancelled
    EXPECT_FALSE(print());
    EXPECT_EQ(status_, "Ready");

    // The dialog succeeds this time and the failure comes from writing, so it must be reported,
    // unlike a cancellation.
    stub_zenity((dir_ / "no-such-folder" / "out.pdf").string(), 0);
    EXPECT_FALSE(print());
    EXPECT_NE(status_.find("Unable to create the file"), std::string::npos) << status_;

    const fs::path out = dir_ / "out.pdf";
    stub_zenity(out.string(), 0);
    // An empty printer name leads to the PDF file as well. The second round writes over the first
    // one's file.
    for (const char* printer : {"Create PDF file", ""}) {
        layout_.settings.printer = printer;
        const std::vector<std::uint64_t> beta = {4};
        // Choosing a single page does not narrow the file: all five sides are still written, as
        // both the status and pdfinfo confirm.
        EXPECT_TRUE(print(beta));
        EXPECT_EQ(status_, "Created PDF file " + out.string() + " (5 sheets)");
        const auto info = run_command("pdfinfo " + quoted(out));
        EXPECT_NE(info.out.find("Pages:           5\n"), std::string::npos) << info.out;
    }
    EXPECT_EQ(sheets_, 0u);  // the counters are for printers
}

}  // namespace
}  // namespace qb
