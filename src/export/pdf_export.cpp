/*
 * Turns the laid-out sheet sides into pictures and writes them as a PDF. create_pdf asks for a
 * path, then gives write_pdf a SheetSource that draws a side when its index is requested, so the
 * sides need not all be in memory together. How many may be drawn at once follows from the largest
 * side's drawing bytes and the picture memory already held. render_sheets runs the same source in
 * order on the calling thread.
 */
#include "export/pdf_export.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <variant>

#include "base/utf8.h"
#include "base/worker_pool.h"
#include "model/picture_budget.h"
#include "platform/file_dialogs.h"
#include "platform/files.h"
#include "render/content_painter.h"
#include "render/sheet_renderer.h"

namespace qb {

namespace {

// The sheet holds the side's own pixmap: the encoder reads Cairo's rows as they are.
RenderedSheet to_rendered(SideImage&& image, const SheetSide& side) {
    // The size is read before the pixmap is moved out below; width and height are in pixels, the
    // _pt fields in points.
    RenderedSheet out;
    out.width = image.pixmap.width();
    out.height = image.pixmap.height();
    out.width_pt = side.width;
    out.height_pt = side.height;
    out.pixmap = std::make_shared<Pixmap>(std::move(image.pixmap));
    return out;
}

// Bytes of the shrunk copies that drawing the job list's pictures makes, each picture once.
std::uint64_t prepared_copy_bytes(const JobList& jobs) {
    std::unordered_set<std::uint64_t> seen;
    std::uint64_t bytes = 0;
    for (const Job& job : jobs.jobs) {
        for (const Page& page : job.pages) {
            const auto* image = std::get_if<PageContent::Image>(&page.content.value);
            // insert().second is true only for a serial not met before, so a picture used on three
            // pages is counted once.
            if (image && image->image && seen.insert(image->image->serial).second) {
                bytes += prepared_copy_bytes(*image->image);
            }
        }
    }
    return bytes;
}

}  // namespace

// The budget is one side plus a tenth of what drawing one at a time would hold, or what is left of
// the floor if that is more. With 900 MB held and 100 MB per side, the first is 100 + 1000 / 10 =
// 200 MB, the bytes of two sides.
unsigned export_sides_in_flight(std::uint64_t side_bytes, std::uint64_t held_bytes) {
    const std::uint64_t one_at_a_time = held_bytes + side_bytes;
    // The comparison keeps the unsigned subtraction from wrapping when more than the floor is
    // already held.
    const std::uint64_t floor_left =
        held_bytes < kExportSidesFloorBytes ? kExportSidesFloorBytes - held_bytes : 0;
    const std::uint64_t budget = std::max(side_bytes + one_at_a_time / 10, floor_left);
    return unsigned(items_in_flight(side_bytes, budget, kMaxPoolThreads));
}

// Sized by the costliest side, because several like it may be drawn at the same time.
unsigned layout_sides_in_flight(const LayoutState& state, float dpi) {
    std::uint64_t side_bytes = 0;
    for (const SheetSide& side : state.sides) {
        side_bytes = std::max(
            side_bytes, side_drawing_bytes(state.job_list, side, state.settings, dpi / 72.0f));
    }
    // The pictures stay, and so do the drawing cache's shrunk copies of the largest ones.
    return export_sides_in_flight(side_bytes,
                                  picture_bytes_in_use() + prepared_copy_bytes(state.job_list));
}

// The returned source refers to `state`, which must outlive it and keep its sides unchanged while
// it is in use; the render context is shared by copies of the source.
SheetSource export_sheet_source(LayoutState& state, std::span<const LetterheadDef> letterheads,
                                const RenderFonts& fonts, float dpi) {
    // Must come first: the context, the count and the thread number below are all taken from the
    // rebuilt state.
    layout_rebuild(state);
    auto context =
        std::make_shared<const RenderContext>(make_render_context(state, letterheads, fonts));
    SheetSource source;
    source.count = state.sides.size();
    // Drawing only reads the document, the fonts and the picture cache, which is shared
    // safely, so sides are drawn on the encoding threads too; the file is the same.
    source.concurrent = true;
    source.threads = layout_sides_in_flight(state, dpi);
    // Sides are measured in points, 72 to the inch, so 144 dpi gives a scale of 2.
    source.render = [&state, context,
                     scale = dpi / 72.0f](std::size_t i) -> std::optional<RenderedSheet> {
        const SheetSide& side = state.sides[i];
        auto image = render_sheet(state.job_list, side, i, scale, *context);
        if (!image) return std::nullopt;
        return to_rendered(std::move(*image), side);
    };
    return source;
}

std::vector<RenderedSheet> render_sheets(LayoutState& state,
                                         std::span<const LetterheadDef> letterheads,
                                         const RenderFonts& fonts, float dpi) {
    const SheetSource source = export_sheet_source(state, letterheads, fonts, dpi);
    std::vector<RenderedSheet> sheets;
    for (std::size_t i = 0; i < source.count; ++i) {
        // A side that could not be drawn is left out, so the result can be shorter than the side
        // list and its indices need not match.
        if (auto sheet = source.render(i)) sheets.push_back(std::move(*sheet));
    }
    return sheets;
}

bool create_pdf(LayoutState& state, std::span<const LetterheadDef> letterheads,
                const RenderFonts& fonts, std::string& status) {
    if (total_pages(state.job_list) == 0) {
        status = "There is nothing to save.";
        return false;
    }
    const std::string title = pdf_title(state.job_list);
    // The outer result carries a dialog failure, the inner one is empty when the user cancels;
    // hence the two checks and the double dereference.
    auto chosen = save_file_dialog({"PDF file", {"pdf"}}, suggested_pdf_name(title));
    if (!chosen) {
        status = dialog_error_status(chosen.error());
        return false;
    }
    if (!*chosen) return false;  // cancelled: nothing changes, not even the status
    const std::filesystem::path& path = **chosen;
    auto written = write_pdf(export_sheet_source(state, letterheads, fonts, kPdfDpi), path, title);
    if (!written) {
        status = fmt::format("Unable to create the file \"{}\" {}.", path_to_text(path),
                             in_brackets(written.error()));
        return false;
    }
    status = fmt::format("Created PDF file {} ({} sheets)", path_to_text(path), *written);
    return true;
}

}  // namespace qb
