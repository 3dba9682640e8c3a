/*
 * Draws the body of the Settings window and carries out the commands behind its buttons.
 * settings_window adds the sections from top to bottom in each frame, and the small row functions
 * above it either edit App in place or call a command when clicked. Commands report through
 * app.status, except the appearance choice, which takes effect directly. Changes to layout
 * settings come back as a flag, since the caller has to react to them. Saving sheet pictures runs
 * from start to end in one call, with the dialogs first and the drawing after them.
 */
#include "app/panels/settings_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include <array>
#include <system_error>
#include <utility>
#include <vector>

#include "app/commands.h"
#include "app/panels/widgets.h"
#include "app/run_command.h"
#include "app/ui/ui_text.h"
#include "app/update_start.h"
#include "base/utf8.h"
#include "export/pdf_export.h"
#include "export/sheet_picture.h"
#include "model/user_data.h"
#include "platform/file_dialogs.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/printers.h"
#include "update/update_info.h"

namespace qb {

namespace {

// Both the messages and set_default_printer use this name, so a change here also changes which
// printer is made the default.
constexpr std::string_view kOwnPrinterName = "Quirebind";

// appearance.txt holds one short word; anything longer is not ours.
constexpr std::uintmax_t kMaxAppearanceFileBytes = 4096;

// What the update location field takes.
constexpr std::size_t kMaxUpdateLocationBytes = 4096;

// Grows the string under a text field as the toolkit asks.
int resize_string(ImGuiInputTextCallbackData* data) {
    // The toolkit may call back for other events too; only the resize event says that the buffer
    // must change its length.
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        // BufTextLen leaves out the terminating NUL, which std::string keeps by itself after its
        // last character.
        text->resize(static_cast<std::size_t>(data->BufTextLen));
        // The resize may have moved the string's memory, so the toolkit must get the new address
        // or it would go on writing to the old one.
        data->Buf = text->data();
    }
    return 0;
}

// A one-line text field bound to `text`, with `hint` while it is empty.
bool text_field(const char* id, float width, std::string& text, const char* hint) {
    // Cutting before the field is drawn keeps the buffer size passed below at 4097 bytes or less,
    // the NUL included.
    if (text.size() > kMaxUpdateLocationBytes) text.resize(kMaxUpdateLocationBytes);
    ImGui::SetNextItemWidth(width);
    // The toolkit writes the terminating NUL at size(): the string's own one is there.
    return ImGui::InputTextWithHint(id, hint, text.data(), text.size() + 1,
                                    ImGuiInputTextFlags_CallbackResize, resize_string, &text);
}

// Works on a copy of the current choice and compares it at the end. The file is therefore written
// only when the choice changes, not in each frame that draws the row.
void appearance_choice(App& app, GuiFrame* window) {
    ImGui::AlignTextToFramePadding();
    plain_text("Mode");
    ThemeChoice choice = app.theme;
    const std::array<std::pair<const char*, ThemeChoice>, 3> options{{
        {"Light", ThemeChoice::Light},
        {"Dark", ThemeChoice::Dark},
        {"From system", ThemeChoice::FromSystem},
    }};
    // The buttons compare with `choice`, not with app.theme, so those after a clicked one already
    // show the new state in this frame.
    for (const auto& [label, value] : options) {
        ImGui::SameLine();
        if (ImGui::RadioButton(label, choice == value)) choice = value;
    }
    if (choice != app.theme) choose_appearance(app, choice, window);
}

// Drawn only while the printer is installed. Removal is blocked while printer_setup_busy is set;
// making it the default is not.
void own_printer_actions(App& app) {
    if (ImGui::Button("Make it the default printer")) make_own_printer_default(app);
    ImGui::SameLine();
    ImGui::BeginDisabled(app.printer_setup_busy);
    if (ImGui::Button("Remove printer")) start_printer_removal(app);
    ImGui::EndDisabled();
}

// The installed flag decides between the two faces of the section. The install and remove buttons
// obey the same busy flag, so neither can be clicked while the other's work is marked as running.
void own_printer_section(App& app) {
    if (app.own_printer_installed) {
        plain_text(
            fmt::format("Installed: print to \"{}\" from any program and the job opens here.",
                        kOwnPrinterName));
        own_printer_actions(app);
    } else {
        plain_text("Not installed yet. Installing it lets every program print into Quirebind.");
        ImGui::BeginDisabled(app.printer_setup_busy);
        if (ImGui::Button("Install printer\u2026")) start_printer_install(app);
        ImGui::EndDisabled();
    }
}

// Refreshing goes through run_command instead of being done here, so the button shares the path of
// Command::RefreshPrinters.
void destination_printers_row(App& app, GuiFrame* window) {
    ImGui::AlignTextToFramePadding();
    plain_text(printers_found_text(app.printers.size()));
    ImGui::SameLine();
    if (ImGui::Button("Refresh (F5)")) run_command(app, Command::RefreshPrinters, window);
}

// Typing changes app.update_location directly; storing it is left to the "Save location" button in
// the row below.
void update_location_row(App& app) {
    ImGui::AlignTextToFramePadding();
    plain_text("Update location");
    ImGui::SameLine();
    text_field("##update-location", 230.0f, app.update_location, "web address or shared folder");
}

void update_buttons_row(App& app) {
    if (ImGui::Button("Save location")) save_update_location_command(app);
    ImGui::SameLine();
    if (ImGui::Button("Check for updates now")) check_for_updates_now(app);
}

void files_buttons_row(App& app) {
    if (ImGui::Button("Save sheets as PNG pictures\u2026")) save_sheet_pictures(app);
    ImGui::SameLine();
    if (ImGui::Button("Save session as\u2026")) save_session_command(app, true);
}

// The sheet picture paths of `count` sides that exist already.
std::size_t existing_pictures(const std::filesystem::path& chosen, std::size_t count) {
    std::size_t existing = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // With an error code, a failed lookup does not throw. Its type is then something other
        // than not_found, so a path that cannot be examined counts as existing and the user is
        // asked.
        std::error_code ec;
        // A dangling link would still be replaced: it counts.
        if (std::filesystem::symlink_status(sheet_picture_path(chosen, i, count), ec).type() !=
            std::filesystem::file_type::not_found) {
            ++existing;
        }
    }
    return existing;
}

}  // namespace

