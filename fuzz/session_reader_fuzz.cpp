// Feeds arbitrary bytes to the session reader. Whatever it accepts must write without
// error, read back to the same records and write the same text again; whatever it refuses
// must carry a line and column.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "session/session_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto first = qb::read_session_text(text);
    if (!first) {
        if (first.error().find(" at line ") == std::string::npos) std::abort();
        return 0;
    }
    auto written = qb::write_session_text(*first);
    if (!written) std::abort();
    auto second = qb::read_session_text(*written);
    if (!second || !(*second == *first)) std::abort();
    auto again = qb::write_session_text(*second);
    if (!again || *again != *written) std::abort();
    return 0;
}
