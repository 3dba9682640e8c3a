/*
 * Lists the page tags and edits the selected one, with its numbering and its lines. In each frame
 * the selected tag is copied twice: one copy is changed by the widgets, the other stays as the
 * reference. At the end apply_tag_edit compares them and either deletes the tag, writes the
 * changed copy back or does nothing. The tag in use and the selected tag are indices into
 * app.page_tags, so both are recomputed when a tag is deleted. Actions that change the list of
 * lines wait until the loop over the lines has ended.
 */
#include "app/panels/page_tags_tab.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/panels/widgets.h"

namespace qb {

namespace {

// Indexed by the numeric value of TagApply and cast back from it in page_tag_grid, so the order of
// the texts must follow the enum.
constexpr std::array<std::string_view, 4> kApplyChoices = {"each page", "first page only",
                                                           "each sheet", "first sheet only"};
constexpr std::array<std::pair<const char*, TagPosition>, 3> kPositions = {{
    {"Header", TagPosition::Header},
    {"Watermark", TagPosition::Watermark},
    {"Footer", TagPosition::Footer},
}};

}  // namespace

// A value outside the table gives an empty text rather than a read past its end.
std::string_view tag_apply_text(TagApply apply) {
    const auto i = static_cast<std::size_t>(apply);
    return i < kApplyChoices.size() ? kApplyChoices[i] : std::string_view();
}

void add_new_page_tag(App& app) {
    PageTag tag;
    // Numbered from the list's length: with two tags present the new one is "New page tag 3". The
    // name is only a label; tags are addressed by index.
    tag.name = fmt::format("New page tag {}", app.page_tags.size() + 1);
    tag.apply = TagApply::EachPage;
    tag.starting_on = 1;
    tag.start_number = 1;
    tag.bates_width = 0;
    tag.reset_each_job = false;
    tag.items.push_back(
        TagItem{TagPosition::Header, "<Right><JobName>", 9.0f, 0.0f, {0, 0, 0}, false});
    app.page_tags.push_back(std::move(tag));
    app.selected_tag = static_cast<std::uint32_t>(app.page_tags.size() - 1);
}

void use_selected_tag(App& app) {
    app.settings.use_page_tag = true;
    app.settings.page_tag = app.selected_tag;
    bump(app);
}

TagItem new_tag_line() {
    return TagItem{TagPosition::Footer, "<Center>Page <Page>", 9.0f, 0.0f, {0, 0, 0}, false};
}

void apply_tag_edit(App& app, const PageTag& edited, const PageTag& reference, bool delete_tag) {
    // Kept in a local because selected_tag is rewritten below while the old index is still needed.
    const std::size_t i = app.selected_tag;
    // The length before the erase, which the index corrections are based on.
    const std::size_t count = app.page_tags.size();
    if (i >= count) return;
    if (delete_tag) {
        app.page_tags.erase(app.page_tags.begin() + static_cast<std::ptrdiff_t>(i));
        // With tag 3 in use and tag 1 deleted, the index becomes 2. If the deleted tag is the one
        // in use there is no result, so the index goes to 0 and the flag is cleared.
        const auto in_use = index_after_removal(app.settings.page_tag, i, count);
        app.settings.page_tag = in_use.value_or(0);
        if (!in_use) app.settings.use_page_tag = false;
        // The deleted tag is the selected one, so the selection falls back to the first tag. In a
        // list that is now empty, index 0 is out of range and the tab draws no editor.
        app.selected_tag =
            static_cast<std::uint32_t>(index_after_removal(app.selected_tag, i, count).value_or(0));
        bump(app);
        // Edits made in the same frame are dropped along with the tag.
        return;
    }
    // The tab calls this in each frame it shows a tag; without this test it would bump in each of
    // them.
    if (edited == reference) return;
    app.page_tags[i] = edited;
    bump(app);
}

namespace {

constexpr float kRowHeight = 22.0f;

void page_tag_buttons(App& app) {
    if (ImGui::Button("New page tag")) add_new_page_tag(app);
    remember_target("New page tag");
    ImGui::SameLine();
    if (ImGui::Button("Use this tag")) use_selected_tag(app);
    remember_target("Use this tag");
}

// The grid's label column: the labels, then the controls from one left edge.
class LabelColumn {
  public:
    // Measures the labels with the current font, so it has to be built inside a frame. With the
    // cursor at 8 and a widest label of 110, the controls start at 8 + 110 + 6 = 124.
    explicit LabelColumn(std::initializer_list<const char*> labels) {
        float widest = 0.0f;
        for (const char* label : labels) widest = std::max(widest, ImGui::CalcTextSize(label).x);
        x_ = ImGui::GetCursorPosX() + widest + 6.0f;
    }
    void label(const char* text) const {
        ImGui::AlignTextToFramePadding();
        plain_text(text);
        ImGui::SameLine(x_);
    }

