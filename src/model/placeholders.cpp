/*
 * Expands a template in two stages. First each placeholder is replaced throughout the whole text,
 * in a fixed order; then the result is cut at "<NewLine>" and each piece is sorted into left,
 * center and right parts. Since cutting comes last, markers that arrive inside inserted values
 * take effect too. The clock, environment and host name are consulted only when a placeholder
 * needs them, through the caller's sources if given.
 */
#include "model/placeholders.h"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "platform/folders.h"

namespace qb {

namespace {

#if defined(_WIN32)
constexpr std::string_view kOsName = "Windows";
#else
constexpr std::string_view kOsName = "Linux";
#endif

// Replaces every occurrence of `pattern`, left to right. The search resumes after each
// inserted value, so a value holding the placeholder itself is inserted once and the
// step always ends. `value` is only asked for when the pattern occurs.
template <class ValueFn>
void replace_all(std::string& text, std::string_view pattern, ValueFn&& value) {
    // `pattern` must not be empty: an empty one would match at the same place forever.
    std::size_t pos = text.find(pattern);
    if (pos == std::string::npos) return;
    // Asked for once, however many occurrences there are.
    const std::string v = std::forward<ValueFn>(value)();
    std::string out;
    out.reserve(text.size() + v.size());
    std::size_t from = 0;
    // Copies the text between matches and puts the value in place of each match: "a<Page>b<Page>"
    // with "7" becomes "a7b7".
    while (pos != std::string::npos) {
        out.append(text, from, pos - from);
        out += v;
        from = pos + pattern.size();
        pos = text.find(pattern, from);
    }
    out.append(text, from);
    text = std::move(out);
}

// Built by hand rather than with strftime so that the locale has no say.
std::string format_date(const std::tm& t) {
    // tm_mon counts from 0 and tm_year from 1900, so 2 and 124 print as 3 and 2024.
    return fmt::format("{}/{}/{}", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
}

std::string format_time(const std::tm& t) {
    // Twelve-hour clock: hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
    int hour = t.tm_hour % 12;
    if (hour == 0) hour = 12;
    return fmt::format("{}:{:02} {}", hour, t.tm_min, t.tm_hour < 12 ? "AM" : "PM");
}

std::optional<std::tm> local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    // localtime_r fills the caller's own struct, whereas localtime may share one buffer between
    // threads.
    if (::localtime_r(&now, &t) == nullptr) return std::nullopt;
    return t;
}

std::string page_text(std::uint32_t number, std::uint32_t bates_width) {
    std::string s = std::to_string(number);
    // Number 42 at width 6 gives "000042"; a number already that long is never cut.
    if (s.size() < bates_width) s.insert(0, bates_width - s.size(), '0');
    return s;
}

void split_aligned(std::string_view piece, AlignedLine& line) {
    static constexpr std::array<std::string_view, 3> kMarkers{"<Left>", "<Center>", "<Right>"};
    // Must keep the order of `kMarkers`, because the match index picks the part.
    std::string* parts[] = {&line.left, &line.center, &line.right};
    std::string* current = &line.center;
    // Text before the first marker goes to the center, and a repeated marker adds to its part:
    // "a<Left>b<Right>c<Left>d" gives left "bd", center "a", right "c".
    while (auto m = first_pattern_match(piece, kMarkers)) {
        current->append(piece.substr(0, m->position));
        current = parts[m->index];
        piece.remove_prefix(m->position + m->length);
    }
    current->append(piece);
}

}  // namespace

std::optional<PatternMatch> first_pattern_match(std::string_view text,
                                                std::span<const std::string_view> markers,
                                                std::optional<PatternMatch> best) {
    for (std::size_t i = 0; i < markers.size(); ++i) {
        if (markers[i].empty()) continue;
        const std::size_t pos = text.find(markers[i]);
        if (pos == std::string_view::npos) continue;
        // When the given `best` wins, it comes back unchanged, so its index need not refer to
        // `markers`.
        if (!best || pos < best->position) {
            best = PatternMatch{.position = pos, .index = i, .length = markers[i].size()};
        }
    }
    return best;
}

std::vector<AlignedLine> expand_placeholders(std::string_view tmpl, const PlaceholderContext& ctx,
                                             std::uint32_t bates_width,
                                             const PlaceholderSources& sources) {
    const auto env = [&](const char* name) -> std::optional<std::string> {
        return sources.env ? sources.env(name) : env_text(name);
    };

    // One instant for the whole call, so a date and time never straddle midnight.
    std::optional<std::optional<std::tm>> clock;
    const auto now = [&]() -> const std::optional<std::tm>& {
        // The outer optional records that the clock was read, the inner one whether a local time
        // was available. A failure is kept as well, and date and time then expand to nothing.
        if (!clock) clock = sources.local_time ? sources.local_time : local_now();
        return *clock;
    };

    std::string text(tmpl);
    // Each step scans the output of the steps before it, so the order matters: a job name
    // containing "<Printer>" is expanded further down, while a printer name containing "<JobName>"
    // stays as it is.
    replace_all(text, "<Date>", [&] { return now() ? format_date(*now()) : std::string{}; });
    replace_all(text, "<Time>", [&] { return now() ? format_time(*now()) : std::string{}; });
    replace_all(text, "<Page>", [&] { return page_text(ctx.page_number, bates_width); });
    replace_all(text, "<TotalPages>", [&] { return std::to_string(ctx.total_pages); });
    replace_all(text, "<User>", [&] {
        // USERNAME takes precedence over USER; with neither, the placeholder vanishes.
        auto user = env("USERNAME");
        if (!user) user = env("USER");
        return user.value_or(std::string{});
    });
    replace_all(text, "<JobName>", [&] { return ctx.job_name; });
    replace_all(text, "<Computer>", [&] {
        if (auto name = env("COMPUTERNAME")) return *name;
        return sources.host_name ? sources.host_name() : host_name();
    });
    replace_all(text, "<OS>", [] { return std::string(kOsName); });
    replace_all(text, "<Printer>", [&] { return ctx.printer; });
    // Becomes an ordinary alignment marker, so it must be replaced before split_aligned runs.
    replace_all(text, "<Inside>",
                [&] { return std::string(ctx.inside_is_left ? "<Left>" : "<Right>"); });
    replace_all(text, "<Outside>",
                [&] { return std::string(ctx.inside_is_left ? "<Right>" : "<Left>"); });

    std::vector<AlignedLine> lines;
    constexpr std::string_view kNewLine = "<NewLine>";
    std::string_view rest = text;
    for (;;) {
        const std::size_t pos = rest.find(kNewLine);
        // On the last piece `pos` is npos and substr takes everything left. The line is added
        // before the exit test, so an empty text gives one empty line and "a<NewLine>" gives two.
        split_aligned(rest.substr(0, pos), lines.emplace_back());
        if (pos == std::string_view::npos) break;
        rest.remove_prefix(pos + kNewLine.size());
    }
    return lines;
}

}  // namespace qb
