#include "spool/inbox_watcher.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.h"
#include "loaders/pdf_loader.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/shared_folder.h"
#include "spool/inbox.h"
#include "spool/single_instance.h"

namespace qb {

namespace {

namespace fs = std::filesystem;

// A job file name that is taken moves on to the next counter value; a folder full of
// thousands of clashes means something else is wrong.
constexpr int kMaxNameClashes = 10000;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A piece of one or two bytes read as a base-16 number, with an optional leading "+".
std::optional<std::uint8_t> hex_piece(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    int value = 0;
    for (const char c : piece) {
        const int d = hex_digit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + d;
    }
    return static_cast<std::uint8_t>(value);
}

bool pdf_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

std::string format_time(const std::tm& t, const char* pattern) {
    std::array<char, 64> buf{};
    const std::size_t n = std::strftime(buf.data(), buf.size(), pattern, &t);
    return std::string(buf.data(), n);
}

std::tm local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

std::string cut_chars(std::string text, std::size_t n) {
    text.resize(utf8_prefix_bytes(text, n));
    return text;
}

// The stem of an entry name: the name less its last extension.
std::string stem_text(const std::string& name) {
    const auto dot = name.rfind('.');
    return decode_utf8_lossy(std::string_view(name).substr(0, dot == 0 ? name.size() : dot));
}

}  // namespace

std::vector<std::uint8_t> hex_decode(std::string_view bytes) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        if (auto b = hex_piece(bytes.substr(i, 2))) out.push_back(*b);
    }
    return out;
}

std::vector<char16_t> utf16be_decode(std::span<const std::uint8_t> bytes) {
    std::vector<char16_t> out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out.push_back(static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]));
    }
    return out;
}

std::optional<std::string> pdf_title_scan(std::string_view bytes) {
    if (bytes.size() < 7) return std::nullopt;
    constexpr std::string_view key = "/Title";
    std::size_t at = 0;
    while (true) {
        at = bytes.find(key, at);
        if (at == std::string_view::npos) return std::nullopt;
        const std::size_t next = at + key.size();
        if (next < bytes.size() && (bytes[next] == ' ' || bytes[next] == '(')) break;
        at += 1;
    }
    std::size_t i = at + key.size();
    while (i < bytes.size() && pdf_space(bytes[i])) ++i;
    if (i == bytes.size()) return std::nullopt;

    std::string raw;
    if (bytes[i] == '(') {
        const std::size_t end = bytes.find(')', i + 1);
        if (end == std::string_view::npos) return std::nullopt;
        raw = std::string(bytes.substr(i + 1, end - i - 1));
    } else if (bytes[i] == '<') {
        const std::size_t end = bytes.find('>', i + 1);
        if (end == std::string_view::npos) return std::nullopt;
        const auto decoded = hex_decode(bytes.substr(i + 1, end - i - 1));
        raw.assign(decoded.begin(), decoded.end());
    } else {
        return std::nullopt;  // an indirect object or anything else: no title here
    }

    std::string text;
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFE &&
        static_cast<unsigned char>(raw[1]) == 0xFF) {
        const auto* u = reinterpret_cast<const std::uint8_t*>(raw.data());
        text = decode_utf16_lossy(utf16be_decode(std::span(u + 2, raw.size() - 2)));
    } else {
        text = decode_utf8_lossy(raw);
    }
    text = trim_unicode_space(text);
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> pdf_title_scan_file(const fs::path& path, std::size_t piece_bytes) {
    auto opened = open_regular_file(path, kMaxPdfFileBytes);
    if (!opened) return std::nullopt;
    const int fd = *opened;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Appends up to `n` bytes read on from the file; false at its end or on an error.
    auto read_on = [fd](std::string& into, std::size_t n) {
        const std::size_t had = into.size();
        into.resize(had + n);
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(fd, into.data() + had + got, n - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += std::size_t(r);
        }
        into.resize(had + got);
        return got > 0;
    };
    constexpr std::string_view key = "/Title";
    const std::size_t piece = std::max<std::size_t>(piece_bytes, 1);
    std::string window;
    while (read_on(window, piece)) {
        for (std::size_t at = 0; (at = window.find(key, at)) != std::string::npos; ++at) {
            const std::size_t next = at + key.size();
            if (next == window.size()) break;  // decided by the next piece
            if (window[next] != ' ' && window[next] != '(') continue;
            // The first key that counts: the title is what follows it, or there is none.
            window.erase(0, at);
            while (window.size() < kTitleScanSpanBytes &&
                   read_on(window, std::min(piece, kTitleScanSpanBytes - window.size()))) {
            }
            if (window.size() > kTitleScanSpanBytes) window.resize(kTitleScanSpanBytes);
            return pdf_title_scan(window);
        }
        // The last bytes may begin a key that the next piece completes.
        window.erase(0, window.size() - std::min(window.size(), key.size()));
    }
    return std::nullopt;
}

