/*
 * Turns the laid-out sides into an ordered list of pages and sends them to a printer, or hands the
 * layout to the PDF export. print_all runs three steps in turn: prepare_print rebuilds the layout
 * and copies what printing needs into a PrintRun, send_print works from that copy alone, and
 * apply_print_outcome writes the result back to the application state. Pages travel as indices
 * into the side list, so an order is only valid with the sides it was built from. send_print
 * splits the order by printer-job number, and print_side_image draws a page when the print
 * pipeline asks for it.
 */
#include "printing/print_command.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "export/pdf_export.h"
#include "loaders/pdf_loader.h"
#include "render/content_painter.h"

namespace qb {

namespace {

constexpr std::string_view kPdfPrinter = "Create PDF file";

// Side sizes are in points, 72 to the inch, so 595 points at 200 dpi become 1653 pixels. The clamp
// keeps a tiny side at one pixel or more and caps a huge one before the cast to an integer.
std::optional<Pixmap> blank_page(const SheetSide& side, float dpi) {
    const float s = dpi / 72.0f;
    const auto px = [](float v) {
        return static_cast<std::uint32_t>(std::clamp(std::round(v), 1.0f, 32767.0f));
    };
    auto p = Pixmap::create(px(side.width * s), px(side.height * s));
    if (!p) return std::nullopt;
    p->fill(Rgba8{255, 255, 255, 255});
    return std::move(*p);
}

// A page that came from a PDF file and is not turned, drawn afresh from the file.
std::optional<Pixmap> bypass_page(const JobList& jobs, const SheetSide& side, float dpi) {
    // An empty result here means the shortcut does not apply rather than that printing failed:
    // print_side_image then falls back to render_sheet.
    if (side.cells.empty() || !side.cells.front().page_id) return std::nullopt;
    const Page* page = page_by_id(jobs, *side.cells.front().page_id);
    if (!page || page->rotation != 0) return std::nullopt;
    const auto* image = std::get_if<PageContent::Image>(&page->content.value);
    if (!image || !image->index) return std::nullopt;
    auto drawn = render_pdf_page(image->path, *image->index, dpi);
    // The result is wrapped twice, and both layers must hold something before the double
    // dereference below.
    if (!drawn || !*drawn) return std::nullopt;
    return image_to_pixmap(**drawn, kMaxPageSidePx);
}

}  // namespace

// Neither index is checked: `index` must be below pages.size(), and the page's side must lie
// within `sides`.
std::optional<Pixmap> print_side_image(const PrintPageSource& source, std::size_t index,
                                       float dpi) {
    const SpoolPage& page = source.pages[index];
    const SheetSide& side = source.sides[page.side];
    if (page.blank) return blank_page(side, dpi);
    if (source.bypass) {
        if (auto fresh = bypass_page(source.jobs, side, dpi)) return fresh;
    }
    auto image = render_sheet(source.jobs, side, page.side, dpi / 72.0f, source.context);
    if (!image) return std::nullopt;
    return std::move(image->pixmap);
}

// Cells without a page never match, and an empty selection matches no side, unlike an absent
// selection in prepare_print, which takes them all.
bool side_has_selected_page(const SheetSide& side, std::span<const std::uint64_t> selection) {
    return std::ranges::any_of(side.cells, [&](const SideCell& cell) {
        return cell.page_id && std::ranges::find(selection, *cell.page_id) != selection.end();
    });
}

// The result ascends, which copy_order relies on to find a sheet's back right after its front.
std::vector<std::size_t> selected_side_indices(std::span<const SheetSide> sides,
                                               std::span<const std::uint64_t> selection) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < sides.size(); ++i) {
        if (side_has_selected_page(sides[i], selection)) out.push_back(i);
    }
    return out;
}

