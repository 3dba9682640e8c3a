// The machine's printers, through the print server: the queues it knows, the user's default
// printer, and what one printer supports, with the settings chosen for a printer kept as an
// option text ("media=iso_a4_210x297mm print-quality=5").
//
// Every call that talks to the server is bounded in time: a server that is gone or does not
// answer gives empty results (or an error) within the limit, never a caller that waits for
// ever. The calls may run on any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qb {

inline constexpr std::chrono::milliseconds kPrinterListLimit{3000};
inline constexpr std::chrono::milliseconds kPrinterQueryLimit{5000};

// Bounds on what a server can make us hold.
inline constexpr std::size_t kMaxPrinters = 4096;
inline constexpr std::size_t kMaxPrinterNameBytes = 1024;
inline constexpr std::size_t kMaxOptionChoices = 512;
inline constexpr std::size_t kMaxOptionTextBytes = 64 * 1024;

struct PrinterList {
    std::vector<std::string> names;  // every queue, in the server's order, duplicates kept
    std::string default_name;        // the user's default; empty when none or unknown
};

// The queues and the user's default printer: the default of the user's lpoptions file, else
// of the machine's lpoptions file, else the server's. Never fails: a server that cannot be
// reached or does not answer in time gives empty results.
PrinterList list_printers(std::chrono::milliseconds limit = kPrinterListLimit);

// Makes `name` the user's default printer, as `lpoptions -d` does (the user's own lpoptions
// file; no administrator rights). False when the server does not know the printer or the file
// cannot be written.
bool set_default_printer(std::string_view name = "Quirebind",
                         std::chrono::milliseconds limit = kPrinterListLimit);

// One value of an option, with the text to show for it.
struct PrinterChoice {
    std::string value;  // as the option text holds it: "iso_a4_210x297mm", "5", "600dpi"
    std::string label;  // "A4", "High", "600 dpi"
};

// One option of a printer and its values, in the printer's order.
struct PrinterOption {
    std::string name;   // "media", "media-source", "print-quality", …
    std::string label;  // "Paper", "Paper source", "Print quality", …
    std::vector<PrinterChoice> choices;
    std::string default_value;  // the printer's default, or the first choice
};

// What a printer supports of the options below, each with at least one value; options the
// printer does not report are left out. In this order: media, media-source, media-type,
// print-quality, print-color-mode, printer-resolution, output-bin, sides.
struct PrinterCapabilities {
    std::vector<PrinterOption> options;
};

std::expected<PrinterCapabilities, std::string> printer_capabilities(
    std::string_view name, std::chrono::milliseconds limit = kPrinterQueryLimit);

// The option text without the options the printer does not support (now): stored settings
// that a changed printer no longer takes are dropped when they are used.
std::expected<std::string, std::string> supported_options(
    std::string_view name, std::string_view option_text,
    std::chrono::milliseconds limit = kPrinterQueryLimit);

using PrinterOptionList = std::vector<std::pair<std::string, std::string>>;

// The options of an option text, sorted by name; a later value of the same name replaces an
// earlier one. At most kMaxOptionTextBytes of the text are read.
PrinterOptionList parse_printer_options(std::string_view option_text);

// The option text for the options, quoted where a value needs it, so that
// parse_printer_options gives them back.
std::string format_printer_options(const PrinterOptionList& options);

}  // namespace qb
