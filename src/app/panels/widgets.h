// Drawing that several panels share, in the current toolkit window.
#pragma once

namespace qb {

// Keeps a bar without contents one control high, so that it shows as a bar.
void bar_placeholder();

}  // namespace qb
