// The layout rendered for export, and the command that writes it as a PDF file.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "export/pdf_writer.h"
#include "export/rendered_sheet.h"
#include "layout/imposition.h"
#include "model/letterhead.h"
#include "render/font.h"

namespace qb {

// Dots per inch of the sides in a PDF file and in sheet pictures.
inline constexpr float kPdfDpi = 200.0f;
inline constexpr float kPictureDpi = 150.0f;

// The sides of the up-to-date imposition, rendered when asked for (from several threads at
// once if need be), as the print command renders them; a side that cannot be rendered is left
// out. `state`, `letterheads` and `fonts` must outlive the source and stay unchanged meanwhile.
SheetSource export_sheet_source(LayoutState& state, std::span<const LetterheadDef> letterheads,
                                const RenderFonts& fonts, float dpi);

// The export may always hold this much in all, pictures and sides in flight together: light
// documents keep their threads.
inline constexpr std::uint64_t kExportSidesFloorBytes = std::uint64_t{256} << 20;

// How many sides may be drawn at once: each holds `side_bytes` while drawn, next to
// `held_bytes` that stay (the document's pictures and their drawing copies); the peak stays
// within 1.1 times that of drawing one side at a time, or within kExportSidesFloorBytes.
unsigned export_sides_in_flight(std::uint64_t side_bytes, std::uint64_t held_bytes);

// How many sides of the up-to-date layout may be drawn at `dpi` and held at once within that
// budget, next to the document's pictures.
unsigned layout_sides_in_flight(const LayoutState& state, float dpi);

// Every side that could be rendered, in order.
std::vector<RenderedSheet> render_sheets(LayoutState& state,
                                         std::span<const LetterheadDef> letterheads,
                                         const RenderFonts& fonts, float dpi);

// Asks for a destination, writes the layout as a PDF file and reports in `status`. True only
// when the file was written.
bool create_pdf(LayoutState& state, std::span<const LetterheadDef> letterheads,
                const RenderFonts& fonts, std::string& status);

}  // namespace qb
