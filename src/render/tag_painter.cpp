/*
 * Lays out the items of a page tag and hands the text to a sink, which does the drawing. Each
 * item's text is expanded into lines, its position fixes the first baseline, and a line goes out
 * either as one turned watermark or as up to three aligned parts. Baselines and margins are in
 * points and are multiplied by s on the way out, while text widths are measured at the pixel size
 * and must not be scaled again.
 */
#include "render/tag_painter.h"

#include <cmath>
#include <string>
#include <vector>

#include "render/text.h"

namespace qb {

namespace {

constexpr float kEdgeGap = 22;        // first header and last footer baseline from the edge
constexpr float kSideMargin = 36;     // left and right ends of the aligned parts
constexpr float kTurnHeight = 0.35f;  // turning centre of a part above its baseline, × size
constexpr float kWatermarkOpacity = 0.35f;

// Empty parts add no space, so a left part "A" and a right part "B" give "A B" when the centre is
// empty.
std::string watermark_text(const AlignedLine& line) {
    std::string out;
    for (const std::string* part : {&line.left, &line.center, &line.right}) {
        if (part->empty()) continue;
        if (!out.empty()) out += ' ';
        out += *part;
    }
    return out;
}

}  // namespace

void draw_page_tag(Pixmap& pixmap, const PageTag& tag, float s, float w, float h,
                   const RenderFonts& fonts, const PlaceholderContext& context, TextSink& text,
                   const PlaceholderSources& sources) {
    for (const TagItem& item : tag.items) {
        const std::vector<AlignedLine> lines =
            expand_placeholders(item.text, context, tag.bates_width, sources);
        const float n = static_cast<float>(lines.size());
        const float step = 1.25f * item.size;
        float b0 = 0;
        switch (item.position) {
            case TagPosition::Header:
                b0 = item.size + kEdgeGap;
                break;
            case TagPosition::Footer:
                // Worked back from the last line: with h 800, size 12 and three lines the step is
                // 15, so b0 is 778 - 30 = 748 and the last baseline lands on 778.
                b0 = (h - kEdgeGap) - step * (n - 1);
                break;
            case TagPosition::Watermark:
                b0 = h / 2 - 0.5f * step * (n - 1);
                break;
        }
        const Font& font = item.bold ? *fonts.bold : *fonts.regular;
        const float size = item.size * s;
        for (std::size_t m = 0; m < lines.size(); ++m) {
            const AlignedLine& line = lines[m];
            const float b = b0 + static_cast<float>(m) * step;
            if (item.position == TagPosition::Watermark) {
                // Turned counter-clockwise for a positive angle, centred on its line.
                text.text_rotated(pixmap, font, size, watermark_text(line), w / 2 * s, b * s,
                                  -item.angle, item.color, kWatermarkOpacity);
                continue;
            }
            // left_end and tw are in pixels. A turned part is placed by its centre, hence the half
            // width and the lift above the baseline.
            const auto place = [&](const std::string& part, float left_end, float tw) {
                if (std::fabs(item.angle) > 0.01f) {
                    text.text_rotated(pixmap, font, size, part, left_end + tw * 0.5f,
                                      b * s - kTurnHeight * size, -item.angle, item.color, 1);
                } else {
                    text.text(pixmap, font, size, part, left_end, b * s, item.color, 1);
                }
            };
            if (!line.left.empty()) {
                place(line.left, kSideMargin * s, text_width(font, size, line.left));
            }
            if (!line.center.empty()) {
                const float tw = text_width(font, size, line.center);
                place(line.center, (w * s - tw) * 0.5f, tw);
            }
            if (!line.right.empty()) {
                const float tw = text_width(font, size, line.right);
                place(line.right, (w - kSideMargin) * s - tw, tw);
            }
        }
    }
}

}  // namespace qb
