// The printer layer against a private print server of the test's own.
#include "platform/printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/cups_server.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::CupsServer;

// On failure the reason is recorded and null returned. ADD_FAILURE does not end the test, so
// callers have to assert the pointer before using it.
std::unique_ptr<CupsServer> start_server(const std::vector<std::string>& queues) {
    auto server = CupsServer::start(queues);
    if (!server) {
        ADD_FAILURE() << server.error();
        return nullptr;
    }
    return std::move(*server);
}

// Gives an empty string when the file cannot be opened.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Printers, ListsTheServersQueuesInItsOrder) {
    auto server = start_server({"Zeta", "Office", "quirebind"});
    ASSERT_TRUE(server);
    const PrinterList list = list_printers();
    // Neither the order of creation nor byte order, which would put "quirebind" after "Zeta": the
    // names are sorted without regard to case.
    EXPECT_EQ(list.names, (std::vector<std::string>{"Office", "quirebind", "Zeta"}));
    EXPECT_EQ(list.default_name, "");
}

TEST(Printers, DefaultComesFromTheUsersLpoptionsBeforeTheServers) {
    auto server = start_server({"Office", "Zeta", "Quirebind"});
    ASSERT_TRUE(server);
    ASSERT_TRUE(server->set_server_default("Zeta").has_value());
    // No user default has been written yet, so the server's own shows through.
    EXPECT_EQ(list_printers().default_name, "Zeta");

    // Called without a name, it picks the queue Quirebind, and from then on the user's file wins
    // over the server's Zeta.
    ASSERT_TRUE(set_default_printer());
    EXPECT_EQ(read_text(server->home() / ".cups" / "lpoptions"), "Default Quirebind\n");
    EXPECT_EQ(list_printers().default_name, "Quirebind");

    // Another default keeps the earlier one's options on a line of its own.
    {
        // The stream is a temporary, so the file is closed and complete at the end of the
        // statement, before the next call reads it.
        std::ofstream(server->home() / ".cups" / "lpoptions")
            << "Default Quirebind copies=2\nDest office sides=one-sided\n";
    }
    // Names match without regard to case. The old Default line becomes a Dest line with copies=2
    // kept, and the Dest line of office becomes the Default. The file keeps its spelling "office",
    // while list_printers returns the server's "Office".
    ASSERT_TRUE(set_default_printer("OFFICE"));
    EXPECT_EQ(read_text(server->home() / ".cups" / "lpoptions"),
              "Dest Quirebind copies=2\nDefault office sides=one-sided\n");
    EXPECT_EQ(list_printers().default_name, "Office");

    EXPECT_FALSE(set_default_printer("Nowhere"));
}

TEST(Printers, AStoppedOrSilentServerGivesEmptyResultsInBoundedTime) {
    auto server = start_server({"Office"});
    ASSERT_TRUE(server);
    ASSERT_TRUE(set_default_printer("Office"));
    // Shows that the queue is listed while the server answers, so the empty lists below come from
    // its silence.
    ASSERT_EQ(list_printers().names.size(), 1u);

    server->freeze();
    auto start = std::chrono::steady_clock::now();
    const PrinterList silent = list_printers(500ms);
    EXPECT_TRUE(silent.names.empty());
    // Empty even though the user's file names Office as the default.
    EXPECT_EQ(silent.default_name, "");
    EXPECT_FALSE(printer_capabilities("Office", 500ms).has_value());
    EXPECT_FALSE(set_default_printer("Office", 500ms));
    // Three calls with a limit of 500 ms each come to about 1.5 s; the wider bound leaves room for
    // a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    server->thaw();

    // Taken before the server stops. CUPS_SERVER then keeps the calls aimed at this socket, where
    // nobody answers any more.
    const fs::path socket = server->socket_path();
    server->stop();
    setenv("CUPS_SERVER", socket.c_str(), 1);
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(list_printers(500ms).names.empty());
    EXPECT_FALSE(printer_capabilities("Office", 500ms).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // The environment belongs to the whole process, so the setting would otherwise carry over into
    // later tests.
    unsetenv("CUPS_SERVER");
}

TEST(Printers, CapabilitiesOfAPdfQueue) {
    auto server = start_server({"Office"});
    ASSERT_TRUE(server);
    auto caps = printer_capabilities("Office");
    ASSERT_TRUE(caps.has_value()) << caps.error();
    // The pointer leads into caps->options and is valid as long as `caps` is alive and unchanged;
    // null means that the printer lacks the option.
    const auto option = [&](std::string_view name) -> const PrinterOption* {
        for (const PrinterOption& o : caps->options) {
            if (o.name == name) return &o;
        }
        return nullptr;
    };
    const auto labels = [](const PrinterOption& o) {
        std::vector<std::string> l;
        for (const PrinterChoice& c : o.choices) l.push_back(c.label);
        return l;
    };
    const PrinterOption* media = option("media");
    ASSERT_NE(media, nullptr);
    const auto papers = labels(*media);
    // These papers must be among the choices, and others may be there too. The sides below are
    // compared as a complete list, order included.
    for (const char* paper : {"Letter", "Legal", "A4", "A5", "A4 borderless"}) {
        EXPECT_NE(std::ranges::find(papers, paper), papers.end()) << paper;
    }
    const PrinterOption* sides = option("sides");
    ASSERT_NE(sides, nullptr);
    EXPECT_EQ(labels(*sides), (std::vector<std::string>{"One sided", "Two sided long edge",
                                                        "Two sided short edge"}));
    // Default values are the print server's keywords, not the labels shown for the choices.
    EXPECT_EQ(sides->default_value, "one-sided");
    const PrinterOption* resolution = option("printer-resolution");
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(resolution->default_value, "600dpi");
    // The order is fixed, whatever the printer reports first.
    std::vector<std::string> names;
    for (const PrinterOption& o : caps->options) names.push_back(o.name);
    // Each name is replaced by its place in `order`, so media gives 0 and sides 7. Options the
    // printer lacks leave no gap, and a name not listed gives 8, which is accepted just at the
    // end.
    EXPECT_TRUE(std::ranges::is_sorted(names, {}, [](const std::string& n) {
        constexpr std::string_view order[] = {"media",
                                              "media-source",
                                              "media-type",
                                              "print-quality",
                                              "print-color-mode",
                                              "printer-resolution",
                                              "output-bin",
                                              "sides"};
        return std::ranges::find(order, n) - std::begin(order);
    }));

    // An unknown queue and an empty name both give an error, not an empty set of options.
    EXPECT_FALSE(printer_capabilities("Nowhere").has_value());
    EXPECT_FALSE(printer_capabilities("").has_value());
}

}  // namespace
}  // namespace qb
