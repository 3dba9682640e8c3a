#include "platform/printers.h"

#include <cups/cups.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/ascii.h"
#include "platform/cups_connection.h"
#include "platform/cups_left_jobs.h"
#include "platform/files.h"

namespace qb {

namespace {

namespace fs = std::filesystem;
using cups::Connection;
using cups::on_own_thread;

// Longer choice values are left out and not cut, since a cut value would name something the
// printer does not offer.
constexpr std::size_t kMaxValueBytes = 255;
// 1 MiB, the limit handed to the file reader both for finding the default and for rewriting the
// file.
constexpr std::uintmax_t kMaxLpoptionsBytes = 1 << 20;

// The answer to a request, or none when it failed or came too late.
ipp_t* ask(const Connection& http, ipp_t* request, const char* resource) {
    // The request is used up on every path: deleted here, or freed by cupsDoRequest. Callers must
    // not delete it, but they do own the response they get.
    if (!http) {
        ippDelete(request);
        return nullptr;
    }
    ipp_t* response = cupsDoRequest(http.get(), request, resource);
    // An answer that arrives after the limit is dropped even when it is complete, so callers see
    // one kind of failure.
    if (response &&
        (ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE || http.expired())) {
        ippDelete(response);
        return nullptr;
    }
    return response;
}

// The names of a Get-Printers answer, one per printer group, in order.
std::vector<std::string> printer_names(ipp_t* response) {
    std::vector<std::string> names;
    bool in_group = false;
    std::optional<std::string> name;
    bool too_long = false;
    // Closes the current group and resets the state for the next. A group without a name still
    // adds an empty string, which users of the list have to expect; without a group, as after two
    // separators in a row, nothing is added.
    const auto finish = [&] {
        if (in_group && !too_long && names.size() < kMaxPrinters) {
            names.push_back(name.value_or(""));
        }
        in_group = false;
        name.reset();
        too_long = false;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        if (ippGetName(a) == nullptr) {
            finish();  // the separator between two printers
            continue;
        }
        // The answer opens with operation attributes, such as its charset, which belong to no
        // printer.
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER) continue;
        in_group = true;
        if (std::string_view(ippGetName(a)) == "printer-name" && !name) {
            const char* text = ippGetString(a, 0, nullptr);
            const std::string_view value = text ? text : "";
            // A name this long cannot be a usable queue; it is left out rather than cut.
            too_long = value.size() > kMaxPrinterNameBytes;
            name = std::string(value.substr(0, kMaxPrinterNameBytes));
        }
    }
    // No separator follows the last printer, so its group is closed here.
    finish();
    return names;
}

std::optional<fs::path> home_dir() {
    // HOME wins over the password database, so a changed environment also moves the lpoptions file
    // that is read and written.
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
    passwd entry{};
    passwd* found = nullptr;
    // pw_dir points into this buffer, so the path is built from it before the function returns. An
    // entry that does not fit makes the call fail, which gives no home.
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_dir) {
        return fs::path(found->pw_dir);
    }
    return std::nullopt;
}

fs::path user_lpoptions(const fs::path& home) { return home / ".cups" / "lpoptions"; }

fs::path system_lpoptions() {
    const char* root = std::getenv("CUPS_SERVERROOT");
    return fs::path(root && *root ? root : "/etc/cups") / "lpoptions";
}

// The first word after "Default " of an lpoptions file, without its instance.
std::string lpoptions_default(const fs::path& file) {
    const auto text = read_regular_file(file, kMaxLpoptionsBytes);
    // A file that cannot be read counts as naming no default, and the caller tries the next
    // source.
    if (!text) return {};
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // More than 8 characters means that something follows the keyword. The first such line
        // decides and later ones are not read.
        if (line.size() > 8 && ascii_iequals(line.substr(0, 8), "default ")) {
            line.remove_prefix(8);
            // "Default Office/draft sides=one-sided" gives "Office": the slash starts the
            // instance, blanks start the options, and \r covers files with Windows line ends.
            const std::size_t stop = line.find_first_of(" \t/\r");
            return std::string(line.substr(0, std::min(stop, kMaxPrinterNameBytes)));
        }
    }
    return {};
}

std::string server_default(const Connection& http) {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    std::string name;
    if (ipp_t* response = ask(http, request, "/")) {
        if (ipp_attribute_t* a = ippFindAttribute(response, "printer-name", IPP_TAG_NAME)) {
            if (const char* text = ippGetString(a, 0, nullptr)) name = text;
        }
        ippDelete(response);
    }
    // A name over the limit becomes empty, which means no default, since a cut name could match
    // another printer.
    return name.size() > kMaxPrinterNameBytes ? std::string() : name;
}

