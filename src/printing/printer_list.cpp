/*
 * Keeps the printer names and their chosen settings in a PrinterState, with a settings file per
 * printer behind the in-memory map. device_settings_for() fills the map from the file on first
 * use, and apply_printer_settings() updates both when a dialog ends. File names come from the hex
 * form of the printer name, while status texts use its display form.
 */
#include "printing/printer_list.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "base/ascii.h"
#include "base/utf8.h"
#include "model/user_data.h"
#include "platform/files.h"

namespace qb {

bool is_own_printer(std::string_view name) { return ascii_iequals(name, "quirebind"); }

void filter_own_printer(std::vector<std::string>& names) { std::erase_if(names, is_own_printer); }

void refresh_printers(PrinterState& state) {
    PrinterList list = list_printers();
    // Must run before the filter, which removes the very names it looks for.
    state.own_printer_installed = std::ranges::any_of(list.names, is_own_printer);
    filter_own_printer(list.names);
    state.printers = std::move(list.names);
}

std::string hex_encode(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        // High half first: 0xA7 gives "a" (10) and then "7".
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

std::string hex_encode(std::string_view bytes) {
    return hex_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Hex keeps slashes and other special characters of a name out of the path, and different names
// get different files: "A/4" becomes printer-412f34.bin.
std::filesystem::path printer_settings_path(std::string_view printer) {
    return user_data_dir() / ("printer-" + hex_encode(printer) + ".bin");
}

std::optional<std::vector<std::uint8_t>> device_settings_for(PrinterState& state,
                                                             const std::string& printer) {
    if (auto cached = state.device_settings.find(printer); cached != state.device_settings.end()) {
        return cached->second;
    }
    // Settings are a short option text; anything larger is not ours.
    auto text = read_regular_file(printer_settings_path(printer), kMaxOptionTextBytes);
    if (!text) return std::nullopt;
    std::vector<std::uint8_t> bytes(text->begin(), text->end());
    state.device_settings[printer] = bytes;
    return bytes;
}

std::optional<std::string> apply_printer_settings(PrinterState& state, PrinterSettings message) {
    state.printer_dialog_open = false;
    // No settings means the dialog changed nothing, so file and cache stay as they are, but the
    // open flag is already cleared.
    if (!message.device_settings) return std::nullopt;
    const std::filesystem::path path = printer_settings_path(message.printer);
    // A failure to create the folder is not reported here; the status text depends on the result
    // of the write below.
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    const auto written = write_file_atomic(path, *message.device_settings);
    // Taken before the next statement moves the name into the map.
    const std::string shown = printer_display_name(message.printer);
    state.device_settings[std::move(message.printer)] = std::move(*message.device_settings);
    if (!written) {
        return fmt::format("Printer settings for {} could not be saved: {}", shown,
                           written.error());
    }
    return fmt::format("Printer settings for {} saved", shown);
}

std::string printer_display_name(std::string_view name) {
    const std::string text = decode_utf8_lossy(name);
    std::string shown;
    shown.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const char32_t c = next_char(text, i);
        // Covers the control ranges below 0x20 and from 0x7F to 0x9F; 0xA0 is kept. A tab becomes
        // U+FFFD, while other characters are copied as the bytes next_char() stepped over.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            append_utf8(shown, 0xFFFD);
        } else {
            shown.append(text, start, i - start);
        }
    }
    return shown;
}

}  // namespace qb
