// UTF-8 text helpers: lossy decoding of bytes and paths, and counting and cutting text by
// Unicode scalar values rather than bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// The bytes as UTF-8 text; every invalid sequence (each maximal ill-formed part) becomes
// one U+FFFD.
std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);
std::string decode_utf8_lossy(std::string_view bytes);

// Number of Unicode scalar values in valid UTF-8 text.
std::size_t utf8_count(std::string_view text);

// Byte length of the first `n` scalar values of valid UTF-8 text (all of it when shorter).
std::size_t utf8_prefix_bytes(std::string_view text, std::size_t n);

// The text cut into pieces of at most `n` scalar values each, in order; the empty text
// gives one empty piece. `n` must be at least 1.
std::vector<std::string> utf8_chunks(std::string_view text, std::size_t n);

// A path as text, invalid characters replaced.
std::string path_to_text(const std::filesystem::path& path);

// The last component of a path (the file name with its extension) as text; the empty text
// when the path has none (empty, a root, or ending in "..").
std::string file_name_text(const std::filesystem::path& path);

}  // namespace qb
