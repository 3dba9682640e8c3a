// Notes and stamps placed on pages, and the presets the Notes tab offers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qb {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class NoteKind : std::uint8_t { Stamp, Sticky, Text, Rectangle, Ellipse, Highlight };

struct Note {
    NoteKind kind = NoteKind::Stamp;
    std::string text;
    // Centre in page points, top-left origin, before the page's rotation.
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    // Degrees, clockwise as seen on the page.
    float angle = 0;
    Rgb color;

    friend bool operator==(const Note& a, const Note& b);
};

// A new note for a preset name, centred on a Letter page; unknown names give a stamp
// showing the name.
Note note_from_preset(std::string_view name);

}  // namespace qb
