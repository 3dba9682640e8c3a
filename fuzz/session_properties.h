// The properties the session reader keeps for any input bytes, shared by the fuzz
// target and the test that replays the fuzz corpus.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qb {

// None when the bytes keep every property; else which one they break. Whatever the reader
// accepts must write without error, read back to the same records and write the same text
// again, and every proper prefix of it must fail as a text that ends too early, at its
// very end; whatever it refuses must carry a line and column.
std::optional<std::string> session_property_failure(std::string_view text);

}  // namespace qb
