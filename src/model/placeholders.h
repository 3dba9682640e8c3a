// Placeholder expansion: turns a page-tag line or note text, with its date, page, user and
// printer placeholders and its alignment and line-break markers, into aligned lines.
// Runs on whichever thread rasterises a side, so it keeps no state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

struct PlaceholderContext {
    std::string job_name;  // empty when a tag is drawn on a whole side
    std::string printer;
    std::uint32_t page_number = 0;
    std::uint32_t total_pages = 0;
    bool inside_is_left = false;  // the binding edge is the page's left edge
};

// Where expansion reads the clock, the environment and the host name. The defaults read
// the system's; tests put fixed values in.
struct PlaceholderSources {
    std::optional<std::tm> local_time;                           // none: the local time at the call
    std::function<std::optional<std::string>(const char*)> env;  // empty: env_text
    std::function<std::string()> host_name;                      // empty: the machine's
};

struct AlignedLine {
    std::string left;
    std::string center;
    std::string right;

    friend bool operator==(const AlignedLine&, const AlignedLine&) = default;
};

struct PatternMatch {
    std::size_t position = 0;
    std::size_t index = 0;  // of the marker in the list
    std::size_t length = 0;

    friend bool operator==(const PatternMatch&, const PatternMatch&) = default;
};

// The earliest occurrence of any marker in `text`, or `best` when none occurs strictly
// before it. Of two markers at one position the earlier in the list wins. Empty markers
// never match.
std::optional<PatternMatch> first_pattern_match(std::string_view text,
                                                std::span<const std::string_view> markers,
                                                std::optional<PatternMatch> best = std::nullopt);

// Never empty: one line per "<NewLine>"-separated piece. A non-zero `bates_width` pads
// "<Page>" with leading zeros to at least that many digits.
std::vector<AlignedLine> expand_placeholders(std::string_view tmpl, const PlaceholderContext& ctx,
                                             std::uint32_t bates_width,
                                             const PlaceholderSources& sources = {});

}  // namespace qb
