/*
 * Builds the ready-made letterhead on a 612 by 792 point page, shown on all pages because both
 * page flags are off.
 */
#include "model/letterhead.h"

namespace qb {

LetterheadDef builtin_letterhead(JobList& list) {
    LetterheadDef def;
    def.name = "Simple letterhead";
    def.page.id = list.issue_page_id();
    def.page.w = 612;
    def.page.h = 792;
    def.page.rotation = 0;
    def.page.content = PageContent::Letterhead{.name = "Your Company", .color = {30, 70, 140}};
    def.first_page_only = false;
    def.skip_first_page = false;
    return def;
}

}  // namespace qb
