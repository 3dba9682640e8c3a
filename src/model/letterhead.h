// Letterheads: a page design drawn under the pages of every job.
#pragma once

#include <string>

#include "model/document.h"

namespace qb {

struct LetterheadDef {
    std::string name;
    Page page;
    bool first_page_only = false;
    bool skip_first_page = false;
};

// "Simple letterhead"; its page takes the next identifier of `list`.
LetterheadDef builtin_letterhead(JobList& list);

}  // namespace qb
