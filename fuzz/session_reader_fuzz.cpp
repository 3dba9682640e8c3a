// Feeds arbitrary bytes to the session reader and stops at the first input that breaks
// one of its properties (session_properties.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "session_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto why = qb::session_property_failure(text)) {
        std::fprintf(stderr, "session property broken: %s\n", why->c_str());
        std::abort();
    }
    return 0;
}