  private:
    float x_ = 0.0f;
};

void page_tag_grid(PageTag& tag) {
    // Changes the spacing for this grid only; the pop at the end must be reached on every path.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 4.0f));
    const LabelColumn column(
        {"Name", "Apply to", "Starting on", "Start numbering at", "Bates field width"});
    column.label("Name");
    text_field("##name", 160.0f, tag.name);
    column.label("Apply to");
    const auto current = static_cast<std::size_t>(tag.apply);
    // Without a matching entry no row of the combo is marked as current, and the tag keeps its
    // value until the user picks one.
    const std::optional<std::size_t> shown_index =
        current < kApplyChoices.size() ? std::optional(current) : std::nullopt;
    if (auto picked =
            choice_combo("apply", 140.0f, tag_apply_text(tag.apply), kApplyChoices, shown_index)) {
        // Written only on a pick; the entry's index is the enum's value.
        tag.apply = static_cast<TagApply>(*picked);
    }
    column.label("Starting on");
    drag_whole("##starting-on", 80.0f, tag.starting_on, 0.25f, 1, 9999);
    remember_target("Starting on");
    column.label("Start numbering at");
    drag_whole("##start-number", 80.0f, tag.start_number, 0.25f, 1, 999999);
    remember_target("Start numbering at");
    column.label("Bates field width");
    drag_whole("##bates-width", 80.0f, tag.bates_width, 0.25f, 0, 12);
    remember_target("Bates field width");
    ImGui::PopStyleVar();
}

void tag_item_position_choice(TagPosition& position) {
    for (std::size_t i = 0; i < kPositions.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        if (ImGui::RadioButton(kPositions[i].first, position == kPositions[i].second)) {
            position = kPositions[i].second;
        }
    }
}

// The menu adds the placeholder at the end of the text, not at the text cursor.
void placeholder_menu(std::string& text, bool first_line) {
    // EndPopup may be called only when BeginPopup returned true, hence the early return while the
    // menu is closed.
    if (!ImGui::BeginPopup("placeholders")) return;
    for (std::size_t i = 0; i < kPlaceholders.size(); ++i) {
        const std::string label(kPlaceholders[i]);
        if (ImGui::Button(label.c_str())) {
            text += kPlaceholders[i];
            ImGui::CloseCurrentPopup();
        }
        if (first_line) remember_target(kPlaceholders[i]);
    }
    ImGui::EndPopup();
}

void tag_item_text_row(std::string& text, bool first_line) {
    text_field("##text", 180.0f, text);
    ImGui::SameLine();
    // The popup's name is combined with the ID stack, so the line's PushID gives each line its own
    // menu. OpenPopup and BeginPopup must therefore run at the same ID level.
    if (ImGui::Button("Insert")) ImGui::OpenPopup("placeholders");
    // The lines share the same button names, so only the first line's buttons are remembered.
    if (first_line) remember_target("Insert");
    placeholder_menu(text, first_line);
}

// Returns true when "Remove this line" was clicked.
bool tag_item_style_row(TagItem& item, bool first_line) {
    ImGui::AlignTextToFramePadding();
    plain_text("Size");
    ImGui::SameLine();
    drag_decimal("##size", 42.0f, item.size, 1.0f, 4.0f, 200.0f, "%.1f");
    ImGui::SameLine();
    plain_text("Angle");
    ImGui::SameLine();
    drag_decimal("##angle", 42.0f, item.angle, 1.0f, -90.0f, 90.0f, "%.1f");
    ImGui::SameLine();
    colour_button("##color", item.color);
    ImGui::SameLine();
    ImGui::Checkbox("bold", &item.bold);
    ImGui::SameLine();
    // Only reported to the caller, which is still looping over the items and holds a reference to
    // this one.
    const bool remove = ImGui::SmallButton("\u2716");
    hover_text("Remove this line");
    if (first_line) remember_target("Remove this line");
    return remove;
}

void tag_edit_buttons(PageTag& tag, bool& delete_tag) {
    // Runs after the loop over the lines, so the push_back cannot upset a reference in it; the new
    // line is first drawn in the next frame.
    if (ImGui::Button("Add line")) tag.items.push_back(new_tag_line());
    remember_target("Add line");
    ImGui::SameLine();
    if (ImGui::Button("Delete page tag")) delete_tag = true;
    remember_target("Delete page tag");
}

}  // namespace

void page_tags_tab_ui(App& app, bool dark) {
    section_heading("Page tags", dark);
    for (std::size_t i = 0; i < app.page_tags.size(); ++i) {
        if (list_row(app.page_tags[i].name, app.selected_tag == i, static_cast<int>(i), kRowHeight)
                .clicked) {
            app.selected_tag = static_cast<std::uint32_t>(i);
        }
    }
    page_tag_buttons(app);
    if (app.selected_tag >= app.page_tags.size()) return;

    // After the buttons, so that a tag made in this frame is the one edited.
    const PageTag reference = app.page_tags[app.selected_tag];
    PageTag edited = reference;
    // Part of each widget's identity, so a field being typed in does not carry over when another
    // tag is selected.
    ImGui::PushID(static_cast<int>(app.selected_tag));
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    page_tag_grid(edited);
    ImGui::Checkbox("Reset page numbers for each job", &edited.reset_each_job);
    std::optional<std::size_t> remove_line;
    for (std::size_t k = 0; k < edited.items.size(); ++k) {
        // The lines use the same widget names; the index keeps their fields apart.
        ImGui::PushID(static_cast<int>(k));
        ImGui::Dummy(ImVec2(0.0f, 3.0f));
        ImGui::Separator();
        ImGui::Dummy(ImVec2(0.0f, 3.0f));
        TagItem& item = edited.items[k];
        tag_item_position_choice(item.position);
        tag_item_text_row(item.text, k == 0);
        if (tag_item_style_row(item, k == 0)) remove_line = k;
        ImGui::PopID();
    }
    if (remove_line) {
        edited.items.erase(edited.items.begin() + static_cast<std::ptrdiff_t>(*remove_line));
    }
    bool delete_tag = false;
    tag_edit_buttons(edited, delete_tag);
    ImGui::PopID();
    apply_tag_edit(app, edited, reference, delete_tag);
}

}  // namespace qb
