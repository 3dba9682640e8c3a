// The print command: the layout's sides (all, or those holding chosen pages) ordered for the
// copies and collation, split into spool jobs by their printer-job numbers and sent to the
// chosen printer, the sides drawn while the ones before them are sent; "Create PDF file" (or
// no printer) writes the PDF file instead. Adds to the running counters and reports in the
// status text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "layout/imposition.h"
#include "model/document.h"
#include "model/letterhead.h"
#include "printing/print_job.h"
#include "printing/printer_list.h"
#include "render/font.h"
#include "render/pixmap.h"
#include "render/sheet_renderer.h"

namespace qb {

inline constexpr float kPrintDpi = 200.0f;
inline constexpr float kBypassPrintDpi = 300.0f;

// One page of a spool job: side `side`, or a blank page of its size standing for the missing
// face of that side's sheet.
struct SpoolPage {
    std::size_t side = 0;
    bool blank = false;
    friend bool operator==(const SpoolPage&, const SpoolPage&) = default;
};

// The parts of the application state the command reads and writes.
struct PrintTarget {
    LayoutState& layout;
    PrinterState& printers;
    std::span<const LetterheadDef> letterheads;
    const RenderFonts& fonts;
    std::string& status;
    std::uint64_t& sheets_printed;
    std::uint64_t& pages_printed;
};

// Prints the layout, or only the sides that hold one of the `selection`'s pages. True when it
// went to the printer or into a PDF file that was written.
bool print_all(PrintTarget app, std::optional<std::span<const std::uint64_t>> selection);

// The same in steps, so that the sending can run on a thread of its own while the window goes
// on: what print_all reads, owned, with the order of the pages and what the counters grow by.
struct PrintRun {
    LayoutState layout;  // the jobs, settings, page tags and sides as they were
    std::vector<LetterheadDef> letterheads;
    RenderFonts fonts;
    std::optional<std::vector<std::uint8_t>> device_settings;
    std::vector<SpoolPage> order;  // every page of every spool job, in printing order
    float dpi = 200;
    PrintPlan plan;
    std::uint64_t sheets = 0;
    std::uint64_t pages = 0;
};
struct PrintOutcome {
    bool sent = false;
    std::string status;
    std::uint64_t sheets = 0;  // what the counters grow by, once sent
    std::uint64_t pages = 0;
};
// On the state's thread: the checks, and the PDF file for "Create PDF file", whose result it
// gives (the status set); else the print to send.
std::variant<bool, PrintRun> prepare_print(PrintTarget app,
                                           std::optional<std::span<const std::uint64_t>> selection);
// On any thread: sends every spool job; the first failure ends it.
PrintOutcome send_print(const PrintRun& run);
// Back on the state's thread: the status text, and the counters once the print was sent.
void apply_print_outcome(PrintTarget app, PrintOutcome outcome);

// What a spool job's page source sees; all borrowed.
struct PrintPageSource {
    std::span<const SpoolPage> pages;  // this spool job's pages in printing order
    bool bypass = false;
    std::span<const SheetSide> sides;
    const JobList& jobs;
    const RenderContext& context;
};

// Page `index` of the spool job at `dpi`: in bypass a PDF page that is not turned is drawn
// afresh from its file; every other side is drawn by the sheet rasteriser. None when it
// cannot be drawn.
std::optional<Pixmap> print_side_image(const PrintPageSource& source, std::size_t index, float dpi);

// The list operations of the command.

bool side_has_selected_page(const SheetSide& side, std::span<const std::uint64_t> selection);
std::vector<std::size_t> selected_side_indices(std::span<const SheetSide> sides,
                                               std::span<const std::uint64_t> selection);

// 1, 2, 3, 1, 2, 3 for two copies.
template <class T>
std::vector<T> collated_copy_order(std::span<const T> items, std::uint32_t copies) {
    std::vector<T> out;
    out.reserve(items.size() * copies);
    for (std::uint32_t c = 0; c < copies; ++c) out.insert(out.end(), items.begin(), items.end());
    return out;
}

// 1, 1, 2, 2, 3, 3 for two copies.
template <class T>
std::vector<T> uncollated_copy_order(std::span<const T> items, std::uint32_t copies) {
    std::vector<T> out;
    out.reserve(items.size() * copies);
    for (const T& item : items) out.insert(out.end(), copies, item);
    return out;
}

// The order of the pages for `copies` copies of the sides at `indices`. A one-sided layout
// repeats the sides themselves; a double-sided one or a booklet repeats whole sheets (front,
// back), so that every sheet keeps its own two faces: a face that is not printed (a group
// that ends on a front, a sheet of which only one face holds a chosen page) becomes a blank
// page.
std::vector<SpoolPage> copy_order(std::span<const SheetSide> sides,
                                  std::span<const std::size_t> indices, std::uint32_t copies,
                                  bool collate);

std::vector<std::uint64_t> printer_job_indices(std::span<const SheetSide> sides,
                                               std::span<const SpoolPage> order);
bool side_in_printer_job(std::span<const SheetSide> sides, std::size_t side,
                         std::uint64_t printer_job);
std::vector<SpoolPage> sides_of_printer_job(std::span<const SheetSide> sides,
                                            std::span<const SpoolPage> order,
                                            std::uint64_t printer_job);

// Short-edge for a booklet, else the binding's edge when double-sided, else unchanged; always
// unchanged in bypass.
DuplexMode print_duplex(const LayoutSettings& settings);

// The spool job's name: the job of the first page of its first side's first cell that holds
// one, "untitled" when there is none.
std::string spool_document_name(const JobList& jobs, std::span<const SheetSide> sides,
                                std::span<const SpoolPage> pages);

}  // namespace qb
