// The printer list and the settings dialog's worker against a private print server: the
// test plays the window, taking the dialog from the owner and answering it.
#include "printing/printer_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/cups_server.h"
#include "printing/printer_list.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Device settings travel as raw bytes, not as a string, so expected values are turned into the
// same type before comparing.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Binary mode keeps the bytes exactly as stored. A file that cannot be opened reads as an empty
// string, so a missing settings file fails a comparison with real text instead of throwing.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Stands in for the window's redraw hook. The worker thread raises the count while the test thread
// reads it, hence the atomic.
class CountingRedraw : public RedrawRequester {
  public:
    void request_redraw() override { ++count; }
    std::atomic<int> count = 0;
};

// Each test runs the worker on a real thread and plays the window on the test thread. The two meet
// at owner_, which carries the request and its answer, and at channel_, which carries the final
// message. state_ is touched by the test thread alone, so it needs no lock.
class PrinterDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        // The third queue has the application's own name in another letter case; the refresh test
        // expects it to be left out of the list.
        auto started = test::CupsServer::start({"Office", "Zeta", "QuireBind"});
        ASSERT_TRUE(started) << started.error();
        server_ = std::move(*started);
        // Settings files go under the private server's home. The variable is set before a worker
        // exists, because changing the environment while another thread reads it is a data race.
        setenv("APPDATA", (server_->home() / "appdata").c_str(), 1);
    }
    void TearDown() override {
        // A failed ASSERT can leave the worker waiting for an answer. Closing the owner releases
        // it, so the join returns; destroying a std::thread that is still joinable would end the
        // whole test program.
        if (worker_.joinable()) {
            owner_->close();
            worker_.join();
        }
        unsetenv("APPDATA");
    }

    // Starts the dialog's worker for `printer` as the "…" button does.
    void start(const std::string& printer) {
        // The stored settings are looked up here, on the test thread, and std::thread hands the
        // worker its own copy. The lookup also fills the cache in state_, which the cancel test
        // checks later.
        auto stored = device_settings_for(state_, printer);
        // The worker is not given state_, so the flag is raised here and falls again in
        // apply_printer_settings.
        state_.printer_dialog_open = true;
        worker_ = std::thread(printer_properties_thread, channel_.first, printer, stored, redraw_,
                              owner_);
    }

    // The dialog as the window gets it; fails the test after a while.
    std::optional<PrinterDialogRequest> wait_for_request() {
        // Polls every 10 ms for up to 15 s. The steady clock keeps the limit right even if the
        // system time is changed meanwhile.
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto request = owner_->take_request()) return request;
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "no dialog";
        return std::nullopt;
    }

    // The worker's one message, once it has ended.
    PrinterSettings finish() {
        // Joining first guarantees that the message has been sent before the channel is drained.
        // The worker must already have been answered, released by close(), or be able to give up
        // by itself, or this blocks.
        worker_.join();
        auto messages = channel_.second.drain();
        EXPECT_EQ(messages.size(), 1u);
        // The EXPECT above does not stop the function, so an empty list has to be caught before
        // front() is called on it.
        if (messages.empty()) return {};
        auto* settings = std::get_if<PrinterSettings>(&messages.front());
        EXPECT_NE(settings, nullptr);
        return settings ? std::move(*settings) : PrinterSettings{};
    }

    // A missing name fails the test but still returns an index, because a helper that returns a
    // value cannot use the ASSERT macros.
    static std::size_t option_index(const PrinterDialogRequest& r, std::string_view name) {
        for (std::size_t i = 0; i < r.options.size(); ++i) {
            if (r.options[i].name == name) return i;
        }
        ADD_FAILURE() << "no option " << name;
        return 0;
    }
    static std::size_t choice_index(const PrinterOption& o, std::string_view value) {
        for (std::size_t i = 0; i < o.choices.size(); ++i) {
            if (o.choices[i].value == value) return i;
        }
        ADD_FAILURE() << "no choice " << value;
        return 0;
    }

    std::unique_ptr<test::CupsServer> server_;
    PrinterState state_;
    // One channel serves every worker a test starts in turn; finish() drains it, so the next
    // worker's message is again the one expected.
    std::pair<WorkerSender, WorkerReceiver> channel_ = worker_channel();
    std::shared_ptr<CountingRedraw> redraw_ = std::make_shared<CountingRedraw>();
    // Shared ownership: the worker holds a reference of its own to the owner, as it does to
    // redraw_.
    std::shared_ptr<PrinterDialogOwner> owner_ = std::make_shared<PrinterDialogOwner>();
    std::thread worker_;
};

