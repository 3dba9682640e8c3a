// Printer names and option labels come from the print server: as toolkit labels they must
// show as they are, never hide text behind "##" or change the window's identity with "###".
#include <gtest/gtest.h>

#include <string>

#include "app/panels/printer_settings_window.h"

namespace qb {
namespace {

TEST(PrinterSettingsTitle, OutsideTextsBecomeSafeLabels) {
    struct Case {
        std::string text, label;
    };
    const Case cases[] = {
        {"Office", "Office"},
        {"A##B", "A# #B"},
        {"A###id", "A# # #id"},
        {"####", "# # # #"},
        {"bell\x07", "bell\xEF\xBF\xBD"},
        {"bad\xff", "bad\xEF\xBF\xBD"},
        {"%s {}", "%s {}"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui_label_text(c.text), c.label) << c.label;
    EXPECT_EQ(printer_settings_title("B\xC3\xBCro##2"), "Printer settings for B\xC3\xBCro# #2");
}

}  // namespace
}  // namespace qb
