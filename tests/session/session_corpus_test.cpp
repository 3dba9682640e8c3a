// Replays the fuzz corpus through the fuzz target's own checks, so that what the fuzzer
// once found stays found.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "session/session_file.h"
#include "session_properties.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

TEST(SessionCorpus, EveryInputKeepsTheReaderProperties) {
    std::size_t files = 0, accepted = 0;
    for (const auto& entry : fs::directory_iterator(QB_FUZZ_CORPUS)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        ASSERT_TRUE(in);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(session_property_failure(bytes), std::nullopt);
        ++files;
        if (read_session_text(bytes)) ++accepted;
    }
    // Both sides of the reader are replayed, not only its refusals.
    EXPECT_GT(accepted, 0u);
    EXPECT_GT(files, accepted);
}

}  // namespace
}  // namespace qb
