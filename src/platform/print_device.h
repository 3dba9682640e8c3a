// A print job on one of the machine's printers: the printer's paper and resolution, and one
// PDF document streamed to it while it is being made, so that the caller never holds the
// whole document.
//
//   auto device = PrintDevice::open("Office", stored_settings);
//   device->start_job("Report", PrintSides::TwoSidedLongEdge);
//   device->write(bytes); …; device->finish();
//
// Every step is bounded in time; a device whose job was neither finished nor cancelled
// cancels it when it goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace qb {

inline constexpr std::chrono::milliseconds kPrintOpenLimit{5000};
// One piece of the document, or the server's answer at its end.
inline constexpr std::chrono::milliseconds kPrintSendLimit{60000};
// Telling the server to cancel a job that went wrong.
inline constexpr std::chrono::milliseconds kPrintCancelLimit{2000};

// Longest job name a print server takes, in bytes.
inline constexpr std::size_t kMaxJobNameBytes = 255;

enum class PrintSides : std::uint8_t {
    TwoSidedShortEdge,
    TwoSidedLongEdge,
    AsSettings,  // what the stored settings say, else the printer's default
};

// What the pages are made for.
struct PrintDeviceInfo {
    float paper_w_pt = 0;  // the stored paper, else the printer's default paper; portrait
    float paper_h_pt = 0;
    float dpi = 300;  // the stored resolution, else the printer's default, else 300
};

enum class PrintErrorKind : std::uint8_t {
    Open,   // no such printer, or the server did not answer
    Start,  // the server did not create the job
    Send,   // the server rejected or lost the document
};

struct PrintError {
    PrintErrorKind kind = PrintErrorKind::Open;
    std::string reason;  // the server's words
};

class PrintDevice {
  public:
    // Looks the printer up. `settings` is the option text stored for the printer; what the
    // printer does not support of it (now) is dropped. `send_limit` bounds each step of the
    // job after the opening.
    static std::expected<PrintDevice, PrintError> open(
        std::string_view printer, std::string_view settings,
        std::chrono::milliseconds send_limit = kPrintSendLimit);

    PrintDevice(PrintDevice&&) noexcept;
    PrintDevice& operator=(PrintDevice&&) noexcept;
    ~PrintDevice();

    const PrintDeviceInfo& info() const;

    // Creates the job: the name cut to kMaxJobNameBytes at a character boundary, the stored
    // settings, and always one copy, portrait, one page per side and no scaling, whatever
    // defaults the user or the server set.
    std::expected<void, PrintError> start_job(std::string_view document, PrintSides sides);
    // Sends the next bytes of the document; the first call starts it.
    std::expected<void, PrintError> write(std::span<const std::uint8_t> bytes);
    // Ends the document and waits for the server's answer.
    std::expected<void, PrintError> finish();
    // Cancels the job, also one that nothing was sent for. A server that does not answer in
    // time is told the next time it does (a printer list or a print).
    void cancel();

    // The server's number of the job; 0 before start_job.
    int job_id() const;

  private:
    struct Impl;
    explicit PrintDevice(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// `text` cut to at most `max_bytes` bytes without splitting a UTF-8 sequence.
std::string cut_at_character(std::string_view text, std::size_t max_bytes);

}  // namespace qb
