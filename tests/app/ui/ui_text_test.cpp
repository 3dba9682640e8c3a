/*
 * Checks that interface text can be drawn and measured, including symbols the fonts lack. Such
 * symbols are drawn as vector shapes, so split_text_runs cuts a string into font text and single
 * symbols, and text_size counts both. The list of symbols drives two tests: each one needs a glyph
 * or a shape, and each shape has to fit its box. The fixture supplies an ImGui context with the
 * fonts loaded.
 */
#include "app/ui/ui_text.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "fixtures/headless_ui.h"

namespace qb {
namespace {

// A toolkit context with the interface fonts, without a window.
class UiText : public testing::HeadlessUi {};

// Every symbol the interface shows, from the toolbar, the bars, the preview and the panels.
const char32_t kInterfaceSymbols[] = {
    0x1F5B6, 0x23E9, 0x1F4BE, 0x1F4C4, 0x1F4C2, 0x2699, 0x23F4, 0x23F5,  0x1F5D1, 0x27F3,
    0x1F5CB, 0x2BAA, 0x2BAB,  0x1F50D, 0x1F50E, 0x25A6, 0x270B, 0x1F4DD, 0x26F6,  0x2714,
    0x25C0,  0x25B6, 0x2B06,  0x26A0,  0x2716,  0x2026, 0x00D7, 0x00B0,  0x2212,  0x00F7,
};

TEST_F(UiText, EverySymbolOfTheInterfaceCanBeDrawn) {
    ASSERT_TRUE(fonts_loaded_);
    for (float size : {10.5f, kUiFontSize, 21.0f, 28.0f}) {
        ImFont* font = ui_font_for_size(size);
        ASSERT_NE(font, nullptr);
        for (char32_t cp : kInterfaceSymbols) {
            // The range check comes first because a 16-bit ImWchar would cut 0x1F5B6 down to
            // 0xF5B6, another character. The lookup without fallback returns null for a missing
            // glyph instead of the replacement glyph.
            const bool glyph = cp <= 0xFFFF && font->FindGlyphNoFallback(static_cast<ImWchar>(cp));
            EXPECT_TRUE(glyph || is_vector_symbol(cp)) << std::hex << "U+" << unsigned(cp);
        }
    }
}

TEST_F(UiText, DefaultFontIsTheInterfaceSize) {
    ASSERT_TRUE(fonts_loaded_);
    EXPECT_EQ(ImGui::GetFont()->FontSize, kUiFontSize);
    // Fonts exist in a few fixed sizes. These results fit taking the next size up, 16 giving 21,
    // with 28 as the largest for anything beyond it.
    EXPECT_EQ(ui_font_for_size(10.5f)->FontSize, 11.0f);
    EXPECT_EQ(ui_font_for_size(16.0f)->FontSize, 21.0f);
    EXPECT_EQ(ui_font_for_size(40.0f)->FontSize, 28.0f);
}

TEST_F(UiText, RunsSplitAtVectorSymbols) {
    // The bytes are U+1F5B6, " Print ", U+2714 and U+23E9. Only the first and last are vector
    // symbols, so the text between them, check mark included, stays one run.
    const auto runs = split_text_runs("\xF0\x9F\x96\xB6 Print \xE2\x9C\x94\xE2\x8F\xA9");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_TRUE(runs[0].symbol);
    EXPECT_EQ(runs[0].code_point, 0x1F5B6u);
    EXPECT_FALSE(runs[1].symbol);
    EXPECT_EQ(runs[1].text, " Print \xE2\x9C\x94");  // the check mark is a font glyph
    EXPECT_TRUE(runs[2].symbol);
    EXPECT_EQ(runs[2].code_point, 0x23E9u);

    // Malformed and truncated sequences stay text; nothing is lost or read past the end.
    const std::string bad = "a\xF0\x9F\xC0z\xE2\x8F";
    // C0 cannot continue the sequence begun by F0 9F, and E2 8F lacks its third byte. Getting the
    // whole string back as one run shows that no byte was dropped or replaced.
    const auto bad_runs = split_text_runs(bad);
    ASSERT_EQ(bad_runs.size(), 1u);
    EXPECT_EQ(bad_runs[0].text, bad);
    EXPECT_TRUE(split_text_runs("").empty());
}

TEST_F(UiText, SizeCountsSymbolsAndLines) {
    const float size = 21.0f;
    // The four bytes are U+1F4BE. Its width must be near that of a square symbol, not that of four
    // separate characters.
    const ImVec2 icon = text_size("\xF0\x9F\x92\xBE", size);
    EXPECT_GT(icon.x, size * 0.5f);
    EXPECT_LE(icon.x, size * 1.2f);
    EXPECT_EQ(icon.y, size);

    const ImVec2 one = text_size("Open pictures", 16.0f);
    const ImVec2 two = text_size("No pages.\nOpen pictures", 16.0f);
    EXPECT_EQ(two.x, one.x);
    // Two lines of 16 each; the width is that of the wider line, here the second.
    EXPECT_EQ(two.y, 32.0f);
}

TEST_F(UiText, VectorSymbolsStayInsideTheirBox) {
    const float size = 28.0f;
    const ImVec2 c(100, 100);
    for (char32_t cp : kInterfaceSymbols) {
        if (!is_vector_symbol(cp)) continue;
        ImDrawList list(ImGui::GetDrawListSharedData());
        // A draw list made by hand, not by a window, needs its first command and a clip rectangle
        // set up before anything is drawn into it.
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        draw_vector_symbol(&list, cp, c, size, IM_COL32_WHITE);
        ASSERT_GT(list.VtxBuffer.Size, 0) << std::hex << unsigned(cp);
        // The corners start inverted so that the first vertex sets both. Around 100 with size 28,
        // the shape must lie between 86 and 114 and span more than 11.2 each way.
        ImVec2 lo(FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX);
        for (const ImDrawVert& v : list.VtxBuffer) {
            lo = ImVec2(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y));
            hi = ImVec2(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y));
        }
        // Within the glyph's advance and line height, and not a dot either.
        EXPECT_GE(lo.x, c.x - size * 0.5f) << std::hex << unsigned(cp);
        EXPECT_LE(hi.x, c.x + size * 0.5f) << std::hex << unsigned(cp);
        EXPECT_GE(lo.y, c.y - size * 0.5f) << std::hex << unsigned(cp);
        EXPECT_LE(hi.y, c.y + size * 0.5f) << std::hex << unsigned(cp);
        EXPECT_GT(hi.x - lo.x, size * 0.4f) << std::hex << unsigned(cp);
        EXPECT_GT(hi.y - lo.y, size * 0.4f) << std::hex << unsigned(cp);
    }
}

TEST_F(UiText, AlignmentPlacesTheBox) {
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const ImVec2 sz = text_size("sheet 3", 11.0f);
    // draw_text returns the top left corner it worked out: Center moves it left of 200 by half the
    // width, and Max puts the bottom edge at 50.
    const ImVec2 tl =
        draw_text(list, ImVec2(200, 50), Align::Center, Align::Max, "sheet 3", 11.0f, 0xFFFFFFFF);
    EXPECT_FLOAT_EQ(tl.x, 200 - sz.x / 2);
    EXPECT_FLOAT_EQ(tl.y, 50 - sz.y);
    const ImVec2 tl2 =
        draw_text(list, ImVec2(10, 20), Align::Min, Align::Min, "x", 12.0f, 0xFFFFFFFF);
    EXPECT_EQ(tl2.x, 10.0f);
    EXPECT_EQ(tl2.y, 20.0f);
}

}  // namespace
}  // namespace qb