PrinterList list_now(std::chrono::milliseconds limit) {
    PrinterList list;
    const Connection http(limit);
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    ipp_t* response = ask(http, request, "/");
    if (!response) return list;  // no server, no default either
    list.names = printer_names(response);
    ippDelete(response);
    cups::cancel_left_jobs(http.get());

    std::string name;
    if (auto home = home_dir()) name = lpoptions_default(user_lpoptions(*home));
    if (name.empty()) name = lpoptions_default(system_lpoptions());
    if (name.empty()) {
        name = server_default(http);
    } else {
        // The server compares names without letter case; show its own spelling.
        const auto same = std::ranges::find_if(
            list.names, [&](const std::string& known) { return ascii_iequals(known, name); });
        if (same != list.names.end()) name = *same;
    }
    list.default_name = std::move(name);
    return list;
}

// lpoptions -d: the old "Default" line becomes a "Dest" line (its options kept), the printer's
// "Dest" line (or a new line) becomes the "Default".
std::string with_default(std::string_view text, std::string_view name) {
    std::string out;
    bool placed = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Runs before the "dest " test so that the old default can be matched as well: if it is
        // the wanted printer, it turns into "Dest" here and back into "Default" below. For name B,
        // "Default A x=1" and "Dest B y=2" become "Dest A x=1" and "Default B y=2".
        if (line.size() > 8 && ascii_iequals(std::string_view(line).substr(0, 8), "default ")) {
            line = "Dest " + line.substr(8);
        }
        if (!placed && line.size() > 5 &&
            ascii_iequals(std::string_view(line).substr(0, 5), "dest ")) {
            const std::string_view rest = std::string_view(line).substr(5);
            // An instance stays part of the word, so "B/draft" does not match "B" and its line
            // remains a "Dest" line.
            const std::string_view dest = rest.substr(0, rest.find_first_of(" \t"));
            if (ascii_iequals(dest, name)) {
                line = "Default " + line.substr(5);
                placed = true;
            }
        }
        // Empty lines are dropped, and each line kept ends in a newline even if the last one in
        // the file had none.
        if (!line.empty()) out += line + "\n";
    }
    if (!placed) out += "Default " + std::string(name) + "\n";
    return out;
}

