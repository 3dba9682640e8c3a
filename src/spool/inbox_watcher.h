// The inbox watcher, the program's one long-lived background thread. Every PDF file that the
// printer drops into the inbox is moved into the jobs folder under a time-stamped name, named
// after the document's title or its file name, rasterised and sent to the window as a new
// job; then the window is brought forward and asked to redraw.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/worker_message.h"
#include "platform/shared_folder.h"

namespace qb {

inline constexpr std::chrono::milliseconds kInboxPollInterval{400};

// Job names come from other programs' documents: longer ones are cut to this many characters.
inline constexpr std::size_t kMaxJobNameChars = 200;

// The bytes cut into pieces of two from the start (the last piece one byte when the length is
// odd); each piece that reads as a base-16 number of one or two digits, optionally after a
// "+", gives one byte, every other piece is dropped. A space therefore shifts the pairing of
// the digits after it.
std::vector<std::uint8_t> hex_decode(std::string_view bytes);

// Each pair of bytes one unit, high byte first; a last odd byte is dropped.
std::vector<char16_t> utf16be_decode(std::span<const std::uint8_t> bytes);

// The document title found in the raw bytes of a PDF file: the string after the first
// "/Title" that is followed by a space or "(", trimmed. After "/Title" only white space may
// come before the string's bracket: an indirect title ("/Title 12 0 R") gives none, rather
// than a string from somewhere else in the file.
std::optional<std::string> pdf_title_scan(std::string_view bytes);

// How much of a file the title scan holds at once.
inline constexpr std::size_t kTitleScanPieceBytes = std::size_t{1} << 20;
// From "/Title" on, the bytes a title may take up: a string that is not closed within them
// gives no title.
inline constexpr std::size_t kTitleScanSpanBytes = std::size_t{64} << 10;

// pdf_title_scan over the whole file, read in pieces of `piece_bytes`: none when the file
// cannot be read.
std::optional<std::string> pdf_title_scan_file(const std::filesystem::path& path,
                                               std::size_t piece_bytes = kTitleScanPieceBytes);

// The stem rule: with a hyphen and only digits (or nothing) after the last one, the part
// before it, when that is not empty.
std::optional<std::string> job_name_from_stem(std::string_view stem);

// The title when there is one, else the stem rule, else "Print job HH:MM:SS" with `now`;
// cut to kMaxJobNameChars.
std::string job_name(const std::optional<std::string>& title, std::string_view stem,
                     const std::tm& now);

// "job-YYYYmmdd-HHMMSS-N.pdf".
std::string job_file_name(const std::tm& when, std::uint32_t counter);

class InboxWatcher {
  public:
    InboxWatcher(WorkerSender sender, std::shared_ptr<RedrawRequester> redraw);

    // One look into the inbox: every PDF file that has stayed the same since the previous
    // look becomes a job, while the receiving end is there to take it.
    void scan();

    // The local time used for file and job names (tests fix it).
    std::function<std::tm()> local_time;
    // What happens after each job was sent: bring the program's window forward.
    std::function<void()> after_job;

    std::uint32_t counter() const { return counter_; }

  private:
    void take(const SharedFolder& inbox, const std::string& name);

    WorkerSender sender_;
    std::shared_ptr<RedrawRequester> redraw_;
    std::uint32_t counter_ = 0;
    std::map<std::string, SharedFileState> previous_;
};

// The thread body: scans every 400 ms; never returns.
[[noreturn]] void inbox_watcher_thread(WorkerSender sender,
                                       std::shared_ptr<RedrawRequester> redraw);

// Starts inbox_watcher_thread() on a thread of its own that nothing joins.
void start_inbox_watcher(WorkerSender sender, std::shared_ptr<RedrawRequester> redraw);

}  // namespace qb
