// Printing against the PDF export and against the print server's own 4-up, on the same PDF.
//
// Usage: print_bench [--runs N] [--pages N] [PDF]
//   PDF      the document (default: the synthetic benchmark PDF, made in a temporary folder);
//            only its first N pages are used (--pages, default 100, so 25 sides 4-up), cut
//            out with qpdf so that every contender gets the same file
//   --runs   fresh-process runs of each contender, interleaved (default 5); medians are shown
//
// Each run starts one fresh process per contender, in turn:
//   print   the program opens the PDF, lays it out 4-up and prints it (the Print button,
//           200 dpi) to a queue of a private print server; the clock runs from the command
//           until the server reports the job completed
//   export  the same process start and layout, then the PDF export of the same sides
//           (200 dpi), until the file is written
//   lp      `lp -o number-up=4` of the same PDF to the same queue, until the job is completed
// Opening the PDF is not timed. The summary line gives the medians, the ratios print/export
// (target at most 1.5) and print/lp, the processor time of print and export (the machine may
// be busy), and the peak resident memory while printing as a share of the document's raw
// pictures (target at most 1.3).
#include <cups/cups.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/commands.h"
#include "app/messages.h"
#include "app/print_worker.h"
#include "common/child_process.h"
#include "common/synthetic_pdf.h"
#include "export/pdf_export.h"
#include "fixtures/cups_server.h"
#include "loaders/pdf_loader.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qb::bench::start_process;
using qb::bench::wait_ok;
using Figures = std::map<std::string, double>;

constexpr const char* kQueue = "Bench";

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

double status_bytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(key + ":")) return std::atof(line.c_str() + key.size() + 1) * 1024.0;
    }
    return -1;
}

// VmHWM starts again from the present resident size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The newest job of the queue, 0 for none, and whether any job is still pending, held or
// processing.
std::pair<int, bool> newest_job(const char* queue, ipp_jstate_t* newest_state = nullptr) {
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    bool busy = n < 0;
    int newest = 0;
    for (int i = 0; i < n; ++i) {
        busy = busy || jobs[i].state < IPP_JSTATE_STOPPED;
        if (jobs[i].id > newest) {
            newest = jobs[i].id;
            if (newest_state) *newest_state = jobs[i].state;
        }
    }
    cupsFreeJobs(n, jobs);
    return {newest, busy};
}

