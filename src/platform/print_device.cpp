/*
 * Sends one PDF to a CUPS printer as a single job, over a connection that belongs to the device.
 * Opening looks up the printer, keeps the stored settings it supports and works out paper size and
 * resolution; then come start_job, write as often as needed, and finish, in that order. The calls
 * share one Impl, where job_id, document_started and done say how far the job has got and which
 * call is allowed next. Work that talks to the server goes through on_own_thread, whose result is
 * handed back to the caller. When starting, sending or finishing fails with a job already made,
 * that job is cancelled before the error is returned.
 */
#include "platform/print_device.h"

#include <cups/cups.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "base/utf8.h"
#include "platform/cups_connection.h"
#include "platform/cups_left_jobs.h"
#include "platform/printers.h"

namespace qb {

namespace {

using cups::Connection;
using cups::on_own_thread;

// Used when neither the stored settings nor the printer's defaults give a resolution.
constexpr float kDefaultDpi = 300;
constexpr float kMaxDpi = 9600;
constexpr std::size_t kMaxReasonBytes = 512;
// A4, for a printer that names no paper at all.
constexpr float kFallbackW = 595.2756f, kFallbackH = 841.88983f;

// Options the job always sets itself; stored or default values of these never apply.
constexpr std::string_view kForced[] = {"copies", "number-up", "orientation-requested",
                                        "print-scaling"};

// libcups keeps one last error and later requests replace it, so this has to be called before
// anything else is sent, cancel() included.
std::string last_reason() {
    const char* text = cupsLastErrorString();
    std::string reason = text && *text ? text : "no answer from the print server";
    return cut_at_character(reason, kMaxReasonBytes);
}

PrintError error(PrintErrorKind kind, std::string reason) { return {kind, std::move(reason)}; }

// There are 2540 hundredths of a millimetre and 72 points to the inch: A4's width of 21000 gives
// 595.28 points.
float points_of(int hundredths_mm) { return static_cast<float>(hundredths_mm) * 72.0f / 2540.0f; }

// Reads the leading number and the unit at the end: "600dpi" gives 600, "600x1200dpi" also 600 as
// parsing stops at the x, and "118dpcm" about 299.7. Without a unit the number counts as dots per
// inch; text that does not start with a positive number gives none.
std::optional<float> dpi_of_text(std::string_view value) {
    int x = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), x);
    if (ec != std::errc() || x <= 0) return std::nullopt;
    const std::string_view unit(end, value.data() + value.size() - end);
    float dpi = static_cast<float>(x);
    if (unit.ends_with("dpcm")) dpi *= 2.54f;
    return dpi;
}

}  // namespace

// All state of one device. The two libcups pointers are owned here and freed by hand in the
// destructor, so an early return from open() needs no cleanup of its own.
struct PrintDevice::Impl {
    std::unique_ptr<Connection> http;
    cups_dest_t* dest = nullptr;
    cups_dinfo_t* info = nullptr;
    PrinterOptionList settings;  // the stored ones the printer supports
    PrintDeviceInfo device;
    // The job's name, not its content; kept because creating the job and starting its document
    // both need it.
    std::string document;
    std::chrono::milliseconds send_limit = kPrintSendLimit;
    // 0 while there is no job; the guards in start_job, write, finish and cancel rest on that.
    int job_id = 0;
    bool document_started = false;
    bool done = false;  // finished or cancelled

    // A job neither finished nor cancelled is withdrawn rather than left half sent. That needs the
    // connection, which still exists here because members are destroyed after this body.
    ~Impl() {
        if (job_id != 0 && !done) cancel();
        if (info) cupsFreeDestInfo(info);
        if (dest) cupsFreeDests(1, dest);
    }

    // Null when the option is not stored. The pointer leads into `settings` and holds only while
    // that list is unchanged.
    const std::string* stored(std::string_view name) const {
        for (const auto& [n, v] : settings) {
            if (n == name) return &v;
        }
        return nullptr;
    }

