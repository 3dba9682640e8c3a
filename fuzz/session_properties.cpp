/*
 * Checks the session reader and writer against each other on one text. Refused text needs only an
 * error that names a position. Accepted text is read, written, read and written again, and the
 * second records and the second text must equal the first. Then shortened copies are read, and
 * each must fail as cut off exactly at its own end.
 */
#include "session_properties.h"

#include <cstddef>

#include "session/session_file.h"

namespace qb {

namespace {

// "line {} column {}" of the end of the text.
std::string end_position(std::string_view text) {
    std::size_t line = 1, start = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n') ++line, start = k + 1;
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(text.size() - start);
}

std::optional<std::string> prefix_failure(std::string_view text, std::size_t len) {
    std::string_view prefix = text.substr(0, len);
    auto r = read_session_text(prefix);
    const std::string where = "the first " + std::to_string(len) + " bytes ";
    if (r) return where + "read as a session";
    const std::string& e = r.error();
    if (e.rfind("EOF while parsing", 0) != 0) return where + "fail with \"" + e + "\"";
    std::string pos = end_position(prefix);
    if (e.size() < pos.size() || e.compare(e.size() - pos.size(), pos.size(), pos) != 0) {
        return where + "fail at \"" + e + "\", not at their end";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> session_property_failure(std::string_view text) {
    auto first = read_session_text(text);
    if (!first) {
        if (first.error().find(" at line ") == std::string::npos) {
            return "the error \"" + first.error() + "\" has no position";
        }
        return std::nullopt;
    }
    auto written = write_session_text(*first);
    if (!written) return "what was read cannot be written: " + written.error();
    auto second = read_session_text(*written);
    if (!second) return "the written text does not read: " + second.error();
    if (!(*second == *first)) return "the written text reads as other records";
    auto again = write_session_text(*second);
    if (!again || *again != *written) return "writing again gives another text";

    // Trailing white space is left out because a text without it is still complete. A prefix of
    // `end` bytes lacks at least the last significant character; with end = 10 the lengths tried
    // are 0, 3, 5, 8 and 10.
    std::size_t end = text.find_last_not_of(" \t\n\r");
    if (end != std::string_view::npos) {
        for (std::size_t len : {std::size_t{0}, end / 3, end / 2, end - end / 5, end}) {
            if (auto why = prefix_failure(text, len)) return why;
        }
    }
    return std::nullopt;
}

}  // namespace qb