// Returns true only when the unit really changes: clicking the button that is already selected
// leaves `chosen` equal to `metric`. `metric` is written just before that return, so flag and
// value always agree.
bool units_choice(bool& metric) {
    ImGui::AlignTextToFramePadding();
    plain_text("Units");
    bool chosen = metric;
    ImGui::SameLine();
    if (ImGui::RadioButton("inches", !chosen)) chosen = false;
    ImGui::SameLine();
    if (ImGui::RadioButton("centimeters", chosen)) chosen = true;
    if (chosen == metric) return false;
    metric = chosen;
    return true;
}

// The number is edited in place, so the returned flag is how the caller learns that the layout
// settings changed.
bool sub_booklet_default_row(std::uint32_t& sheets) {
    ImGui::AlignTextToFramePadding();
    plain_text("Booklets: divide into sub-booklets of");
    ImGui::SameLine();
    const bool changed = drag_whole("##sub-booklet-default", 44.0f, sheets, 0.25f, 1, 50);
    ImGui::SameLine();
    plain_text("sheets");
    return changed;
}

void settings_window(App& app, GuiFrame* window, bool& settings_changed) {
    // Without a window there is no resolved mode to ask for, so only an explicit Dark choice gives
    // dark headings; FromSystem counts as light.
    const bool dark = window ? window->dark() : app.theme == ThemeChoice::Dark;

    section_heading("Appearance", dark);
    appearance_choice(app, window);

    section_heading("General", dark);
    // This is not a layout setting, so changing it leaves settings_changed alone.
    ImGui::Checkbox("Esc key closes the window", &app.esc_closes);
    // The flag is only ever raised here, never cleared, so the caller must start it at false.
    if (units_choice(app.settings.metric)) settings_changed = true;
    if (sub_booklet_default_row(app.settings.sub_booklet_sheets)) settings_changed = true;

    section_heading("Quirebind printer", dark);
    own_printer_section(app);

    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    section_heading("Destination printers", dark);
    destination_printers_row(app, window);

    section_heading("Updates", dark);
    plain_text(fmt::format("Version {}", CURRENT_VERSION));
    update_location_row(app);
    update_buttons_row(app);

    section_heading("Files", dark);
    files_buttons_row(app);

    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    if (ImGui::Button("About")) app.show_about = true;
}

std::string_view appearance_word(ThemeChoice choice) {
    switch (choice) {
        case ThemeChoice::Light:
            return "light";
        case ThemeChoice::Dark:
            return "dark";
        case ThemeChoice::FromSystem:
            break;
    }
    // FromSystem leaves the switch and ends here, which also gives any value outside the
    // enumeration a valid word.
    return "system";
}

std::filesystem::path appearance_file() { return user_data_dir() / "appearance.txt"; }

