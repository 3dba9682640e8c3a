/*
 * Turns one start-up word into direct writes to the application state, through a single chain of
 * comparisons in which at most one branch runs. Words build on each other when applied in turn:
 * "2up" then "rtl" sets both, while "2up" then "booklet" leaves the booklet, since both write the
 * layout. The option words only switch things on, or to inches, and none switches them back.
 */
#include "app/presets.h"

#include "app/commands.h"
#include "app/self_test.h"

#include <memory>

namespace qb {

void apply_preset(App& app, std::string_view word) {
    LayoutSettings& s = app.settings;
    if (word == "1up") {
        s.layout = LayoutMode::OneUp;
    } else if (word == "2up") {
        s.layout = LayoutMode::TwoUp;
    } else if (word == "4up") {
        s.layout = LayoutMode::FourUp;
    } else if (word == "8up") {
        s.layout = LayoutMode::EightUp;
    } else if (word == "booklet") {
        s.layout = LayoutMode::Booklet;
    } else if (word == "tag") {
        s.use_page_tag = true;
    } else if (word == "tag2") {
        s.use_page_tag = true;
        // The tag index counts from zero, so "tag2" stores 1 and "tag3" stores 2. Plain "tag"
        // keeps the index already set.
        s.page_tag = 1;
    } else if (word == "tag3") {
        s.use_page_tag = true;
        s.page_tag = 2;
    } else if (word == "rtl") {
        s.right_to_left = true;
    } else if (word == "gray") {
        s.grayscale = true;
    } else if (word == "across") {
        s.across = true;
    } else if (word == "duplex") {
        s.double_sided = true;
    } else if (word == "gutter") {
        s.use_gutter = true;
    } else if (word == "borders") {
        s.use_borders = true;
    } else if (word == "margins") {
        s.use_margins = true;
    } else if (word == "smart") {
        // Switches on both flags, so the word works without "margins" before it.
        s.use_margins = true;
        s.smart_margins = true;
    } else if (word == "letterhead") {
        s.use_letterhead = true;
    } else if (word == "inches") {
        s.metric = false;
    } else if (word == "bypass") {
        s.bypass = true;
    } else if (word == "hand") {
        app.hand_tool = true;
    } else if (word == "thumbs") {
        app.show_thumbnails = true;
    } else if (word == "settings") {
        app.show_settings = true;
    } else if (word == "about") {
        app.show_about = true;
    } else if (word == "dark") {
        // For this run only: appearance.txt keeps the user's own choice.
        app.theme = ThemeChoice::Dark;
        // The context can be null; the choice stored in `app` is then all that changes.
        if (app.ui_context) app.ui_context->set_theme_preference(ThemePreference::Dark);
    } else if (word == "jobs") {
        app.selected_tab = SideTab::Jobs;
    } else if (word == "notestab") {
        app.selected_tab = SideTab::Notes;
    } else if (word == "lhtab") {
        app.selected_tab = SideTab::Letterheads;
    } else if (word == "tagstab") {
        app.selected_tab = SideTab::PageTags;
    } else if (word == "select") {
        const auto& jobs = app.job_list.jobs;
        // Looks at the first job only and takes its second page, by id and not by position. With
        // no job, or a single page in the first, the selection is cleared.
        if (!jobs.empty() && jobs.front().pages.size() >= 2) {
            app.selected_page = jobs.front().pages[1].id;
        } else {
            app.selected_page.reset();
        }
    } else if (word == "notes") {
        add_note(app, "Confidential", std::nullopt, PagePoint{420, 140});
        add_note(app, "Sticky Note", std::nullopt, PagePoint{150, 600});
    } else if (word == "update") {
        // A stand-in offer, to show the update bar.
        app.update_info = UpdateInfo{"0.4.0", "/nonexistent/quirebind-0.4.0.run",
                                     "Faster booklets and a new stamp."};
    } else if (word == "installing") {
        // Only raises the flag; no setup is started here.
        app.printer_setup_busy = true;
    } else if (word == "dndtest") {
        // Each use puts a fresh object in place of the previous one.
        app.self_test.drag_test = std::make_shared<SharedDragTest>();
    } else if (word == "dndgap") {
        // This flag and `switch_booklet` are not members of `app`, so they hold beyond the App
        // passed in.
        drag_gap = true;
    } else if (word == "switchbooklet") {
        switch_booklet = true;
    }
}

}  // namespace qb