TEST_F(PrinterDialog, RefreshListsTheServersQueuesWithoutTheOwnPrinter) {
    // A name the server does not have shows that the refresh replaces the list rather than adding
    // to it.
    state_.printers = {"Gone"};
    refresh_printers(state_);
    EXPECT_EQ(state_.printers, (std::vector<std::string>{"Office", "Zeta"}));
    EXPECT_TRUE(state_.own_printer_installed);
}

TEST_F(PrinterDialog, ChoosingAPaperAndOkStoresTheOptionText) {
    start("Office");
    auto request = wait_for_request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->printer, "Office");
    const std::size_t media = option_index(*request, "media");
    const PrinterOption& paper = request->options[media];
    EXPECT_EQ(paper.label, "Paper");
    std::vector<std::string> labels;
    for (const PrinterChoice& c : paper.choices) labels.push_back(c.label);
    for (const char* size : {"Letter", "Legal", "A4", "A5"}) {
        EXPECT_NE(std::ranges::find(labels, size), labels.end()) << size;
    }
    // Nothing stored yet: every combo shows the printer's default.
    EXPECT_EQ(paper.choices[request->chosen[media]].value, paper.default_value);

    // chosen runs parallel to options: chosen[i] is an index into options[i].choices. Storing an
    // index here therefore selects A4 just as picking it in the combo would.
    request->chosen[media] = choice_index(paper, "iso_a4_210x297mm");
    const std::size_t sides = option_index(*request, "sides");
    request->chosen[sides] = choice_index(request->options[sides], "two-sided-long-edge");
    // The serial ties the answer to this very request.
    owner_->answer(request->serial, chosen_option_text(*request));

    PrinterSettings message = finish();
    EXPECT_EQ(message.printer, "Office");
    ASSERT_TRUE(message.device_settings);
    const std::string text(message.device_settings->begin(), message.device_settings->end());
    EXPECT_NE(text.find("media=iso_a4_210x297mm"), std::string::npos) << text;
    EXPECT_NE(text.find("sides=two-sided-long-edge"), std::string::npos) << text;
    EXPECT_GE(redraw_->count.load(), 2);  // once for the dialog, once for the answer

    EXPECT_EQ(apply_printer_settings(state_, std::move(message)),
              "Printer settings for Office saved");
    EXPECT_FALSE(state_.printer_dialog_open);
    // The file holds the same bytes as the message, with nothing added around them.
    EXPECT_EQ(read_text(printer_settings_path("Office")), text);

    // The next dialog starts from what was stored.
    start("Office");
    auto again = wait_for_request();
    ASSERT_TRUE(again);
    // The index found in the first dialog is used again, which relies on the same printer listing
    // its options in the same order.
    EXPECT_EQ(again->options[media].choices[again->chosen[media]].value, "iso_a4_210x297mm");
    owner_->answer(again->serial, std::nullopt);
    EXPECT_FALSE(finish().device_settings);
}

TEST_F(PrinterDialog, CancelChangesNothingButTheOpenFlag) {
    // The file must exist before start(), which reads it into the cache and passes it to the
    // worker.
    fs::create_directories(printer_settings_path("Zeta").parent_path());
    std::ofstream(printer_settings_path("Zeta")) << "sides=one-sided";
    start("Zeta");
    auto request = wait_for_request();
    ASSERT_TRUE(request);
    owner_->answer(request->serial, std::nullopt);
    PrinterSettings message = finish();
    EXPECT_EQ(message.printer, "Zeta");
    EXPECT_FALSE(message.device_settings);
    EXPECT_EQ(apply_printer_settings(state_, std::move(message)), std::nullopt);
    EXPECT_FALSE(state_.printer_dialog_open);
    EXPECT_EQ(state_.device_settings.at("Zeta"), bytes_of("sides=one-sided"));
    EXPECT_EQ(read_text(printer_settings_path("Zeta")), "sides=one-sided");
}