    // Both values are found by falling back step by step: the stored setting, then the printer's
    // default, then a constant. Needs http, dest, info and settings to be filled in already.
    void read_paper_and_resolution() {
        float w = 0, h = 0;
        if (const std::string* media = stored("media")) {
            // The stored name may follow any of three conventions, such as "iso_a4_210x297mm",
            // "A4" or "iso-a4", so each is tried in turn. If none matches, w and h stay 0 and the
            // printer's default is asked for.
            const pwg_media_t* m = pwgMediaForPWG(media->c_str());
            if (!m) m = pwgMediaForPPD(media->c_str());
            if (!m) m = pwgMediaForLegacy(media->c_str());
            if (m) w = points_of(m->width), h = points_of(m->length);
        }
        if (!(w > 0 && h > 0)) {
            cups_size_t size{};
            if (cupsGetDestMediaDefault(http->get(), dest, info, 0, &size)) {
                w = points_of(size.width), h = points_of(size.length);
            }
        }
        if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) {
            w = kFallbackW, h = kFallbackH;
        }
        // The paper is reported upright whichever way the media is described: 297 x 210 mm comes
        // out as about 595 x 842 points. This agrees with the portrait orientation that start_job
        // sets.
        device.paper_w_pt = std::min(w, h);
        device.paper_h_pt = std::max(w, h);

        std::optional<float> dpi;
        if (const std::string* res = stored("printer-resolution")) dpi = dpi_of_text(*res);
        if (!dpi) {
            if (ipp_attribute_t* a =
                    cupsFindDestDefault(http->get(), dest, info, "printer-resolution")) {
                int y = 0;
                ipp_res_t units = IPP_RES_PER_INCH;
                // Only the horizontal figure is used, so 300 x 600 counts as 300; a value per
                // centimetre is converted to inches.
                const int x = ippGetResolution(a, 0, &y, &units);
                if (x > 0) {
                    dpi = static_cast<float>(x) * (units == IPP_RES_PER_CM ? 2.54f : 1.0f);
                }
            }
        }
        // Keeps the result between 1 and 9600 whatever the setting or the printer claims: a stored
        // "19200dpi" becomes 9600.
        device.dpi = std::clamp(dpi.value_or(kDefaultDpi), 1.0f, kMaxDpi);
    }

    // Why the server stopped the job (cancelled or aborted), none when it goes on.
    std::optional<std::string> stopped_reason() {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        char uri[HTTP_MAX_URI];
        // The URI names the job; the request itself travels over the connection already open.
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                         ippPort(), "/jobs/%d", job_id);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        const char* wanted[] = {"job-state", "job-state-message"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2,
                      nullptr, wanted);
        // cupsDoRequest frees the request, so only the response is deleted below. With no response
        // the job counts as going on.
        ipp_t* response = cupsDoRequest(http->get(), request, "/");
        std::optional<std::string> reason;
        if (response) {
            ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
            // An answer without a state gives 0, which matches neither of the stopped states.
            const int value = state ? ippGetInteger(state, 0) : 0;
            if (value == IPP_JSTATE_CANCELED || value == IPP_JSTATE_ABORTED) {
                reason =
                    value == IPP_JSTATE_CANCELED ? "the job was cancelled" : "the job was aborted";
                if (ipp_attribute_t* m =
                        ippFindAttribute(response, "job-state-message", IPP_TAG_TEXT)) {
                    const char* text = ippGetString(m, 0, nullptr);
                    if (text && *text) *reason += ": " + cut_at_character(text, kMaxReasonBytes);
                }
            }
            ippDelete(response);
        }
        return reason;
    }

    // Does not check `done` itself: callers do, or have just seen the job fail. Setting it first
    // keeps the destructor from cancelling a second time and makes later writes fail.
    void cancel() {
        done = true;
        if (job_id == 0) return;
        // The job's own connection, which libcups clears of a request cut short; a server
        // that does not answer now is told the next time it does.
        http->extend(kPrintCancelLimit);
        if (!cups::cancel_job(http->get(), job_id)) cups::remember_left_job(job_id);
    }
};

PrintDevice::PrintDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here because unique_ptr needs the complete Impl to delete it. The other methods use
// impl_ unchecked, so a moved-from device may only be destroyed or assigned to.
PrintDevice::PrintDevice(PrintDevice&&) noexcept = default;
PrintDevice& PrintDevice::operator=(PrintDevice&&) noexcept = default;
// impl_ is null after a move. Otherwise destroying it may have to cancel a job on the server, so
// that too runs through on_own_thread.
PrintDevice::~PrintDevice() {
    if (impl_)
        on_own_thread([&] {
            impl_.reset();
            return 0;
        });
}