std::optional<std::string> job_name_from_stem(std::string_view stem) {
    const auto hyphen = stem.rfind('-');
    if (hyphen == std::string_view::npos || hyphen == 0) return std::nullopt;
    for (const char c : stem.substr(hyphen + 1)) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return std::string(stem.substr(0, hyphen));
}

std::string job_name(const std::optional<std::string>& title, std::string_view stem,
                     const std::tm& now) {
    std::string name;
    if (title && !trim_unicode_space(*title).empty()) {
        name = *title;
    } else if (auto from_stem = job_name_from_stem(stem)) {
        name = std::move(*from_stem);
    } else {
        name = "Print job " + format_time(now, "%H:%M:%S");
    }
    return cut_chars(std::move(name), kMaxJobNameChars);
}

std::string job_file_name(const std::tm& when, std::uint32_t counter) {
    return "job-" + format_time(when, "%Y%m%d-%H%M%S") + "-" + std::to_string(counter) + ".pdf";
}

InboxWatcher::InboxWatcher(WorkerSender sender, std::shared_ptr<RedrawRequester> redraw)
    : local_time(local_now),
      after_job([] { activate_windows(WindowScope::OwnProcess); }),
      sender_(std::move(sender)),
      redraw_(std::move(redraw)) {}

void InboxWatcher::scan() {
    const auto inbox = SharedFolder::open(inbox_dir());
    if (!inbox) {
        previous_.clear();
        return;
    }
    std::map<std::string, SharedFileState> seen;
    std::vector<std::string> ready;
    // The inbox is shared by every user: only this user's own regular files are taken (no
    // folders, no links), and only once they have stopped changing between two scans, so
    // that a file still being written is left alone.
    for (SharedFileEntry& entry : inbox->own_files(has_pdf_extension)) {
        if (auto it = previous_.find(entry.name);
            it != previous_.end() && it->second == entry.state) {
            ready.push_back(entry.name);
        }
        seen.emplace(std::move(entry.name), entry.state);
    }
    for (const std::string& name : ready) take(*inbox, name);
    previous_ = std::move(seen);
}

void InboxWatcher::take(const SharedFolder& inbox, const std::string& name) {
    // Without a window (the program ends once a print has gone out) the job would be taken
    // where nothing shows it: it stays in the inbox for the next start.
    if (!sender_.receiving()) return;
    ++counter_;
    const std::string stem = stem_text(name);
    const fs::path jobs = jobs_dir();
    (void)create_private_dirs(jobs);  // a failure shows as a failed move
    const std::tm when = local_time();
    // The next free "job-…-N.pdf" name; the counter moves on past every name that is taken.
    const MoveTargets targets{[&] { return jobs / job_file_name(when, counter_); },
                              [&] { ++counter_; }, kMaxNameClashes};
    auto dest = inbox.move_own_file(name, targets);
    if (!dest) return;  // it stays in the inbox and is tried again at the next scan

    std::string job = job_name(pdf_title_scan_file(*dest), stem, local_time());

    auto pages = load_pdf_pages(*dest);
    if (!pages) {
        sender_.send(
            Status{fmt::format("Could not read a print job {}.", in_brackets(pages.error()))});
    } else {
        sender_.send(NewJob{std::move(job), *dest, std::move(pages->pages), pages->skipped_pages});
    }
    if (after_job) after_job();
    if (redraw_) redraw_->request_redraw();
}

void inbox_watcher_thread(WorkerSender sender, std::shared_ptr<RedrawRequester> redraw) {
    InboxWatcher watcher(std::move(sender), std::move(redraw));
    while (true) {
        try {
            watcher.scan();
        } catch (const std::exception&) {
            // Out of memory on one document must not end the watcher: try again later.
        }
        std::this_thread::sleep_for(kInboxPollInterval);
    }
}

void start_inbox_watcher(WorkerSender sender, std::shared_ptr<RedrawRequester> redraw) {
    std::thread(inbox_watcher_thread, std::move(sender), std::move(redraw)).detach();
}

}  // namespace qb
