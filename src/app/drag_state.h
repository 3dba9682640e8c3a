// A pointer drag in progress in the preview: moving a note, moving a page, or panning.
#pragma once

#include <cstdint>
#include <variant>

namespace qb {

struct NoteDrag {
    std::uint64_t page_id = 0;
    std::uint32_t note_index = 0;
    float last_x = 0;  // last pointer position, px
    float last_y = 0;
};

struct PageDrag {
    std::uint64_t page_id = 0;
    float press_x = 0;  // where the button went down, px
    float press_y = 0;
};

struct Pan {
    float last_x = 0;
    float last_y = 0;
};

using DragState = std::variant<NoteDrag, PageDrag, Pan>;

}  // namespace qb