const PrintDeviceInfo& PrintDevice::info() const { return impl_->device; }
int PrintDevice::job_id() const { return impl_->job_id; }

std::expected<PrintDevice, PrintError> PrintDevice::open(std::string_view printer,
                                                         std::string_view settings,
                                                         std::chrono::milliseconds send_limit) {
    return on_own_thread([&]() -> std::expected<PrintDevice, PrintError> {
        if (printer.empty() || printer.size() > kMaxPrinterNameBytes) {
            return std::unexpected(error(PrintErrorKind::Open, "no such printer"));
        }
        auto impl = std::make_unique<Impl>();
        impl->send_limit = send_limit;
        impl->http = std::make_unique<Connection>(kPrintOpenLimit);
        if (!*impl->http) return std::unexpected(error(PrintErrorKind::Open, last_reason()));
        const std::string name(printer);
        impl->dest = cupsGetNamedDest(impl->http->get(), name.c_str(), nullptr);
        if (!impl->dest) return std::unexpected(error(PrintErrorKind::Open, last_reason()));
        impl->info = cupsCopyDestInfo(impl->http->get(), impl->dest);
        // The time limit is checked as well as the pointer, since a result can be there although
        // the time has run out.
        if (!impl->info || impl->http->expired()) {
            return std::unexpected(error(PrintErrorKind::Open, last_reason()));
        }
        // Settings this printer does not support are dropped without an error, so a list stored
        // for another printer can still be used.
        for (auto& [option, value] : parse_printer_options(settings)) {
            if (cupsCheckDestSupported(impl->http->get(), impl->dest, impl->info, option.c_str(),
                                       value.c_str())) {
                impl->settings.emplace_back(std::move(option), std::move(value));
            }
        }
        impl->read_paper_and_resolution();
        // Jobs that an earlier cancel() could not get cancelled are dealt with now that the server
        // has answered.
        cups::cancel_left_jobs(impl->http->get());
        return PrintDevice(std::move(impl));
    });
}

std::expected<void, PrintError> PrintDevice::start_job(std::string_view document,
                                                       PrintSides sides) {
    return on_own_thread([&]() -> std::expected<void, PrintError> {
        Impl& d = *impl_;
        if (d.job_id != 0) return std::unexpected(error(PrintErrorKind::Start, "already started"));
        d.http->extend(d.send_limit);
        cups_option_t* options = nullptr;
        int count = 0;
        for (const auto& [name, value] : d.settings) {
            if (std::ranges::find(kForced, name) != std::end(kForced)) continue;
            // An explicit choice by the caller displaces the stored one; AsSettings lets the
            // stored one through.
            if (name == "sides" && sides != PrintSides::AsSettings) continue;
            count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
        }
        if (sides == PrintSides::TwoSidedShortEdge) {
            count = cupsAddOption("sides", "two-sided-short-edge", count, &options);
        } else if (sides == PrintSides::TwoSidedLongEdge) {
            count = cupsAddOption("sides", "two-sided-long-edge", count, &options);
        }
        // In IPP, orientation 3 is portrait, and scaling "none" asks for pages at their own size.
        // cupsAddOption may move the array and returns the new count, so both are passed on from
        // call to call.
        count = cupsAddOption("copies", "1", count, &options);
        count = cupsAddOption("number-up", "1", count, &options);
        count = cupsAddOption("orientation-requested", "3", count, &options);
        count = cupsAddOption("print-scaling", "none", count, &options);
        d.document = cut_at_character(document, kMaxJobNameBytes);
        const ipp_status_t status = cupsCreateDestJob(d.http->get(), d.dest, d.info, &d.job_id,
                                                      d.document.c_str(), count, options);
        // Freed before the status is looked at, so that the failure return below does not leak the
        // options.
        cupsFreeOptions(count, options);
        // Status codes up to this one are forms of success. A job number can have been given out
        // even when the time ran out, which is why the failure branch cancels the job if there is
        // one.
        if (status > IPP_STATUS_OK_EVENTS_COMPLETE || d.job_id <= 0 || d.http->expired()) {
            const std::string reason = last_reason();
            if (d.job_id > 0) d.cancel();
            d.job_id = 0;
            return std::unexpected(error(PrintErrorKind::Start, reason));
        }
        return {};
    });
}

