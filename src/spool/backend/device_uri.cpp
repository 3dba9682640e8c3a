/*
 * Turns an inbox path into a device URI and back, and builds the file name under which a job is
 * delivered. Encoding and decoding work byte by byte, so a path need not be valid UTF-8 to survive
 * the round trip. The file name is built in one pass over the title, then trimmed at both ends.
 */
#include "spool/backend/device_uri.h"

#include "base/ascii.h"
#include "base/utf8.h"

namespace qb {

namespace {

// Leaves room for what follows the title: with a 20-digit job number and attempt 999, the name is
// 120 + 21 + 4 + 4 = 149 bytes.
constexpr std::size_t kMaxTitleBytes = 120;

// '%' is not plain, so it is written as %25 and decoding stays unambiguous.
bool plain_uri_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string device_uri(const std::filesystem::path& inbox) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri(kDeviceScheme);
    uri += ':';
    // Unsigned, so that a byte from 0x80 up gives an index of 0 to 15 after the shift.
    for (const unsigned char c : inbox.native()) {
        if (plain_uri_byte(c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

std::optional<std::filesystem::path> inbox_from_device_uri(std::string_view uri) {
    const std::string prefix = std::string(kDeviceScheme) + ":";
    if (!uri.starts_with(prefix)) return std::nullopt;
    uri.remove_prefix(prefix.size());
    std::string path;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            path += uri[i];
            continue;
        }
        // An escape cut off by the end counts as a bad digit; "%2F" gives 2 * 16 + 15 = 47, a
        // slash.
        const int hi = i + 1 < uri.size() ? hex_value(uri[i + 1]) : -1;
        const int lo = i + 2 < uri.size() ? hex_value(uri[i + 2]) : -1;
        if (hi < 0 || lo < 0) return std::nullopt;
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // A decoded %00 would end the path early once it is passed on as a C string.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return std::filesystem::path(path);
}

std::string delivery_file_name(std::string_view title, std::string_view job_id, int attempt) {
    std::string safe;
    std::size_t i = 0;
    while (i < title.size()) {
        const Utf8Step step = utf8_step(title, i);
        const std::size_t len = step.len == 0 ? 1 : step.len;
        const unsigned char c = static_cast<unsigned char>(title[i]);
        std::string_view piece = title.substr(i, len);
        if (step.len == 0 || c < 0x20 || c == 0x7f || c == '/') piece = "_";
        // Checked before appending, so the cut never splits a character: 119 bytes plus a two-byte
        // one stops here.
        if (safe.size() + piece.size() > kMaxTitleBytes) break;
        safe += piece;
        i += len;
    }
    // Done before leading dots go, so the title ".pdf" ends as "job", not "pdf".
    if (ascii_iends_with(safe, ".pdf")) safe.resize(safe.size() - 4);
    const std::size_t lead = safe.find_first_not_of(". ");
    safe.erase(0, lead == std::string::npos ? safe.size() : lead);
    while (!safe.empty() && safe.back() == ' ') safe.pop_back();
    if (safe.empty()) safe = "job";
    std::string name = safe + "-" + std::string(job_id);
    if (attempt > 0) name += "-" + std::to_string(attempt);
    return name + ".pdf";
}

}  // namespace qb
