/*
 * Draws a row of buttons from a fixed table and carries out their clicks. For each entry
 * toolbar_ui asks toolbar_button_state how the button looks, draws it, and hands a click to
 * toolbar_action within the same pass. Some actions go through run_command and others change the
 * App directly, with a bump where the settings or the pages changed. The look is derived from the
 * App in every frame, so the buttons hold no state of their own.
 */
#include "app/panels/toolbar.h"

#include <imgui.h>

#include <array>
#include <utility>

#include "app/commands.h"
#include "app/panels/widgets.h"
#include "app/run_command.h"

namespace qb {
namespace {

using T = ToolbarItem;

// The row follows this order. A nullptr leaves out the tooltip, and a final true puts a separator
// behind the button. The count is part of the type, so it has to change together with the entries.
constexpr std::array<ToolbarButtonDef, 20> kButtons = {{
    {T::Print, "\U0001F5B6", "Print", "Print (Ctrl+P)"},
    {T::PrintAndClose, "\U0001F5B6", "Print & Close", "Print, then close"},
    {T::Bypass, "\u23E9", "Bypass", "Bypass: send the jobs to the printer unchanged"},
    {T::Save, "\U0001F4BE", "Save", "Save the session (Ctrl+S)"},
    {T::Pdf, "\U0001F4C4", "PDF", "Create PDF file"},
    {T::Open, "\U0001F4C2", "Open", "Open pictures, text files or a saved session (Ctrl+O)"},
    {T::Settings, "\u2699", "Settings", nullptr, true},
    {T::Previous, "\u23F4", "Previous", "Previous page (Page Up)"},
    {T::Next, "\u23F5", "Next", "Next page (Page Down)", true},
    {T::Delete, "\U0001F5D1", "Delete", "Delete Page / note (Delete)"},
    {T::Rotate, "\u27F3", "Rotate", "Rotate (Ctrl+R)"},
    {T::NewPage, "\U0001F5CB", "New page", "Insert a blank page after the selected page", true},
    {T::Undo, "\u2BAA", "Undo", "Undo (Ctrl+Z)"},
    {T::Redo, "\u2BAB", "Redo", "Redo (Ctrl+Y)", true},
    {T::ZoomIn, "\U0001F50D", "Zoom in", nullptr},
    {T::ZoomOut, "\U0001F50E", "Zoom out", nullptr},
    {T::Thumbnails, "\u25A6", "Thumbnails", nullptr},
    {T::Hand, "\u270B", "Hand", "Drag to move around a zoomed sheet"},
    {T::TextNote, "\U0001F4DD", "Text Note", "Click on a page to place a text note"},
    {T::FullScreen, "\u26F6", "Full Screen", "Full Screen (F11)"},
}};

// Shared by toolbar_action, which stores it in pending_note, and toolbar_button_state, which
// compares with it; the button is therefore not lit for another pending preset.
constexpr const char* kTextNote = "Text Note";

// Prints every side; true only when the sheets went out (or the PDF file was written), so
// that nothing closes the window after a cancelled or failed job.
bool print_sheets(App& app) { return print_all(app); }

}  // namespace

std::span<const ToolbarButtonDef> toolbar_buttons() { return kButtons; }

// Each pair holds whether the button is enabled, then whether it is lit as selected.
ToolbarButtonState toolbar_button_state(const App& app, ToolbarItem item) {
    switch (item) {
        case T::Bypass:
            return {true, app.settings.bypass};
        case T::Previous:
            return {app.current_side > 0, false};
        case T::Next:
            // Adding to the index instead of subtracting from the size keeps an empty list right:
            // 0 + 1 < 0 is false, while an unsigned 0 - 1 would wrap to a huge number.
            return {app.current_side + 1 < app.sides.size(), false};
        case T::Delete:
            return {app.selected_page.has_value() || app.selected_note.has_value(), false};
        case T::Rotate:
            return {!app.sides.empty(), false};
        case T::Undo:
            return {!app.undo_stack.empty(), false};
        case T::Redo:
            return {!app.redo_stack.empty(), false};
        case T::Thumbnails:
            return {true, app.show_thumbnails};
        case T::Hand:
            return {true, app.hand_tool};
        case T::TextNote:
            return {true, app.pending_note == kTextNote};
        case T::FullScreen:
            return {true, app.full_screen};
        // Items without a case, such as Print or Settings, are enabled at all times and not lit. A
        // new item ends up here too until it gets a case.
        default:
            return {true, false};
    }
}

// The enabled state is not checked here, so a caller other than the toolbar has to consult
// toolbar_button_state itself. previous_zoom matters for the two zoom items only.
void toolbar_action(App& app, ToolbarItem item, GuiFrame* window, float previous_zoom) {
    switch (item) {
        case T::Print:
            // Outside a print job the window stays open after printing.
            if (print_sheets(app) && app.print_job_mode) close_after_print(app, window);
            break;
        case T::PrintAndClose:
            // Unlike Print, this closes outside a print job as well, but still only when printing
            // reported success.
            if (print_sheets(app)) close_after_print(app, window);
            break;
        case T::Bypass:
            app.settings.bypass = !app.settings.bypass;
            // Needed here because side_panel_ui notices only changes made while the Layout tab is
            // being drawn.
            bump(app);
            break;
        case T::Save:
            run_command(app, Command::Save, window);
            break;
        case T::Pdf:
            run_command(app, Command::CreatePdf, window);
            break;
        case T::Open:
            run_command(app, Command::Open, window);
            break;
        case T::Settings:
            app.show_settings = true;
            break;
        case T::Previous:
            run_command(app, Command::PreviousSide, window);
            break;
        case T::Next:
            run_command(app, Command::NextSide, window);
            break;
        case T::Delete:
            run_command(app, Command::DeleteSelection, window);
            break;
        case T::Rotate:
            run_command(app, Command::Rotate, window);
            break;
        case T::NewPage:
            insert_blank_page(app);
            break;
        case T::Undo:
            run_command(app, Command::Undo, window);
            break;
        case T::Redo:
            run_command(app, Command::Redo, window);
            break;
        case T::ZoomIn:
        case T::ZoomOut:
            zoom_step(app, item == T::ZoomIn, previous_zoom);
            break;
        case T::Thumbnails:
            app.show_thumbnails = !app.show_thumbnails;
            // Reset in both directions, so that an offset dragged in one view does not carry over
            // to the other.
            app.pan = PanOffset{};
            break;
        case T::Hand:
            app.hand_tool = !app.hand_tool;
            break;
        case T::TextNote:
            // A first click drops any other pending preset; only then does a click choose it.
            if (app.pending_note) {
                app.pending_note.reset();
            } else {
                app.pending_note = kTextNote;
            }
            break;
        case T::FullScreen:
            // Flipped before the command is chosen, so the test below sees the new state: from a
            // normal window the flag becomes true and EnterFullScreen is sent. In the other order
            // the command would be the opposite one.
            app.full_screen = !app.full_screen;
            run_command(app, app.full_screen ? Command::EnterFullScreen : Command::LeaveFullScreen,
                        window);
            break;
    }
}

// Inserts behind the selected page, else at the end of the last job, else into a new job. The
// blank page takes the size of the current paper and becomes the selection, so repeated clicks add
// pages one behind the other.
void insert_blank_page(App& app) {
    const SizePt size = paper_size(app.settings.paper);
    Page page;
    page.id = app.job_list.issue_page_id();
    page.w = size.w;
    page.h = size.h;
    page.rotation = 0;
    page.content.value = PageContent::Blank{};
    // Kept aside because the page is moved into the list before its id is needed for the
    // selection.
    const std::uint64_t id = page.id;
    // Has to run before the list changes, so that the undo step holds the state without the new
    // page.
    push_undo(app);

    std::vector<Job>& jobs = app.job_list.jobs;
    const auto at =
        app.selected_page ? page_position(app.job_list, *app.selected_page) : std::nullopt;
    // Empty when no page is selected and also when page_position does not find the selected one;
    // both fall through to the last job.
    if (at) {
        std::vector<Page>& pages = jobs[at->first].pages;
        // The pair holds the job's index, then the page's index in that job. For page index 1 of
        // three the blank goes in at index 2; behind the last page the position equals end(),
        // which insert accepts.
        pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(at->second + 1), std::move(page));
    } else if (!jobs.empty()) {
        jobs.back().pages.push_back(std::move(page));
    } else {
        // Pages live inside jobs, so an empty list first needs a job to hold the page.
        jobs.push_back(Job{"untitled", {}});
        jobs.back().pages.push_back(std::move(page));
    }
    app.selected_page = id;
    bump(app);
}