// For sides 0 (front) and 1 (back) of one sheet and 2 (front) of the next, the units are {0, 1}
// and {2, blank}. Two collated copies give 0, 1, 2, blank, 0, 1, 2, blank; uncollated they give 0,
// 1, 0, 1, 2, blank, 2, blank.
std::vector<SpoolPage> copy_order(std::span<const SheetSide> sides,
                                  std::span<const std::size_t> indices, std::uint32_t copies,
                                  bool collate) {
    // Only the chosen sides are asked, and one two-faced side among them makes every unit two
    // pages long, so that fronts and backs stay in step.
    const bool two_faces = std::ranges::any_of(
        indices, [&](std::size_t i) { return sides[i].face != SideFace::OneSided; });
    using Unit = std::vector<SpoolPage>;
    std::vector<Unit> units;
    if (!two_faces) {
        for (std::size_t i : indices) units.push_back({SpoolPage{i}});
    } else {
        // Sides of one sheet are next to each other, front first; the indices ascend.
        for (std::size_t k = 0; k < indices.size(); ++k) {
            const std::size_t i = indices[k];
            const bool pair = sides[i].face == SideFace::Front && k + 1 < indices.size() &&
                              sides[indices[k + 1]].face == SideFace::Back &&
                              sides[indices[k + 1]].sheet_index == sides[i].sheet_index;
            if (pair) {
                units.push_back({SpoolPage{i}, SpoolPage{indices[k + 1]}});
                // The back was taken together with its front, so the loop must not visit it again.
                ++k;
            } else if (sides[i].face == SideFace::Back) {
                // The blank goes first to keep a lone back on the second face. It carries the same
                // side index, which gives it that side's size and printer job.
                units.push_back({SpoolPage{i, true}, SpoolPage{i}});
            } else {
                units.push_back({SpoolPage{i}, SpoolPage{i, true}});
            }
        }
    }
    // Unit is spelled out because a template argument cannot be deduced through the conversion
    // from vector to span.
    const std::vector<Unit> repeated = collate ? collated_copy_order<Unit>(units, copies)
                                               : uncollated_copy_order<Unit>(units, copies);
    std::vector<SpoolPage> out;
    for (const Unit& unit : repeated) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

std::vector<std::uint64_t> printer_job_indices(std::span<const SheetSide> sides,
                                               std::span<const SpoolPage> order) {
    std::vector<std::uint64_t> out;
    out.reserve(order.size());
    for (const SpoolPage& p : order) out.push_back(sides[p.side].printer_job);
    return out;
}

bool side_in_printer_job(std::span<const SheetSide> sides, std::size_t side,
                         std::uint64_t printer_job) {
    return sides[side].printer_job == printer_job;
}

// Filters without reordering, so copies and front/back pairs stay as copy_order laid them out.
std::vector<SpoolPage> sides_of_printer_job(std::span<const SheetSide> sides,
                                            std::span<const SpoolPage> order,
                                            std::uint64_t printer_job) {
    std::vector<SpoolPage> out;
    for (const SpoolPage& p : order) {
        if (side_in_printer_job(sides, p.side, printer_job)) out.push_back(p);
    }
    return out;
}

DuplexMode print_duplex(const LayoutSettings& s) {
    // The order of the tests matters: bypass wins over a booklet, and a booklet is short-edge even
    // when double_sided is off.
    if (s.bypass) return DuplexMode::Unchanged;
    if (s.layout == LayoutMode::Booklet) return DuplexMode::ShortEdge;
    if (!s.double_sided) return DuplexMode::Unchanged;
    return s.binding == Binding::LongSide ? DuplexMode::LongEdge : DuplexMode::ShortEdge;
}

std::string spool_document_name(const JobList& jobs, std::span<const SheetSide> sides,
                                std::span<const SpoolPage> pages) {
    if (pages.empty()) return "untitled";
    for (const SideCell& cell : sides[pages.front().side].cells) {
        if (!cell.page_id) continue;
        // The first cell with a page decides; if its job index is out of range, later cells are
        // not tried.
        if (cell.job_index < jobs.jobs.size()) return jobs.jobs[cell.job_index].name;
        return "untitled";
    }
    return "untitled";
}

std::variant<bool, PrintRun> prepare_print(
    PrintTarget app, std::optional<std::span<const std::uint64_t>> selection) {
    LayoutState& state = app.layout;
    // Must come first: the page total and the sides read below are those of the rebuilt layout.
    layout_rebuild(state);
    const std::size_t page_total = total_pages(state.job_list);
    if (page_total == 0) {
        app.status = "There is nothing to print.";
        return false;
    }
    const std::span<const SheetSide> sides = state.sides;
    std::vector<std::size_t> indices;
    if (selection) {
        indices = selected_side_indices(sides, *selection);
    } else {
        for (std::size_t i = 0; i < sides.size(); ++i) indices.push_back(i);
    }
    const std::string printer = state.settings.printer;
    if (printer.empty() || printer == kPdfPrinter) {
        return create_pdf(state, app.letterheads, app.fonts, app.status);
    }

    PrintRun run;
    // A copy count of 0 prints one copy.
    const std::uint32_t copies = std::max<std::uint32_t>(1, state.settings.copies);
    run.order = copy_order(sides, indices, copies, state.settings.collate);
    run.device_settings = device_settings_for(app.printers, printer);
    run.dpi = state.settings.bypass ? kBypassPrintDpi : kPrintDpi;
    // Drawing only reads the document, the fonts and the picture cache, as the export's does;
    // a page drawn afresh from its file in bypass is drawn in order.
    run.plan.concurrent = !state.settings.bypass;
    // Depends on run.dpi, so it has to follow the line that sets it.
    run.plan.pages_in_flight = layout_sides_in_flight(state, run.dpi);
    run.sheets = sheet_count(sides) * copies;
    run.pages = page_total * copies;
    // The indices in run.order stay valid for this copy because the layout has not changed since
    // they were made.
    run.layout = state;
    run.letterheads.assign(app.letterheads.begin(), app.letterheads.end());
    run.fonts = app.fonts;
    return run;
}

PrintOutcome send_print(const PrintRun& run) {
    const LayoutState& state = run.layout;
    const std::span<const SheetSide> sides = state.sides;
    const std::string& printer = state.settings.printer;
    std::vector<std::uint64_t> jobs = printer_job_indices(sides, run.order);
    // std::unique only drops neighbouring duplicates, hence the sort: 2, 1, 1, 2 becomes 1, 2.
    // Spool jobs therefore go out in ascending number.
    std::ranges::sort(jobs);
    jobs.erase(std::unique(jobs.begin(), jobs.end()), jobs.end());
    const DuplexMode duplex = print_duplex(state.settings);

    std::size_t sent = 0;
    for (std::uint64_t p : jobs) {
        const std::vector<SpoolPage> pages = sides_of_printer_job(sides, run.order, p);
        const std::string document = spool_document_name(state.job_list, sides, pages);
        const RenderContext context = make_render_context(state, run.letterheads, run.fonts);
        // Borrows `pages` and `context`, which must outlive the print call below. With a
        // concurrent plan several threads draw through it at once.
        const PrintPageSource source{pages, state.settings.bypass, sides, state.job_list, context};
        PrintRequest request;
        request.printer = printer;
        request.document = document;
        if (run.device_settings)
            request.settings = std::span<const std::uint8_t>(*run.device_settings);
        request.dpi = run.dpi;
        request.duplex = duplex;
        auto printed = print_pages_gdi(
            request, pages.size(),
            [&](std::size_t i, float r) { return print_side_image(source, i, r); }, run.plan);
        // Spool jobs already finished stay sent, but the outcome's sheet and page counts remain 0.
        if (!printed) return {false, printed.error()};
        // Counts pages written to the printer, blank faces included; pages that could not be drawn
        // are left out.
        sent += *printed;
    }
    return {true, fmt::format("Printing to {}: {} side(s) sent", printer, sent), run.sheets,
            run.pages};
}

void apply_print_outcome(PrintTarget app, PrintOutcome outcome) {
    if (outcome.sent) {
        app.sheets_printed += outcome.sheets;
        app.pages_printed += outcome.pages;
    }
    app.status = std::move(outcome.status);
}

bool print_all(PrintTarget app, std::optional<std::span<const std::uint64_t>> selection) {
    auto prepared = prepare_print(app, selection);
    // A bool means prepare_print has already settled the matter and set the status, so nothing is
    // left to send.
    if (const bool* done = std::get_if<bool>(&prepared)) return *done;
    PrintOutcome outcome = send_print(std::get<PrintRun>(prepared));
    const bool sent = outcome.sent;
    apply_print_outcome(app, std::move(outcome));
    return sent;
}

}  // namespace qb
