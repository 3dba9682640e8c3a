// How the single-side preview is scaled: fitted to the page, to its width, or a percentage.
#pragma once

#include <cstdint>

namespace qb {

inline constexpr float kMinZoomPercent = 10.0f;
inline constexpr float kMaxZoomPercent = 800.0f;

struct ZoomMode {
    enum class Kind : std::uint8_t { FitPage, FitWidth, Percent };
    Kind kind = Kind::FitPage;
    float percent = 100.0f;  // only meaningful for Percent; kept within 10 … 800

    static ZoomMode fit_page() { return {Kind::FitPage, 100.0f}; }
    static ZoomMode fit_width() { return {Kind::FitWidth, 100.0f}; }
    // Limited to 10 … 800.
    static ZoomMode at_percent(float p);

    bool operator==(const ZoomMode&) const = default;
};

inline ZoomMode ZoomMode::at_percent(float p) {
    // Written so that a NaN ends at the lower limit instead of passing through.
    const float limited =
        p >= kMinZoomPercent ? (p <= kMaxZoomPercent ? p : kMaxZoomPercent) : kMinZoomPercent;
    return {Kind::Percent, limited};
}

}  // namespace qb