// Polls the queue until a job newer than `after` is there and no job is pending, held or
// processing; true when the newest one was completed.
bool wait_until_done(const char* queue, int after) {
    const auto give_up = Clock::now() + std::chrono::minutes(5);
    while (Clock::now() < give_up) {
        ipp_jstate_t state = IPP_JSTATE_PENDING;
        const auto [newest, busy] = newest_job(queue, &state);
        if (!busy && newest > after) return state == IPP_JSTATE_COMPLETED;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The document opened and laid out 4-up as the program does it; the raw pictures' bytes.
std::optional<double> open_four_up(qb::App& app, const fs::path& pdf) {
    app.fonts = qb::load_render_fonts();
    auto loaded = qb::load_pdf_pages(pdf);
    if (!loaded) {
        std::fprintf(stderr, "cannot open %s: %s\n", pdf.c_str(), loaded.error().c_str());
        return std::nullopt;
    }
    double rgba = 0;
    for (const auto& p : loaded->pages) rgba += double(p.image->pixels.size());
    qb::accept_new_job(app, nullptr,
                       qb::NewJob{pdf.filename().string(), pdf, std::move(loaded->pages),
                                  loaded->skipped_pages, loaded->lowered_dpi});
    app.settings.layout = qb::LayoutMode::FourUp;
    qb::bump(app);
    qb::layout_rebuild(app);
    return rgba;
}

// One contender in this process ("print" or "export"); its figures on standard output.
int child(const std::string& what, const fs::path& pdf, const fs::path& dir) {
    qb::App app;
    const auto rgba = open_four_up(app, pdf);
    if (!rgba) return 1;
    const int before = newest_job(kQueue).first;
    reset_peak();
    const double cpu0 = cpu_seconds();
    double sent = 0;
    const auto start = Clock::now();
    if (what == "print") {
        app.settings.printer = kQueue;
        // As the window does it: the print goes out on a thread of its own and reports back.
        bool ok = qb::print_all(app);
        qb::wait_for_prints();
        for (qb::WorkerMessage& m : app.worker_rx.drain()) {
            qb::handle_message(app, nullptr, std::move(m));
        }
        ok = ok && app.status.starts_with("Printing to");
        if (!ok) {
            std::fprintf(stderr, "printing failed: %s\n", app.status.c_str());
            return 1;
        }
        sent = seconds_since(start);
        if (!wait_until_done(kQueue, before)) {
            std::fprintf(stderr, "the print job did not complete\n");
            return 1;
        }
    } else {
        const fs::path out = dir / ("export-" + std::to_string(::getpid()) + ".pdf");
        auto r = qb::write_pdf(
            qb::export_sheet_source(app, app.letterheads, app.fonts, qb::kPdfDpi), out, "Bench");
        std::error_code ec;
        fs::remove(out, ec);
        if (!r) {
            std::fprintf(stderr, "export failed: %s\n", r.error().c_str());
            return 1;
        }
    }
    const double seconds = seconds_since(start);
    std::printf("seconds=%.6f sent=%.6f cpu=%.6f peak=%.0f rgba=%.0f sides=%zu\n", seconds, sent,
                cpu_seconds() - cpu0, status_bytes("VmHWM"), *rgba, app.sides.size());
    return 0;
}

std::optional<Figures> run_child(const std::string& what, const fs::path& pdf,
                                 const fs::path& dir) {
    std::error_code ec;
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    int fds[2];
    if (ec || ::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    std::fflush(stdout);
    const pid_t pid = start_process({self, "--child", what, pdf.string(), dir.string()}, fds[1]);
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(fds[0]);
    if (!wait_ok(pid)) return std::nullopt;
    Figures f;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        const auto eq = word.find('=');
        if (eq != std::string::npos) f[word.substr(0, eq)] = std::atof(word.c_str() + eq + 1);
    }
    if (!f.contains("seconds")) return std::nullopt;
    return f;
}

std::optional<double> run_lp(const fs::path& pdf) {
    const int before = newest_job(kQueue).first;
    const auto start = Clock::now();
    if (!wait_ok(start_process({"lp", "-d", kQueue, "-o", "number-up=4", pdf.string()}, -1))) {
        return std::nullopt;
    }
    if (!wait_until_done(kQueue, before)) return std::nullopt;
    return seconds_since(start);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int page_count(const fs::path& pdf) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return 0;
    const pid_t pid = start_process({"pdfinfo", pdf.string()}, fds[1]);
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(fds[0]);
    if (!wait_ok(pid)) return 0;
    const auto at = text.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 6);
}

int usage() {
    std::fprintf(stderr, "usage: print_bench [--runs N] [--pages N] [PDF]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--child") return child(args[1], args[2], args[3]);

    int runs = 5, pages = 100;
    std::optional<fs::path> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "--runs" || args[i] == "--pages") && i + 1 < args.size()) {
            int& value = args[i] == "--runs" ? runs : pages;
            value = std::atoi(args[++i].c_str());
        } else if (!args[i].starts_with("--") && !given) {
            given = args[i];
        } else {
            return usage();
        }
    }
    if (runs < 1 || pages < 1) return usage();

    auto server = qb::test::CupsServer::start({kQueue});
    if (!server) {
        std::fprintf(stderr, "print_bench: no print server: %s\n", server.error().c_str());
        return 1;
    }
    const fs::path dir = (*server)->dir();
    fs::path pdf = dir / "document.pdf";
    std::string name = "synthetic";
    if (!given) {
        qb_bench::write_synthetic_pdf(pdf, pages);
    } else {
        name = given->filename().string();
        const int have = page_count(*given);
        if (have <= 0) {
            std::fprintf(stderr, "print_bench: cannot read %s\n", given->c_str());
            return 1;
        }
        pages = std::min(pages, have);
        const std::string range = "1-" + std::to_string(pages);
        if (!wait_ok(start_process(
                {"qpdf", given->string(), "--pages", ".", range, "--", pdf.string()}, -1))) {
            std::fprintf(stderr, "print_bench: qpdf could not cut %s\n", given->c_str());
            return 1;
        }
    }

    std::vector<double> print_s, print_sent, print_cpu, export_s, export_cpu, lp_s, peak_share;
    double sides = 0;
    for (int r = 0; r < runs; ++r) {
        // Each contender goes first in turn.
        for (int k = 0; k < 3; ++k) {
            const int which = (r + k) % 3;
            if (which == 2) {
                const auto t = run_lp(pdf);
                if (!t) {
                    std::fprintf(stderr, "print_bench: lp failed\n");
                    return 1;
                }
                lp_s.push_back(*t);
                continue;
            }
            const auto f = run_child(which == 0 ? "print" : "export", pdf, dir);
            if (!f) {
                std::fprintf(stderr, "print_bench: the %s run failed\n",
                             which == 0 ? "print" : "export");
                return 1;
            }
            sides = f->at("sides");
            (which == 0 ? print_s : export_s).push_back(f->at("seconds"));
            (which == 0 ? print_cpu : export_cpu).push_back(f->at("cpu"));
            if (which == 0) {
                peak_share.push_back(f->at("peak") / f->at("rgba"));
                print_sent.push_back(f->at("sent"));
            }
        }
    }
    const double p = median(print_s), e = median(export_s), l = median(lp_s);
    std::printf(
        "print_bench: %s, %d pages 4-up = %.0f sides, median of %d: print %.3f s (%.1f ms/side, "
        "handed over at %.3f s, cpu %.2f s), export %.3f s (cpu %.2f s), lp number-up=4 %.3f s; "
        "print/export %.2f "
        "(target <= 1.5), print/lp %.2f; peak while printing %.2f x raw pictures (target <= "
        "1.3)\n",
        name.c_str(), pages, sides, runs, p, p * 1e3 / std::max(sides, 1.0), median(print_sent),
        median(print_cpu), e, median(export_cpu), l, p / e, p / l, median(peak_share));
    return 0;
}