// The first call also starts the document, even with no bytes to send. After a failure the job is
// cancelled and further calls are refused.
std::expected<void, PrintError> PrintDevice::write(std::span<const std::uint8_t> bytes) {
    return on_own_thread([&]() -> std::expected<void, PrintError> {
        Impl& d = *impl_;
        if (d.job_id == 0 || d.done) {
            return std::unexpected(error(PrintErrorKind::Send, "the job is not open"));
        }
        // Done once a call, not once a piece: the limit covers everything this call sends.
        d.http->extend(d.send_limit);
        if (!d.document_started) {
            const http_status_t started =
                cupsStartDestDocument(d.http->get(), d.dest, d.info, d.job_id, d.document.c_str(),
                                      CUPS_FORMAT_PDF, 0, nullptr, 1);
            // Continue, not OK, is the success answer here: the server is ready for the document's
            // bytes.
            if (started != HTTP_STATUS_CONTINUE) {
                const std::string reason = last_reason();
                d.cancel();
                return std::unexpected(error(PrintErrorKind::Send, reason));
            }
            d.document_started = true;
        }
        // libcups takes lengths as size_t but writes in pieces of its own; ours stay moderate.
        constexpr std::size_t kPiece = std::size_t{1} << 20;
        // Sent in pieces of at most 1 MiB, so 2.5 MiB goes as 1, 1 and 0.5, and the time limit is
        // checked after each.
        while (!bytes.empty()) {
            const std::size_t n = std::min(bytes.size(), kPiece);
            const http_status_t sent =
                cupsWriteRequestData(d.http->get(), reinterpret_cast<const char*>(bytes.data()), n);
            if (sent != HTTP_STATUS_CONTINUE || d.http->expired()) {
                const std::string reason = d.http->expired()
                                               ? std::string("the printer did not answer in time")
                                               : last_reason();
                d.cancel();
                return std::unexpected(error(PrintErrorKind::Send, reason));
            }
            bytes = bytes.subspan(n);
        }
        return {};
    });
}

std::expected<void, PrintError> PrintDevice::finish() {
    return on_own_thread([&]() -> std::expected<void, PrintError> {
        Impl& d = *impl_;
        // A job that was started but never written to is refused here and stays open; the
        // destructor then cancels it.
        if (d.job_id == 0 || d.done || !d.document_started) {
            return std::unexpected(error(PrintErrorKind::Send, "nothing was sent"));
        }
        d.http->extend(d.send_limit);
        const ipp_status_t status = cupsFinishDestDocument(d.http->get(), d.dest, d.info);
        if (status > IPP_STATUS_OK_EVENTS_COMPLETE || d.http->expired()) {
            const std::string reason = last_reason();
            d.cancel();
            return std::unexpected(error(PrintErrorKind::Send, reason));
        }
        // Set before asking for the job's state: the document has been handed over whole, so even
        // if the server stopped the job there is nothing left to cancel.
        d.done = true;
        // A job stopped on the server while it arrived is answered like any other.
        if (auto stopped = d.stopped_reason()) {
            return std::unexpected(error(PrintErrorKind::Send, *stopped));
        }
        return {};
    });
}

void PrintDevice::cancel() {
    on_own_thread([&] {
        // Does nothing after finish() has succeeded or a cancel has been made, so a job handed
        // over whole is not withdrawn.
        if (!impl_->done) impl_->cancel();
        return 0;
    });
}

// Gives the longest start of the text that fits in max_bytes without splitting a character: "aé"
// is three bytes, so a limit of 2 leaves "a". Invalid bytes are kept and count as one each.
std::string cut_at_character(std::string_view text, std::size_t max_bytes) {
    std::size_t end = 0;
    while (end < text.size()) {
        const Utf8Step step = utf8_step(text, end);
        const std::size_t len = step.len == 0 ? 1 : step.len;  // a stray byte stands alone
        if (end + len > max_bytes) break;
        end += len;
    }
    return std::string(text.substr(0, end));
}

}  // namespace qb