bool set_default_now(std::string_view wanted, std::chrono::milliseconds limit) {
    const PrinterList list = list_now(limit);
    const auto known = std::ranges::find_if(
        list.names, [&](const std::string& name) { return ascii_iequals(name, wanted); });
    // printer_names gives an empty string for a group without a name, which an empty `wanted`
    // would match; such an entry must not become the default.
    if (known == list.names.end() || known->empty()) return false;
    const auto home = home_dir();
    if (!home) return false;
    const fs::path file = user_lpoptions(*home);
    std::error_code ec;
    if (!fs::is_directory(file.parent_path(), ec)) {
        // Another program may create the folder between the check and this call, so EEXIST is no
        // failure. Mode 0700 keeps the folder to the user.
        if (::mkdir(file.parent_path().c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // Stays empty when there is no file yet; with_default then returns just the new "Default"
    // line.
    std::string old;
    if (fs::exists(file, ec)) {
        auto text = read_regular_file(file, kMaxLpoptionsBytes);
        if (!text) return false;  // never replace a file we could not read
        old = std::move(*text);
    }
    // Writes the server's spelling of the name, not the caller's.
    return write_file_atomic(file, with_default(old, *known)).has_value();
}

// --- what one printer supports ---

struct OwnDest {
    // Its name pointer leads into the string below, which may keep short text inside the object
    // itself. A copy would point into the original, hence the deleted copy operations.
    cups_dest_t dest{};
    std::string name;
    OwnDest(std::string_view printer, const char* resource_kind) : name(printer) {
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                         ippPort(), "/%s/%s", resource_kind, name.c_str());
        dest.name = name.data();
        // With this URI libcups can ask the printer over the connection it is given; "printers"
        // and "Office" make the path /printers/Office.
        dest.num_options = cupsAddOption("printer-uri-supported", uri, 0, &dest.options);
    }
    OwnDest(const OwnDest&) = delete;
    OwnDest& operator=(const OwnDest&) = delete;
    ~OwnDest() { cupsFreeOptions(dest.num_options, dest.options); }
};

// The printer's attributes, asked on our own connection (never a lookup elsewhere).
struct DestInfo {
    // Optional because load_info builds it anew for each kind of queue it tries.
    std::optional<OwnDest> dest;
    cups_dinfo_t* info = nullptr;
    DestInfo() = default;
    DestInfo(const DestInfo&) = delete;
    DestInfo& operator=(const DestInfo&) = delete;
    // info is freed here, before the members, and with them dest, are destroyed.
    ~DestInfo() {
        if (info) cupsFreeDestInfo(info);
    }
};

// On success `out` holds both the destination and its description; on failure out.info is null, so
// its destructor has nothing to free.
std::expected<void, std::string> load_info(const Connection& http, std::string_view name,
                                           DestInfo& out) {
    if (name.empty() || name.size() > kMaxPrinterNameBytes) {
        return std::unexpected(std::string("no such printer"));
    }
    // The name alone does not tell a single printer from a class, and CUPS keeps them under
    // different paths, so the second is tried when the first gives nothing.
    for (const char* kind : {"printers", "classes"}) {
        if (!http) break;
        out.dest.emplace(name, kind);
        out.info = cupsCopyDestInfo(http.get(), &out.dest->dest);
        if (out.info && !http.expired()) return {};
        if (out.info) cupsFreeDestInfo(out.info);
        // Cleared after the free, because otherwise DestInfo's destructor could free it a second
        // time.
        out.info = nullptr;
    }
    if (!http) return std::unexpected(std::string("the printer did not answer in time"));
    return std::unexpected("the printer did not answer (" + std::string(cupsLastErrorString()) +
                           ")");
}

// Gives the text by which a value is stored and compared. Empty text means a value that cannot be
// offered, and capabilities_now skips it. The index must lie below the attribute's count.
std::string value_text(ipp_attribute_t* a, int i) {
    switch (ippGetValueTag(a)) {
        case IPP_TAG_INTEGER:
        case IPP_TAG_ENUM:
            return std::to_string(ippGetInteger(a, i));
        case IPP_TAG_RESOLUTION: {
            int y = 0;
            ipp_res_t units = IPP_RES_PER_INCH;
            const int x = ippGetResolution(a, i, &y, &units);
            std::string text = std::to_string(x);
            // Equal values are written once: 600 and 600 give "600dpi", 600 and 1200 give
            // "600x1200dpi".
            if (y != x) text += "x" + std::to_string(y);
            return text + (units == IPP_RES_PER_INCH ? "dpi" : "dpcm");
        }
        case IPP_TAG_KEYWORD:
        case IPP_TAG_NAME:
        case IPP_TAG_NAMELANG:
        case IPP_TAG_TEXT:
        case IPP_TAG_TEXTLANG: {
            const char* text = ippGetString(a, i, nullptr);
            return text ? text : "";
        }
        default:
            return {};  // ranges, collections: nothing to choose from
    }
}

// For display only, since the original value cannot be recovered: "two-sided-long-edge" becomes
// "Two sided long edge".
std::string keyword_label(std::string_view value) {
    std::string label(value);
    for (char& c : label) {
        if (c == '-' || c == '_') c = ' ';
    }
    if (!label.empty()) label[0] = ascii_upper(label[0]);
    return label;
}

std::string choice_label(std::string_view option, const std::string& value) {
    if (option == "media") {
        const pwg_media_t* media = pwgMediaForPWG(value.c_str());
        // A paper that libcups does not know keeps its raw name as the label.
        if (!media) return value;
        // Borderless variants carry odd sizes; name them after the paper of their size.
        if (value.find("fullbleed") != std::string::npos ||
            value.find("borderless") != std::string::npos) {
            // Looks for the regular paper of the same size. If the search finds the borderless
            // entry itself or nothing, the label falls through to the entry's own name.
            const pwg_media_t* paper = pwgMediaForSize(media->width, media->length);
            if (paper && paper->ppd && paper->pwg && paper->pwg != std::string_view(value)) {
                return std::string(paper->ppd) + " borderless";
            }
        }
        return media->ppd ? media->ppd : value;
    }
    if (option == "print-quality") {
        if (value == "3") return "Draft";
        if (value == "4") return "Normal";
        if (value == "5") return "High";
        return value;
    }
    if (option == "printer-resolution") {
        // Finds where the number ends, so "600x1200dpi" is shown as "600x1200 dpi".
        const std::size_t unit = value.find_first_not_of("0123456789x");
        if (unit != std::string::npos) return value.substr(0, unit) + " " + value.substr(unit);
        return value;
    }
    return keyword_label(value);
}

struct OptionName {
    const char* name;
    const char* label;
};
// The order here is the order in which capabilities_now returns the options. The first text is the
// IPP name passed to libcups, the second is for display.
constexpr OptionName kOptions[] = {
    {"media", "Paper"},
    {"media-source", "Paper source"},
    {"media-type", "Paper type"},
    {"print-quality", "Print quality"},
    {"print-color-mode", "Color mode"},
    {"printer-resolution", "Resolution"},
    {"output-bin", "Output bin"},
    {"sides", "Two-sided"},
};

// The default of an option: its "-default" attribute, or for the parts of a paper
// description, the member of "media-col-default".
std::string default_value(const Connection& http, DestInfo& d, std::string_view option) {
    const std::string name(option);
    if (ipp_attribute_t* a = cupsFindDestDefault(http.get(), &d.dest->dest, d.info, name.c_str())) {
        if (ippGetCount(a) > 0) return value_text(a, 0);
    }
    // These two may have no default attribute of their own, so the default paper description is
    // searched for a member of the same name.
    if (option == "media-source" || option == "media-type") {
        if (ipp_attribute_t* col =
                cupsFindDestDefault(http.get(), &d.dest->dest, d.info, "media-col")) {
            if (ipp_t* media = ippGetCollection(col, 0)) {
                // IPP_TAG_ZERO accepts any value type, as the member may be a keyword or a name.
                if (ipp_attribute_t* a = ippFindAttribute(media, name.c_str(), IPP_TAG_ZERO)) {
                    return value_text(a, 0);
                }
            }
        }
    }
    // Empty text matches no listed choice, so the caller takes the first choice as default.
    return {};
}

std::expected<PrinterCapabilities, std::string> capabilities_now(std::string_view name,
                                                                 std::chrono::milliseconds limit) {
    const Connection http(limit);
    // Declared after the connection and so destroyed before it, which frees the printer's
    // description first.
    DestInfo d;
    if (auto loaded = load_info(http, name, d); !loaded) return std::unexpected(loaded.error());
    PrinterCapabilities caps;
    for (const OptionName& o : kOptions) {
        ipp_attribute_t* supported =
            cupsFindDestSupported(http.get(), &d.dest->dest, d.info, o.name);
        // An option the printer does not report is left out rather than returned without choices.
        if (!supported) continue;
        PrinterOption option{o.name, o.label, {}, {}};
        const int count = ippGetCount(supported);
        // The limit counts accepted choices, so skipped and repeated values do not use it up.
        for (int i = 0; i < count && option.choices.size() < kMaxOptionChoices; ++i) {
            std::string value = value_text(supported, i);
            // Custom size ranges are limits, not papers to pick.
            if (value.empty() || value.size() > kMaxValueBytes || value.starts_with("custom_")) {
                continue;
            }
            const bool seen = std::ranges::any_of(
                option.choices, [&](const PrinterChoice& c) { return c.value == value; });
            if (seen) continue;
            // Made before the value is moved into the list on the next line.
            std::string label = choice_label(o.name, value);
            option.choices.push_back({std::move(value), std::move(label)});
        }
        if (option.choices.empty()) continue;
        const std::string def = default_value(http, d, o.name);
        // The default must be one of the choices. It may not be, for instance when it is a custom
        // size skipped above or lies beyond the limit; the first choice then stands in.
        const bool listed = std::ranges::any_of(
            option.choices, [&](const PrinterChoice& c) { return c.value == def; });
        option.default_value = listed ? def : option.choices.front().value;
        caps.options.push_back(std::move(option));
    }
    // Checked at the end because the calls in the loop may ask the server again; running out of
    // time there would look like missing options, so no partial result is returned.
    if (http.expired()) return std::unexpected(std::string("the printer did not answer in time"));
    return caps;
}

std::expected<std::string, std::string> supported_now(std::string_view name,
                                                      std::string_view option_text,
                                                      std::chrono::milliseconds limit) {
    const Connection http(limit);
    DestInfo d;
    if (auto loaded = load_info(http, name, d); !loaded) return std::unexpected(loaded.error());
    PrinterOptionList kept;
    for (auto& [option, value] : parse_printer_options(option_text)) {
        // Each pair is tested by itself, so the result says nothing about whether the options go
        // together.
        if (cupsCheckDestSupported(http.get(), &d.dest->dest, d.info, option.c_str(),
                                   value.c_str())) {
            kept.emplace_back(std::move(option), std::move(value));
        }
    }
    // Rebuilt from the kept pairs, so spacing and quoting can differ from the input even when
    // nothing was dropped.
    return format_printer_options(kept);
}

// Tells which characters format_printer_options may write without a backslash. Bytes from 0x80 up
// pass, because a backslash between them would split a UTF-8 sequence; the cast is needed where
// char is signed.
bool plain_char(char c) {
    constexpr std::string_view marks = "-_.:/@+";
    return ascii_letter(c) || (c >= '0' && c <= '9') || marks.find(c) != std::string_view::npos ||
           static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

PrinterList list_printers(std::chrono::milliseconds limit) {
    // The body refers to the arguments by reference, which is sound because on_own_thread hands
    // back its result before this function returns.
    return on_own_thread([&] { return list_now(limit); });
}

bool set_default_printer(std::string_view name, std::chrono::milliseconds limit) {
    return on_own_thread([&] { return set_default_now(name, limit); });
}

std::expected<PrinterCapabilities, std::string> printer_capabilities(
    std::string_view name, std::chrono::milliseconds limit) {
    return on_own_thread([&] { return capabilities_now(name, limit); });
}

std::expected<std::string, std::string> supported_options(std::string_view name,
                                                          std::string_view option_text,
                                                          std::chrono::milliseconds limit) {
    return on_own_thread([&] { return supported_now(name, option_text, limit); });
}

PrinterOptionList parse_printer_options(std::string_view option_text) {
    option_text = option_text.substr(0, std::min(option_text.size(), kMaxOptionTextBytes));
    cups_option_t* options = nullptr;
    int count = 0;
    std::size_t at = 0;
    const auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (at < option_text.size()) {
        if (is_space(option_text[at])) {
            ++at;
            continue;
        }
        // The name is ours to read: a backslash stands for the character after it.
        const std::size_t start = at;
        std::string name;
        while (at < option_text.size() && option_text[at] != '=' && !is_space(option_text[at])) {
            if (option_text[at] == '\\' && at + 1 < option_text.size()) ++at;
            name += option_text[at++];
        }
        if (at == option_text.size() || option_text[at] != '=') {
            // A word without a value ("duplex", "noduplex") reads as the print server's
            // parser reads it.
            cups_option_t* word = nullptr;
            const std::string text(option_text.substr(start, at - start));
            const int n = cupsParseOptions(text.c_str(), 0, &word);
            for (int i = 0; i < n; ++i) {
                count = cupsAddOption(word[i].name, word[i].value, count, &options);
            }
            cupsFreeOptions(n, word);
            continue;
        }
        // The value ends at a blank outside quotes and braces; the print server's parser
        // reads it, quotes and escapes included.
        const std::size_t value_start = ++at;
        char quote = 0;
        int depth = 0;
        while (at < option_text.size() && (quote || depth > 0 || !is_space(option_text[at]))) {
            const char c = option_text[at];
            if (c == '\\' && at + 1 < option_text.size()) {
                ++at;
            } else if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && depth > 0) {
                --depth;
            }
            ++at;
        }
        const std::string word =
            "v=" + std::string(option_text.substr(value_start, at - value_start));
        cups_option_t* parsed = nullptr;
        const int n = cupsParseOptions(word.c_str(), 0, &parsed);
        const char* value = n == 1 && parsed[0].value ? parsed[0].value : "";
        if (!name.empty()) count = cupsAddOption(name.c_str(), value, count, &options);
        cupsFreeOptions(n, parsed);
    }
    PrinterOptionList list;
    for (int i = 0; i < count; ++i) {
        list.emplace_back(options[i].name ? options[i].name : "",
                          options[i].value ? options[i].value : "");
    }
    cupsFreeOptions(count, options);
    return list;
}

std::string format_printer_options(const PrinterOptionList& options) {
    const auto escaped = [](std::string& out, std::string_view text) {
        for (const char c : text) {
            if (!plain_char(c)) out += '\\';
            out += c;
        }
    };
    std::string text;
    for (const auto& [name, value] : options) {
        if (name.empty()) continue;
        if (!text.empty()) text += ' ';
        escaped(text, name);
        text += '=';
        escaped(text, value);
    }
    return text;
}

}  // namespace qb
