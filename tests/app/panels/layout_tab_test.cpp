// The Layout tab: which controls take input, the gutter's units, the layout tiles, and the
// whole side panel drawn in a toolkit context without a window, with scripted pointer input.
#include "app/panels/layout_tab.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/panels/regions.h"
#include "app/panels/side_panel.h"
#include "fixtures/headless_ui.h"
#include "model/page_tag.h"

namespace qb {
namespace {

// Tests the Layout tab at two levels: free functions called on hand-built LayoutSettings values,
// then the whole side panel run frame by frame on one App. The first group compares what
// layout_controls, the text helpers, the unit conversion and click_layout_tile give for chosen
// settings. The SidePanel fixture writes pointer state into the toolkit, opens a frame and draws;
// its tests then read settings, generation and dirty to see whether an edit happened. The tile
// tests first draw with the pointer off the panel, then look up a tile's centre and click there.
LayoutSettings with_layout(LayoutMode mode) {
    LayoutSettings s;
    s.layout = mode;
    return s;
}

TEST(LayoutControls, BookletAndOneUpRules) {
    // The second argument is the dialog_open flag that PrinterSettingsButton varies; false here
    // leaves the answer to the settings alone.
    LayoutControls booklet = layout_controls(with_layout(LayoutMode::Booklet), false);
    EXPECT_FALSE(booklet.across);
    EXPECT_FALSE(booklet.repeat_pages);
    EXPECT_FALSE(booklet.borders);
    EXPECT_FALSE(booklet.border_style);
    EXPECT_TRUE(booklet.right_to_left);
    EXPECT_TRUE(booklet.gutters);
    EXPECT_TRUE(booklet.sub_booklets_row);
    EXPECT_FALSE(booklet.sub_booklet_sheets);  // until sub-booklets are ticked

    LayoutControls one_up = layout_controls(with_layout(LayoutMode::OneUp), false);
    EXPECT_FALSE(one_up.across);
    EXPECT_FALSE(one_up.repeat_pages);
    EXPECT_FALSE(one_up.right_to_left);
    EXPECT_FALSE(one_up.gutters);
    EXPECT_FALSE(one_up.gutter_value);
    EXPECT_TRUE(one_up.borders);
    EXPECT_FALSE(one_up.sub_booklets_row);

    // Ticked options do not open what the layout closes.
    LayoutSettings s = with_layout(LayoutMode::OneUp);
    s.use_gutter = true;
    EXPECT_FALSE(layout_controls(s, false).gutter_value);
    // A fresh value drops the gutter tick, so the booklet checks see defaults plus the two ticks
    // below and nothing left from one-up.
    s = with_layout(LayoutMode::Booklet);
    s.use_borders = true;
    s.use_sub_booklets = true;
    EXPECT_FALSE(layout_controls(s, false).border_style);
    EXPECT_TRUE(layout_controls(s, false).sub_booklet_sheets);
}

TEST(LayoutControls, GridLayoutsOpenThePageOrder) {
    for (LayoutMode mode : {LayoutMode::TwoUp, LayoutMode::FourUp, LayoutMode::EightUp}) {
        // Both options are ticked because gutter_value and border_style need the tick as well as
        // an open layout; without the ticks a false would say nothing about the grid.
        LayoutSettings s = with_layout(mode);
        s.use_gutter = true;
        s.use_borders = true;
        const LayoutControls c = layout_controls(s, false);
        EXPECT_TRUE(c.across && c.repeat_pages && c.right_to_left) << static_cast<int>(mode);
        EXPECT_TRUE(c.gutter_value && c.border_style) << static_cast<int>(mode);
        EXPECT_FALSE(c.sub_booklets_row) << static_cast<int>(mode);
    }
}

TEST(LayoutControls, EachOptionFollowsItsCheckbox) {
    struct Case {
        const char* name;
        void (*set)(LayoutSettings&);
        // A pointer to member lets one loop read a different flag per row, through .*c.control.
        // The setters are lambdas without captures, so they convert to the plain function pointer
        // above.
        bool LayoutControls::*control;
    };
    const Case cases[] = {
        {"binding", [](LayoutSettings& s) { s.double_sided = true; }, &LayoutControls::binding},
        {"lightness", [](LayoutSettings& s) { s.lighten = true; }, &LayoutControls::lightness},
        {"letterhead", [](LayoutSettings& s) { s.use_letterhead = true; },
         &LayoutControls::letterhead_combo},
        {"page tag", [](LayoutSettings& s) { s.use_page_tag = true; },
         &LayoutControls::page_tag_combo},
        {"smart", [](LayoutSettings& s) { s.use_margins = true; }, &LayoutControls::smart_margins},
        {"enlarge", [](LayoutSettings& s) { s.use_margins = true; }, &LayoutControls::enlarge},
        {"job separation", [](LayoutSettings& s) { s.use_separate_jobs = true; },
         &LayoutControls::job_separation},
    };
    for (const Case& c : cases) {
        // Two-up is used because one-up, booklet and bypass close some rows by themselves. The
        // value is rebuilt for every row, so a tick from one row cannot open the control of the
        // next.
        LayoutSettings s = with_layout(LayoutMode::TwoUp);
        // The control has to be closed before the tick, otherwise the true below would not show
        // that the checkbox opened it.
        EXPECT_FALSE(layout_controls(s, false).*c.control) << c.name;
        c.set(s);
        EXPECT_TRUE(layout_controls(s, false).*c.control) << c.name;
    }
    // Smart margins close the fixed trim's strength.
    LayoutSettings s;
    // Needed for the check to mean something: with use_margins off, enlarge would be closed
    // whatever smart_margins says.
    s.use_margins = true;
    s.smart_margins = true;
    EXPECT_FALSE(layout_controls(s, false).enlarge);
}

TEST(LayoutControls, BypassClosesTheLayoutRowsOnly) {
    // The options ticked below would open their controls in a two-up layout, so the false results
    // come from bypass and not from an unticked box.
    LayoutSettings s = with_layout(LayoutMode::TwoUp);
    s.bypass = true;
    s.double_sided = true;
    s.lighten = true;
    s.use_margins = true;
    s.use_gutter = true;
    s.printer = "Office";
    const LayoutControls c = layout_controls(s, false);
    EXPECT_FALSE(c.layout_rows);
    EXPECT_FALSE(c.across || c.right_to_left || c.lightness || c.smart_margins || c.gutters ||
                 c.gutter_value || c.borders);
    // Binding still follows double_sided and the button still follows the printer, because neither
    // belongs to the rows that bypass closes.
    EXPECT_TRUE(c.binding);
    EXPECT_TRUE(c.printer_button);
}

TEST(LayoutControls, PrinterSettingsButton) {
    struct Case {
        std::string printer;
        bool dialog_open;
        bool enabled;
    };
    const Case cases[] = {
        {"", false, false},      {"Create PDF file", false, false}, {"Office", false, true},
        {"Office", true, false}, {"create pdf file", false, true},  // only the exact text means a
                                                                    // PDF file
    };
    for (const Case& c : cases) {
        LayoutSettings s;
        s.printer = c.printer;
        EXPECT_EQ(layout_controls(s, c.dialog_open).printer_button, c.enabled)
            << c.printer << " " << c.dialog_open;
    }
}

TEST(LayoutTab, ComboTexts) {
    // The toolkit treats ## in a label as the start of a hidden id, so "Lab##2" checks that the
    // helpers pass the full name on. The choices are string_view elements, which own no text, so
    // the named vector keeps the strings alive for the comparison.
    const std::vector<std::string> printers = {"Office", "Lab##2"};
    EXPECT_EQ(printer_choices(printers),
              (std::vector<std::string_view>{"Office", "Lab##2", "Create PDF file"}));
    EXPECT_EQ(printer_choices({}), (std::vector<std::string_view>{"Create PDF file"}));
    EXPECT_EQ(printer_shown(""), "Create PDF file");
    EXPECT_EQ(printer_shown("Create PDF file"), "Create PDF file");
    EXPECT_EQ(printer_shown("Lab##2"), "Lab##2");

    const std::vector<std::string_view> names = {"Simple letterhead", "Second"};
    EXPECT_EQ(named_item_shown(names, 1), "Second");
    EXPECT_EQ(named_item_shown(names, 2), "none");
    // The largest index guards the bounds check against wrapping: a test written as index + 1 <=
    // size would compute 0 here and accept it.
    EXPECT_EQ(named_item_shown(names, std::numeric_limits<std::uint64_t>::max()), "none");
    EXPECT_EQ(named_item_shown({}, 0), "none");
}

TEST(LayoutTab, GutterUnits) {
    // The centimetre range is the inch range converted: every stored gutter can be shown.
    EXPECT_FLOAT_EQ(kGutterMaxCm, 5.08f);
    // The ends are compared exactly, not with EXPECT_FLOAT_EQ: a limit that came back one float
    // step too large would already lie outside the range.
    EXPECT_EQ(gutter_shown_cm(kGutterMaxInches), kGutterMaxCm);
    EXPECT_EQ(gutter_inches_from_cm(kGutterMaxCm), kGutterMaxInches);
    EXPECT_EQ(gutter_shown_cm(0.0f), 0.0f);
    EXPECT_EQ(gutter_inches_from_cm(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(gutter_shown_cm(0.394f), 1.00076f);
    EXPECT_FLOAT_EQ(gutter_inches_from_cm(2.54f), 1.0f);
    // Whatever centimetres come in, the inches stay inside their range.
    EXPECT_EQ(gutter_inches_from_cm(5.1f), kGutterMaxInches);
    // -1 / 2.54 is about -0.39 and is held at 0, just as 5.1 / 2.54, about 2.008, is held at the 2
    // inch maximum.
    EXPECT_EQ(gutter_inches_from_cm(-1.0f), 0.0f);
}

TEST(LayoutTab, LayoutTiles) {
    EXPECT_EQ(layout_tile_label(LayoutMode::OneUp), "1 up");
    EXPECT_EQ(layout_tile_label(LayoutMode::EightUp), "8 up");
    EXPECT_EQ(layout_tile_label(LayoutMode::Booklet), "Booklet");

    struct Case {
        LayoutMode from;
        bool margins_before;
        LayoutMode to;
        bool margins_after;
    };
    const Case cases[] = {
        {LayoutMode::OneUp, false, LayoutMode::TwoUp, true},
        {LayoutMode::TwoUp, true, LayoutMode::OneUp, false},
        {LayoutMode::FourUp, false, LayoutMode::Booklet, true},
        // The current tile leaves the margins as the user set them.
        {LayoutMode::TwoUp, false, LayoutMode::TwoUp, false},
        {LayoutMode::OneUp, true, LayoutMode::OneUp, true},
    };
    for (const Case& c : cases) {
        LayoutSettings s = with_layout(c.from);
        s.use_margins = c.margins_before;
        // A change of layout also sets use_margins: off for one-up, on for the others tried here.
        // So four-up without margins becomes booklet with margins, while a click on the current
        // tile returns with both fields untouched.
        click_layout_tile(s, c.to);
        EXPECT_EQ(s.layout, c.to);
        EXPECT_EQ(s.use_margins, c.margins_after)
            << static_cast<int>(c.from) << " to " << static_cast<int>(c.to);
    }
}

// ---- The side panel in a toolkit context without a window ----

class SidePanel : public testing::HeadlessUi {
  protected:
    void SetUp() override {
        // The base class goes first, since GetIO below needs a current toolkit context.
        HeadlessUi::SetUp();
        // These names hold the toolkit's id markers ## and ### as well as printf conversions.
        // Passed as a bare label, two entries would show the same text "Office"; passed as a
        // format string, %s and %n would read arguments that do not exist.
        app_.printers = {"Office##1", "Office", "Lab ###x %s %n"};
        app_.settings.printer = "Office##1";
        app_.letterheads = {LetterheadDef{"Head##a", {}}, LetterheadDef{"Head", {}}};
        app_.page_tags = default_page_tags();
        PageTag odd;
        odd.name = "%s%s%n##";
        app_.page_tags.push_back(odd);
        ImGui::GetIO().MouseDrawCursor = false;
    }

    // One frame of the panel, placed as the frame function places it.
    void draw(bool dark = false) {
        // Draws into the frame that next_frame has opened, so callers must call next_frame first.
        WindowRegions regions(dark);
        regions.side_panel([&] { side_panel_contents(app_, dark); });
    }

    // Draws `frames` frames with the pointer at `at` and the button as given.
    void frames(int count, ImVec2 at, bool down = false) {
        for (int i = 0; i < count; ++i) {
            ImGuiIO& io = ImGui::GetIO();
            // Pointer state is written before next_frame because the toolkit samples its input
            // when a frame begins; set later, it would count one frame late.
            io.MousePos = at;
            io.MouseDown[0] = down;
            next_frame();
            draw();
        }
    }

    void click(ImVec2 at) {
        // Presses and releases are seen as changes between frames, so the press needs a frame with
        // the button up before it and another after it. The pointer stays in place throughout,
        // because a toolkit button acts by default on release while still hovered.
        frames(1, at, false);
        frames(1, at, true);
        frames(2, at, false);
    }

    static ImVec2 tile(LayoutMode mode) {
        const std::optional<ScreenPoint> p = layout_tile_centre(mode);
        // An ASSERT macro would not compile here, since it returns void from a function that
        // returns a value. The failure is recorded and the fallback point lies outside the panel,
        // so the click that follows hits nothing.
        EXPECT_TRUE(p.has_value());
        return p ? ImVec2(p->x, p->y) : ImVec2(-1, -1);
    }

    App app_;
};

// Every setting at one end of its range, or beyond it as a session file may hold it.
struct Limits {
    // Tells the limit and the unit but not the layout: three modes share each name.
    const char* name;
    LayoutSettings settings;
};

// Builds five settings for each of two units and three layouts, 30 in all. They are derived by
// copying: high from low, beyond from high, odd and nan from low, so a field changed in low
// reaches the others unless they override it.
std::vector<Limits> limit_cases() {
    std::vector<Limits> out;
    for (bool metric : {false, true}) {
        for (LayoutMode mode : {LayoutMode::OneUp, LayoutMode::TwoUp, LayoutMode::Booklet}) {
            LayoutSettings low;
            low.metric = metric;
            low.layout = mode;
            low.copies = 1;
            // The options are ticked so that, where the layout allows, their value widgets are
            // open for input instead of merely drawn disabled.
            low.lighten = true;
            low.lightness = 0;
            low.use_margins = true;
            low.enlarge = 1;
            low.use_gutter = true;
            low.gutter_in = 0.0f;
            low.use_sub_booklets = true;
            low.sub_booklet_sheets = 1;
            low.double_sided = true;
            low.use_letterhead = true;
            low.use_page_tag = true;
            low.use_separate_jobs = true;
            low.printer = "Office##1";
            out.push_back({metric ? "low, cm" : "low, in", low});

            LayoutSettings high = low;
            high.copies = 999;
            high.lightness = 90;
            high.enlarge = 6;
            high.gutter_in = 2.0f;  // 5.08 cm
            high.sub_booklet_sheets = 50;
            high.letterhead = 1;
            high.page_tag = 3;
            high.binding = Binding::ShortSide;
            high.border_style = BorderStyle::Dashed;
            high.separate_jobs = JobSeparation::NewPrinterJob;
            high.paper = PaperSize::A5;
            out.push_back({metric ? "high, cm" : "high, in", high});

            LayoutSettings beyond = high;
            // From here the values lie past the widgets' limits, and the indices past the lists:
            // letterhead 7 with two letterheads loaded. A widget that clamped its value while
            // drawing would change the settings and fail the test.
            beyond.copies = 5000;
            beyond.lightness = 100;
            beyond.enlarge = 0;
            beyond.gutter_in = 2.5f;
            beyond.sub_booklet_sheets = 0;
            beyond.letterhead = 7;
            beyond.page_tag = std::numeric_limits<std::uint64_t>::max();
            beyond.printer = "";
            out.push_back({metric ? "beyond, cm" : "beyond, in", beyond});

            LayoutSettings odd = low;
            // Written back from its displayed text, 1.00 cm would become about 0.3937 inches, so a
            // rewrite shows up as a changed setting.
            odd.gutter_in = 0.394f;  // 1.00076 cm, shown as 1.00
            odd.bypass = true;
            out.push_back({metric ? "0.394, cm" : "0.394, in", odd});

            LayoutSettings nan = low;
            // The sign is part of the case: the bitwise comparison in DrawingChangesNothing also
            // notices a NaN that lost it.
            nan.gutter_in = -std::numeric_limits<float>::quiet_NaN();
            out.push_back({metric ? "nan, cm" : "nan, in", nan});
        }
    }
    return out;
}

TEST_F(SidePanel, DrawingChangesNothing) {
    for (const Limits& c : limit_cases()) {
        app_.settings = c.settings;
        const LayoutSettings before = app_.settings;
        const std::uint64_t generation = app_.generation;
        // The pointer rests on and sweeps over the panel without pressing.
        for (int i = 0; i < 40; ++i) {
            // With i up to 39 neither remainder wraps, so the pointer runs diagonally from (0, 0)
            // to (273, 741), one frame at each point.
            frames(1, ImVec2(static_cast<float>(i * 7 % 300), static_cast<float>(i * 19 % 800)));
        }
        for (bool dark : {false, true}) {
            // Drawn by hand because frames() uses the light theme only.
            next_frame();
            draw(dark);
        }
        EXPECT_TRUE(app_.settings == before) << c.name;
        // Compares bits because float == calls NaN unequal to itself and takes -0 and 0 as equal.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(app_.settings.gutter_in),
                  std::bit_cast<std::uint32_t>(before.gutter_in))
            << c.name;
        EXPECT_EQ(app_.generation, generation) << c.name;
        // dirty is not reset between cases, so the first case that sets it makes the later ones
        // fail too; look at the first name reported.
        EXPECT_FALSE(app_.dirty) << c.name;
    }
}

TEST_F(SidePanel, TileClickBumpsOnceAndSetsTheMargins) {
    app_.settings.layout = LayoutMode::OneUp;
    app_.settings.use_margins = false;
    frames(2, ImVec2(-100, -100));
    const std::uint64_t generation = app_.generation;

    click(tile(LayoutMode::TwoUp));
    EXPECT_EQ(app_.settings.layout, LayoutMode::TwoUp);
    EXPECT_TRUE(app_.settings.use_margins);
    // Exactly one bump for the four frames of a click: neither the press nor the extra release
    // frame may count again.
    EXPECT_EQ(app_.generation, generation + 1);
    EXPECT_TRUE(app_.dirty);

    // The current tile changes nothing, also after the user turned the margins off.
    app_.settings.use_margins = false;
    click(tile(LayoutMode::TwoUp));
    EXPECT_FALSE(app_.settings.use_margins);
    // Still one: the direct write to use_margins above goes round the panel and does not bump.
    EXPECT_EQ(app_.generation, generation + 1);

    click(tile(LayoutMode::OneUp));
    EXPECT_EQ(app_.settings.layout, LayoutMode::OneUp);
    EXPECT_FALSE(app_.settings.use_margins);
    EXPECT_EQ(app_.generation, generation + 2);
}

TEST_F(SidePanel, BypassLeavesTheTilesDead) {
    app_.settings.bypass = true;
    frames(2, ImVec2(-100, -100));
    const std::uint64_t generation = app_.generation;
    // tile() expects a centre under bypass as well, so the tiles must still be placed while
    // ignoring the click.
    click(tile(LayoutMode::Booklet));
    EXPECT_EQ(app_.settings.layout, LayoutMode::OneUp);
    EXPECT_EQ(app_.generation, generation);
}

TEST_F(SidePanel, OtherTabsNeverBump) {
    for (SideTab tab : {SideTab::Jobs, SideTab::Notes, SideTab::Letterheads, SideTab::PageTags,
                        SideTab::Layout}) {
        // Layout comes last, so the panel is also drawn after coming back from the other tabs.
        app_.selected_tab = tab;
        frames(3, ImVec2(100, 100));
    }
    EXPECT_FALSE(app_.dirty);
    // A new App starts at generation 1, so the absolute value shows that no tab bumped.
    EXPECT_EQ(app_.generation, 1u);
}

}  // namespace
}  // namespace qb
