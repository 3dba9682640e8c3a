// The first renders of a process, on several threads at once: many fresh processes each draw
// a PDF on eight threads, and none may end abnormally. A test inside one process cannot see
// this, as only the first render of a process touches the renderer's lazily built state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/pdf_fixture.h"
#include "fixtures/private_env.h"
#include "fixtures/run_program.h"

namespace qb {
namespace {

TEST(PdfFirstRender, FreshProcessesDrawOnEightThreadsWithoutCrashing) {
    test::TempDir dir;
    const auto pdf = dir / "ten.pdf";
    test::write_pdf(pdf, test::letter_pages(10));
    const testing::PrivateEnv env(dir.path());

#if defined(__SANITIZE_ADDRESS__)
    constexpr int kProcesses = 500;  // each start pays for the sanitizer's set-up
#else
    constexpr int kProcesses = 2000;  // about one in 150 crashed without the warm-up
#endif
    constexpr int kAtOnce = 6;
    std::atomic<int> next{0};
    std::atomic<int> abnormal{0};
    std::mutex m;
    std::string first_failure;
    std::vector<std::thread> runners;
    for (int r = 0; r < kAtOnce; ++r) {
        runners.emplace_back([&] {
            while (next.fetch_add(1) < kProcesses) {
                const auto run = testing::run_program(QB_FIRST_RENDER_PROBE, {pdf.string()},
                                                      env.env(), std::chrono::seconds(30));
                if (run.exit_code != 0) {
                    ++abnormal;
                    std::lock_guard lock(m);
                    if (first_failure.empty()) {
                        first_failure = "exit " + std::to_string(run.exit_code) + ": " + run.err;
                    }
                }
            }
        });
    }
    for (auto& t : runners) t.join();
    EXPECT_EQ(abnormal.load(), 0) << "of " << kProcesses << " processes; first: " << first_failure;
}

}  // namespace
}  // namespace qb