std::expected<void, std::string> write_appearance_file(ThemeChoice choice) {
    // The folder may not exist yet, and without it the write below has nowhere to go. Its error is
    // passed on and no write is tried.
    if (auto made = create_private_dirs(user_data_dir()); !made) {
        return std::unexpected(made.error());
    }
    return write_file_atomic(appearance_file(), appearance_word(choice));
}

ThemeChoice read_appearance_file() {
    auto text = read_regular_file(appearance_file(), kMaxAppearanceFileBytes);
    return text ? theme_choice_from_text(*text) : ThemeChoice::FromSystem;
}

// The running program changes first and the file last, so a failed write cannot hold back the
// visible change. `context` may be null, and then only app.theme and the file change.
void choose_appearance(App& app, ThemeChoice choice, GuiContext* context) {
    app.theme = choice;
    if (context) context->set_theme_preference(theme_preference_of(choice));
    // Not stored: the choice holds for this run only.
    (void)write_appearance_file(choice);
}

void make_own_printer_default(App& app) {
    app.status = set_default_printer(kOwnPrinterName) ? "Quirebind is now the default printer"
                                                      : "Could not change the default printer.";
}

void start_printer_removal(App& app) {
    // Set before the starter is called and left set when it succeeds, so the button stays disabled
    // while the worker runs.
    app.printer_setup_busy = true;
    // An empty starter is turned into an error of the same type as a failed start, so one branch
    // below handles both. The status then reads "Could not start removing the printer: Removing
    // the Quirebind printer is not available."
    std::expected<void, std::string> started =
        app.printer_remove_starter
            ? app.printer_remove_starter(app.worker_tx, app.redraw)
            : std::unexpected(std::string("Removing the Quirebind printer is not available."));
    if (!started) {
        // No worker, so no result will come to give the buttons back.
        app.printer_setup_busy = false;
        app.status = fmt::format("Could not start removing the printer: {}", started.error());
    }
}

std::string printers_found_text(std::size_t count) {
    return fmt::format("{} printer(s) found", count);
}

std::filesystem::path sheet_picture_path(const std::filesystem::path& chosen, std::size_t index,
                                         std::size_t count) {
    // A single side keeps exactly the name the user chose, which the save dialog has already asked
    // about.
    if (count == 1) return chosen;
    std::filesystem::path out = chosen;
    // The extension goes first so that the number lands before it: "sheet.png" with index 0 of 3
    // becomes "sheet", then "sheet-1.png". The += joins text to the name, where /= would start a
    // new path component.
    out.replace_extension();
    out += fmt::format("-{}.png", index + 1);
    return out;
}

void save_sheet_pictures(App& app) {
    // The result has three outcomes: an error, an empty value when the user cancels, and a path.
    // Only an error changes the status.
    auto chosen = save_file_dialog({"PNG pictures", {"png"}}, "sheet.png");
    if (!chosen) {
        app.status = dialog_error_status(chosen.error());
        return;
    }
    if (!*chosen) return;  // cancelled
    const std::filesystem::path& path = **chosen;

    // The dialog asked about the chosen name only; the numbered files beside it are asked
    // about here, all at once, before the sides are drawn.
    layout_rebuild(app);
    // The sides are counted after the rebuild, so the question covers the current layout. With one
    // side no numbered names arise and the question is skipped.
    if (const std::size_t sides = app.sides.size(); sides > 1) {
        if (const std::size_t existing = existing_pictures(path, sides); existing > 0) {
            const std::string question =
                fmt::format("{} of the {} sheet pictures already exist beside {}. Replace them?",
                            existing, sides, path_to_text(path.filename()));
            // A dialog that fails and an answer of no both stop here, before anything is drawn or
            // replaced.
            auto yes = question_dialog(question);
            if (!yes) {
                app.status = dialog_error_status(yes.error());
                return;
            }
            if (!*yes) return;
        }
    }
    std::vector<RenderedSheet> sheets =
        render_sheets(app, app.letterheads, app.fonts, kSheetPictureDpi);
    // The total is fixed before the loop because sheet_picture_path needs it to choose between the
    // plain name and numbered ones.
    const std::size_t count = sheets.size();
    std::size_t saved = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // A picture that cannot be written is left out of the count and the loop goes on: with one
        // failure among three, the status says "Saved 2 sheet picture(s)".
        if (save_sheet_picture(sheets[i], sheet_picture_path(path, i, count))) ++saved;
        // Each picture goes as soon as it is written.
        sheets[i] = RenderedSheet{};
    }
    app.status = fmt::format("Saved {} sheet picture(s)", saved);
}

}  // namespace qb
