/*
 * Compares notes and tag items field by field, floats by bit pattern: 0 and -0 differ, while
 * identical NaNs match. A new field counts only once it is added here.
 */
#include "model/note.h"

#include "base/float_bits.h"
#include "model/page_tag.h"

namespace qb {

bool operator==(const Note& a, const Note& b) {
    return a.kind == b.kind && a.text == b.text && same_bits(a.x, b.x) && same_bits(a.y, b.y) &&
           same_bits(a.w, b.w) && same_bits(a.h, b.h) && same_bits(a.angle, b.angle) &&
           a.color == b.color;
}

bool operator==(const TagItem& a, const TagItem& b) {
    return a.position == b.position && a.text == b.text && same_bits(a.size, b.size) &&
           same_bits(a.angle, b.angle) && a.color == b.color && a.bold == b.bold;
}

}  // namespace qb
