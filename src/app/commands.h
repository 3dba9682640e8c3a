// Document commands shared by the keyboard, the start-up presets and the panels.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/app.h"

namespace qb {

// A copy of the whole job list onto the undo stack (the oldest dropped beyond
// kMaxUndoSnapshots); clears the redo stack.
void push_undo(App& app);

struct PagePoint {
    float x = 0;  // page points, top-left origin
    float y = 0;
};

// A note of the preset `name` on `page` (else the selected page, else the first page of the
// current side) at `point` (else at the middle of the page, a third down). Selects it.
void add_note(App& app, std::string_view name, std::optional<std::uint64_t> page,
              std::optional<PagePoint> point);

}  // namespace qb
