/*
 * Runs the printer settings dialog between a worker thread and the frame function.
 * open_printer_settings starts a detached worker; the worker's request arrives through the shared
 * printer_dialog_owner and is taken up by printer_settings_window. The request then stays in
 * app.printer_dialog over many frames while the user chooses, with the choices stored in the
 * request itself. OK or Cancel sends the answer back under the request's serial and clears it,
 * after which the next request can be taken.
 */
#include "app/panels/printer_settings_window.h"

#include <imgui.h>

#include <thread>
#include <utility>

#include "app/app.h"
#include "printing/printer_list.h"

namespace qb {

namespace {

constexpr float kLabelWidth = 120.0f;
constexpr float kComboWidth = 260.0f;
constexpr float kButtonWidth = 80.0f;

// Reads the rectangle of the item drawn last, so it must directly follow its button. Edges at 100
// and 180 give a centre of 140.
void remember_centre(float& x, float& y) {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    x = (min.x + max.x) * 0.5f;
    y = (min.y + max.y) * 0.5f;
}

// One combo row; returns nothing, the choice is stored in place.
void option_row(const PrinterOption& option, std::size_t& chosen, int id) {
    // The combos are all named "##choice"; the row's number tells them apart.
    ImGui::PushID(id);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(ui_label_text(option.label).c_str());
    ImGui::SameLine(kLabelWidth);
    ImGui::SetNextItemWidth(kComboWidth);
    // An index past the list falls back to the first choice. The next line reads that entry, so an
    // option needs at least one choice.
    if (chosen >= option.choices.size()) chosen = 0;
    const std::string shown = ui_label_text(option.choices[chosen].label);
    if (ImGui::BeginCombo("##choice", shown.c_str())) {
        for (std::size_t j = 0; j < option.choices.size(); ++j) {
            const bool selected = j == chosen;
            // The index after "##" is not shown but keeps choices with equal labels separate.
            const std::string label =
                ui_label_text(option.choices[j].label) + "##" + std::to_string(j);
            if (ImGui::Selectable(label.c_str(), selected)) chosen = j;
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

}  // namespace

std::string ui_label_text(std::string_view text) {
    std::string shown = printer_display_name(text);
    // Puts a space inside each "##" and searches again from the same place, so that overlapping
    // marks are caught: "###" becomes "# ##" and then "# # #".
    for (std::size_t at = shown.find("##"); at != std::string::npos; at = shown.find("##", at)) {
        shown.insert(at + 1, " ");
    }
    return shown;
}

std::string printer_settings_title(std::string_view printer) {
    return "Printer settings for " + ui_label_text(printer);
}

bool open_printer_settings(App& app) {
    const std::string printer = app.settings.printer;
    if (printer.empty() || printer == "Create PDF file" || app.printer_dialog_open) return false;
    auto stored = device_settings_for(app, printer);
    // Set before the thread starts, so a second call is already refused.
    app.printer_dialog_open = true;
    // The dialog needs a window to show it; without one the worker answers "cancelled".
    std::shared_ptr<PrinterDialogOwner> owner;
    if (app.ui_context) owner = app.printer_dialog_owner.owner();
    // std::thread copies or moves its arguments, so the detached worker does not refer to this
    // function's locals after it has returned.
    std::thread(printer_properties_thread, app.worker_tx, printer, std::move(stored), app.redraw,
                std::move(owner))
        .detach();
    return true;
}

void printer_settings_window(App& app) {
    PrinterSettingsDialog& dialog = app.printer_dialog;
    // A new request is taken only when none is on screen.
    if (!dialog.request) {
        auto request = app.printer_dialog_owner.owner()->take_request();
        if (!request) return;
        dialog.request = std::move(*request);
    }
    PrinterDialogRequest& request = *dialog.request;
    // A fixed identity, whatever the printer's name holds.
    const std::string title = printer_settings_title(request.printer) + "###printer-settings";
    // Opened again whenever it is not open, so the window stays up as long as its request is
    // unanswered.
    if (!ImGui::IsPopupOpen(title.c_str())) ImGui::OpenPopup(title.c_str());
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(
            title.c_str(), nullptr,
            ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
        return;
    }
    // Gives each option exactly one choice index: missing ones start at 0, surplus ones are cut
    // off.
    request.chosen.resize(request.options.size(), 0);
    if (request.options.empty()) ImGui::TextUnformatted("This printer has no settings to choose.");
    for (std::size_t i = 0; i < request.options.size(); ++i) {
        option_row(request.options[i], request.chosen[i], static_cast<int>(i));
    }
    ImGui::Spacing();
    // Two levels: the outer one is empty while no button was clicked, the inner one is empty for
    // Cancel. Assigning nullopt to the outer one would mean "no click", hence emplace.
    std::optional<std::optional<std::string>> answer;
    if (ImGui::Button("OK", ImVec2(kButtonWidth, 0.0f)))
        answer.emplace(chosen_option_text(request));
    remember_centre(dialog.ok_x, dialog.ok_y);
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(kButtonWidth, 0.0f))) answer.emplace(std::nullopt);
    remember_centre(dialog.cancel_x, dialog.cancel_y);
    if (answer) {
        // Before the reset, which destroys the request that the serial is read from.
        app.printer_dialog_owner.owner()->answer(request.serial, std::move(*answer));
        dialog.request.reset();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace qb