void toolbar_ui(App& app, GuiFrame* window, float previous_zoom) {
    // Narrows only the horizontal gap; the vertical spacing is passed through unchanged.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2.0f, ImGui::GetStyle().ItemSpacing.y));
    // Every item starts from the row's top, whatever the one before it did.
    const float top = ImGui::GetCursorPosY();
    bool first = true;
    for (const ToolbarButtonDef& def : kButtons) {
        if (!first) ImGui::SameLine();
        first = false;
        ImGui::SetCursorPosY(top);
        // Read after the actions of the buttons before it.
        const ToolbarButtonState state = toolbar_button_state(app, def.item);
        const ButtonResponse response =
            toolbar_button(def.icon, def.label, state.enabled, state.selected);
        if (response.hovered && def.tooltip) {
            ImGui::BeginTooltip();
            ImGui::TextUnformatted(def.tooltip);
            ImGui::EndTooltip();
        }
        // Runs in the middle of the row: buttons further right show the result in this frame,
        // while the clicked one, already drawn, shows it in the next. A click on Thumbnails thus
        // lights its button one frame later.
        if (response.clicked) toolbar_action(app, def.item, window, previous_zoom);
        if (def.separator_after) {
            ImGui::SameLine();
            // Centred on the buttons' height.
            const float offset = (toolbar_button_size(def.label).y - kToolbarSeparatorHeight) / 2;
            // With buttons 50 high and a separator of 30, the offset is 10. The next button sets
            // the cursor back to the row's top.
            ImGui::SetCursorPosY(top + offset);
            toolbar_separator();
        }
    }
    ImGui::PopStyleVar();
}

void toolbar_panel_contents(App& app, GuiFrame* window, float previous_zoom) {
    toolbar_ui(app, window, previous_zoom);
}

}  // namespace qb
