// The printers of the machine as the program keeps them: the destination list without the
// program's own printer, and per printer the device settings the user chose (the print
// server's option text), cached in memory and kept in one file per printer in the per-user
// data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/worker_message.h"
#include "platform/printers.h"

namespace qb {

// The printer fields of the application state.
struct PrinterState {
    std::vector<std::string> printers;  // installed printers without the program's own
    bool own_printer_installed = false;
    // Printer name (exact text) to device settings; entries are never removed during a run.
    std::map<std::string, std::vector<std::uint8_t>> device_settings;
    bool printer_dialog_open = false;  // a printer settings dialog is showing
};

// The program's own printer: "quirebind" in any ASCII letter case.
bool is_own_printer(std::string_view name);

// Removes the program's own printer from the names, keeping the order of the rest.
void filter_own_printer(std::vector<std::string>& names);

// Lists the printers again: `printers` without the program's own, `own_printer_installed`.
// The chosen printer of the layout settings is left alone.
void refresh_printers(PrinterState& state);

// Two lower-case hexadecimal digits per byte, in order.
std::string hex_encode(std::span<const std::uint8_t> bytes);
std::string hex_encode(std::string_view bytes);

// printer-<hex of the name's bytes>.bin in the per-user data folder. Creates nothing.
std::filesystem::path printer_settings_path(std::string_view printer);

// Stored device settings of the printer: the cache first, else its file (a successful read,
// also of an empty file, is cached). None when neither has any; a failed read caches nothing.
std::optional<std::vector<std::uint8_t>> device_settings_for(PrinterState& state,
                                                             const std::string& printer);

// What a PrinterSettings message does: clears `printer_dialog_open`; with settings, writes
// the printer's file (replacing it) and caches them, which hold for this run even when the
// file could not be written. Returns the status text, none when it stays as it is.
std::optional<std::string> apply_printer_settings(PrinterState& state, PrinterSettings message);

// A printer name as it can be shown: invalid UTF-8 and control characters become U+FFFD.
std::string printer_display_name(std::string_view name);

}  // namespace qb
