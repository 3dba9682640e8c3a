// The machine's paper size as the system's paper library reports it: the PAPERSIZE variable,
// else the file /etc/papersize (or the one PAPERCONF names), else the library's own default.
#pragma once

#include <string>

namespace qb {

struct SystemPaper {
    std::string name;    // the library's name for it, such as "a4" or "letter"
    float width = 0.0f;  // points, portrait
    float height = 0.0f;
};

// Read anew on every call; A4 when the library knows no size at all. Any thread.
SystemPaper system_paper();

}  // namespace qb
