#include "platform/system_paper.h"

#include <paper.h>

#include <cstdlib>
#include <mutex>

namespace qb {

SystemPaper system_paper() {
    // The library keeps its state in globals.
    static std::mutex lock;
    const std::lock_guard guard(lock);
    paperinit();
    const struct paper* info = nullptr;
    if (char* name = systempapername()) {
        info = paperinfo(name);
        std::free(name);
    }
    if (!info) info = paperinfo(defaultpapername());
    SystemPaper paper{"a4", 595.2755737f, 841.8898315f};
    if (info) {
        // The name from the library's own table, whatever the variable or the file said.
        paper = {papername(info), static_cast<float>(paperpswidth(info)),
                 static_cast<float>(paperpsheight(info))};
    }
    paperdone();
    return paper;
}

}  // namespace qb
