/*
 * Draws two prompt rows, each a symbol, a sentence and its buttons, and turns clicks into request
 * flags. The panel functions read the App and pass fields of PromptRequests by reference to the
 * row functions, which set a flag on a click and otherwise leave it alone. Nothing here clears a
 * flag, so the caller has to supply fresh ones for each frame. The sentences come from functions
 * that make no toolkit calls.
 */
#include "app/panels/prompts.h"

#include <fmt/format.h>
#include <imgui.h>

#include "app/panels/widgets.h"
#include "update/update_info.h"

namespace qb {
namespace {

constexpr std::string_view kOwnPrinterName = "Quirebind";

// A button that reports no clicks while disabled.
bool prompt_button(const char* label, bool enabled) {
    // BeginDisabled opens a scope even when its argument is false, so EndDisabled has to run in
    // both cases.
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Button(label);
    ImGui::EndDisabled();
    return clicked && enabled;
}

// The row's symbol and sentence, aligned with the buttons after them.
void prompt_text(std::string_view symbol, Rgb symbol_colour, std::string_view sentence) {
    ImGui::AlignTextToFramePadding();
    coloured_text(symbol, symbol_colour);
    ImGui::SameLine();
    // Notes come from the update location: shown as they are, on the bar's one line.
    const std::string line = single_line(sentence);
    ImGui::TextUnformatted(line.data(), line.data() + line.size());
}

}  // namespace

std::string update_sentence(std::string_view version, std::string_view notes) {
    if (notes.empty()) {
        return fmt::format("Quirebind {} is available (you have {}).", version, CURRENT_VERSION);
    }
    return fmt::format("Quirebind {} is available (you have {}): {}", version, CURRENT_VERSION,
                       notes);
}

std::string install_printer_sentence() {
    return fmt::format(
        "The \"{}\" printer is not installed. Install it to print into Quirebind from any "
        "program.",
        kOwnPrinterName);
}

void update_prompt(std::string_view version, std::string_view notes, bool update_running,
                   bool& update_now_requested, bool& update_later_requested) {
    prompt_text("\u2B06", palette(ui_is_dark()).information, update_sentence(version, notes));
    ImGui::SameLine();
    // One identifier for both texts, so that the button stays the same widget.
    if (prompt_button(update_running ? "Updating\u2026###update-now" : "Update now###update-now",
                      !update_running)) {
        update_now_requested = true;
    }
    ImGui::SameLine();
    // This text stays the same, so unlike the button before it the label can serve as the
    // identifier.
    if (prompt_button("Later", !update_running)) update_later_requested = true;
}

void install_printer_prompt(bool printer_setup_busy, bool& install_requested) {
    prompt_text("\u26A0", palette(ui_is_dark()).accent, install_printer_sentence());
    ImGui::SameLine();
    if (prompt_button(
            printer_setup_busy ? "Installing\u2026###install" : "Install printer###install",
            !printer_setup_busy)) {
        install_requested = true;
    }
}

void update_prompt_panel(const App& app, PromptRequests& requests) {
    // Without update information the row stays empty and neither request is touched.
    if (!app.update_info) return;
    update_prompt(app.update_info->version, app.update_info->notes, app.update_running,
                  requests.update_now, requests.update_later);
}

void install_prompt_panel(const App& app, PromptRequests& requests) {
    // Whether the printer is missing is not checked here; the caller decides when this row
    // appears.
    install_printer_prompt(app.printer_setup_busy, requests.install_printer);
}

}  // namespace qb