TEST_F(PrinterDialog, UnsupportedStoredOptionsAreDroppedWhenUsed) {
    const std::string stale = "output-bin=tray-9 print-quality=5 sides=two-sided-short-edge";
    // Two of the three options go: the server offers neither tray-9 nor quality 5. The "?" stands
    // for an error, so a failed query cannot pass as an expected text.
    EXPECT_EQ(supported_options("Office", stale).value_or("?"), "sides=two-sided-short-edge");

    fs::create_directories(printer_settings_path("Office").parent_path());
    std::ofstream(printer_settings_path("Office")) << stale;
    start("Office");
    auto request = wait_for_request();
    ASSERT_TRUE(request);
    // Goes from an option's name through its chosen index to the value the combo shows.
    const auto value_of = [&](std::string_view name) {
        const std::size_t i = option_index(*request, name);
        return request->options[i].choices[request->chosen[i]].value;
    };
    EXPECT_EQ(value_of("sides"), "two-sided-short-edge");
    EXPECT_EQ(value_of("output-bin"), "face-down");  // the printer's default instead of tray-9
    EXPECT_EQ(value_of("print-quality"), "4");
    owner_->answer(request->serial, chosen_option_text(*request));
    PrinterSettings message = finish();
    ASSERT_TRUE(message.device_settings);
    const std::string text(message.device_settings->begin(), message.device_settings->end());
    EXPECT_EQ(text.find("tray-9"), std::string::npos);
    const auto kept = supported_options("Office", text);  // all of it is supported
    ASSERT_TRUE(kept.has_value()) << kept.error();
    // Both texts are compared as parsed options, so what counts is the settings and not how the
    // text is written.
    EXPECT_EQ(parse_printer_options(*kept), parse_printer_options(text));
    // Until new settings are saved, the stale file stays as it was.
    EXPECT_EQ(read_text(printer_settings_path("Office")), stale);
}

TEST_F(PrinterDialog, APrinterThatCannotBeAskedGivesNoneWithoutADialog) {
    start("Nowhere");
    // finish() also joins the thread, which frees worker_ to be assigned again below; assigning
    // over a joinable std::thread ends the program.
    PrinterSettings message = finish();
    EXPECT_EQ(message.printer, "Nowhere");
    EXPECT_FALSE(message.device_settings);
    // The worker has ended by now, so a request it had posted would be waiting here; the check
    // does not race with it.
    EXPECT_FALSE(owner_->take_request());

    // No window to show the dialog: none as well.
    worker_ = std::thread(printer_properties_thread, channel_.first, "Office", std::nullopt,
                          redraw_, nullptr);
    EXPECT_FALSE(finish().device_settings);
}

TEST_F(PrinterDialog, AServerThatStopsAnsweringGivesNoneInBoundedTime) {
    server_->freeze();
    // Taken before start(), so the limit covers the worker's whole life. The 3 s on top of the
    // query limit leave room for thread start and a busy machine.
    const auto start_time = std::chrono::steady_clock::now();
    start("Office");
    PrinterSettings message = finish();
    EXPECT_FALSE(message.device_settings);
    EXPECT_LT(std::chrono::steady_clock::now() - start_time, kPrinterQueryLimit + 3s);
    // The checks above are EXPECTs, so even when they fail the server is thawed before the fixture
    // is torn down.
    server_->thaw();
}

TEST_F(PrinterDialog, ClosingTheWindowLetsAWaitingWorkerGo) {
    start("Office");
    // Waiting for the request first makes sure the dialog has been handed over before the owner
    // closes. Closing earlier would test another path.
    ASSERT_TRUE(wait_for_request());
    owner_->close();
    EXPECT_FALSE(finish().device_settings);
}

}  // namespace
}  // namespace qb
