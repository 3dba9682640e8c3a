#include "platform/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace qb {
namespace {

std::size_t resident_bytes() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

// Pictures made together have the sizes asked, do not overlap, and each gives its memory back
// when its last holder lets go, whatever the others do.
TEST(PictureMemory, ManyAtOnceEachGivenBackOnItsOwn) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    const std::vector<std::size_t> sizes = {24 * kMiB + 12345, 100, 0, 40 * kMiB, 3 * kMiB + 1};
    std::vector<PictureMemory> pictures = PictureMemory::many(sizes);
    ASSERT_EQ(pictures.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        ASSERT_EQ(pictures[i].size(), sizes[i]) << i;
        if (sizes[i] > 0) std::memset(pictures[i].data(), int(i + 1), sizes[i]);
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto* p = pictures[i].data();
        EXPECT_TRUE(std::all_of(p, p + sizes[i], [&](std::uint8_t b) { return b == i + 1; }))
            << "picture " << i << " was written over";
    }
    const auto shared = pictures[0].share();                       // held on past the picture
    [[maybe_unused]] const std::size_t before = resident_bytes();  // unread under the sanitizer
    pictures[3] = PictureMemory();
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(resident_bytes(), before - 36 * kMiB) << "the 40 MiB picture stayed resident";
#endif
    pictures.clear();
    EXPECT_EQ(shared.get()[24 * kMiB], 1);
}

}  // namespace
}  // namespace qb
