#include "app/panels/side_panel.h"

#include "app/panels/jobs_tab.h"
#include "app/panels/layout_tab.h"
#include "app/panels/letterheads_tab.h"
#include "app/panels/notes_tab.h"
#include "app/panels/page_tags_tab.h"

namespace qb {

void side_panel_contents(App& app) { side_panel_ui(app); }

void side_panel_ui(App& app) {
    switch (app.selected_tab) {
        case SideTab::Layout:
            layout_tab_ui(app);
            break;
        case SideTab::Jobs:
            jobs_tab_ui(app);
            break;
        case SideTab::Notes:
            notes_tab_ui(app);
            break;
        case SideTab::Letterheads:
            letterheads_tab_ui(app);
            break;
        case SideTab::PageTags:
            page_tags_tab_ui(app);
            break;
    }
}

}  // namespace qb
