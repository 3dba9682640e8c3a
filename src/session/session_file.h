// The session file: the records it holds, the writer that turns them into one exact
// indented JSON text, and the strict reader that turns such a text back into records or
// stops at the first error with its line and column.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/layout_settings.h"
#include "model/note.h"

namespace qb {

inline constexpr std::string_view kSessionFormat = "quirebind-session-1";

// A page's content as the file holds it: picture and PDF pages name their file only.
struct SavedContent {
    struct Sample {
        std::string title;
        std::uint64_t page = 1;
        std::uint32_t seed = 0;
        friend bool operator==(const Sample&, const Sample&) = default;
    };
    struct Image {
        std::string path;
        std::optional<std::uint32_t> index;  // none for a picture file
        friend bool operator==(const Image&, const Image&) = default;
    };
    struct Text {
        std::vector<std::string> lines;
        bool mono = false;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Blank {
        friend bool operator==(const Blank&, const Blank&) = default;
    };
    struct Letterhead {
        std::string name;
        Rgb color;
        friend bool operator==(const Letterhead&, const Letterhead&) = default;
    };

    // Same alternatives, same order as the document's page content.
    std::variant<Sample, Image, Text, Blank, Letterhead> value{Blank{}};

    friend bool operator==(const SavedContent&, const SavedContent&) = default;
};

struct SavedPage {
    float w = 0;
    float h = 0;
    SavedContent content;
    std::uint8_t rotation = 0;
    std::vector<Note> notes;

    // Floats by bit pattern.
    friend bool operator==(const SavedPage& a, const SavedPage& b);
};

struct SavedJob {
    std::string name;
    std::vector<SavedPage> pages;
    friend bool operator==(const SavedJob&, const SavedJob&) = default;
};

struct SavedSession {
    std::string format{kSessionFormat};
    std::vector<SavedJob> jobs;
    LayoutSettings settings;
    friend bool operator==(const SavedSession&, const SavedSession&) = default;
};

// The whole file text. Fails when a picture path is not valid UTF-8 or a float is not
// finite (such a file could never be read again). Other texts that are not valid UTF-8
// are written with U+FFFD in place of each bad sequence.
std::expected<std::string, std::string> write_session_text(const SavedSession& session);

// The record in the file's bytes, or the first error as "{description} at line {} column {}".
std::expected<SavedSession, std::string> read_session_text(std::string_view bytes);

// A float as the file writes it: the shortest digits that read back to the same float,
// in plain notation for exponents -6 to 12 and in e-notation otherwise; "null" when not
// finite.
std::string session_float_text(float value);

}  // namespace qb
