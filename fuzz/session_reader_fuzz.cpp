// Feeds arbitrary bytes to the session reader. Whatever it accepts must write without
// error, read back to the same records and write the same text again, and every proper
// prefix of it must fail as a text that ends too early, at its very end; whatever it
// refuses must carry a line and column.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "session/session_file.h"

namespace {

// "line {} column {}" of the end of the text.
std::string end_position(std::string_view text) {
    std::size_t line = 1, start = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n') ++line, start = k + 1;
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(text.size() - start);
}

void check_prefix(std::string_view text, std::size_t len) {
    std::string_view prefix = text.substr(0, len);
    auto r = qb::read_session_text(prefix);
    if (r) std::abort();
    const std::string& e = r.error();
    if (e.rfind("EOF while parsing", 0) != 0) std::abort();
    std::string pos = end_position(prefix);
    if (e.size() < pos.size() || e.compare(e.size() - pos.size(), pos.size(), pos) != 0) {
        std::abort();
    }
}

}  // namespace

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

    std::size_t end = text.find_last_not_of(" \t\n\r");
    if (end != std::string_view::npos) {
        for (std::size_t len : {std::size_t{0}, end / 3, end / 2, end - end / 5, end}) {
            check_prefix(text, len);
        }
    }
    return 0;
}
