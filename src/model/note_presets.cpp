/*
 * Turns a preset name into a new note. The name is looked up in a fixed table by exact,
 * case-sensitive match; a miss falls through to a red stamp built from the name itself.
 */
#include <array>

#include "model/note.h"

namespace qb {

namespace {

struct Preset {
    std::string_view name;
    NoteKind kind;
    float w;
    float h;
    Rgb color;
    std::string_view text;
};

// The array size is deduced, so a new row needs no count. "<Date>" is copied into the note as it
// stands, not expanded here.
constexpr std::array kPresets{
    Preset{"Ellipse", NoteKind::Ellipse, 160, 100, {30, 60, 170}, ""},
    Preset{"Rectangle", NoteKind::Rectangle, 160, 100, {30, 60, 170}, ""},
    Preset{"Highlight", NoteKind::Highlight, 200, 20, {255, 240, 60}, ""},
    Preset{"Text Note", NoteKind::Text, 200, 40, {20, 20, 20}, "Text"},
    Preset{"Date stamp", NoteKind::Stamp, 170, 44, {30, 60, 170}, "<Date>"},
    Preset{"Sticky Note", NoteKind::Sticky, 160, 120, {250, 225, 90}, "Note"},
};

}  // namespace

Note note_from_preset(std::string_view name) {
    Note note;
    note.x = 306;
    note.y = 396;
    note.angle = 0;
    for (const Preset& p : kPresets) {
        if (p.name == name) {
            note.kind = p.kind;
            note.w = p.w;
            note.h = p.h;
            note.color = p.color;
            note.text = p.text;
            return note;
        }
    }
    // Any other name is a stamp showing that name, wide enough for its bytes.
    note.kind = NoteKind::Stamp;
    // Counts bytes, not characters: "DRAFT" has 5, giving 15 * 5 + 30 = 105 points.
    note.w = static_cast<float>(15.0 * static_cast<double>(name.size()) + 30.0);
    note.h = 48;
    note.color = {200, 30, 30};
    note.text = name;
    return note;
}

}  // namespace qb
