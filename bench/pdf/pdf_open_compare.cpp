// Opening PDFs: load_pdf_pages in a fresh process against 8 `pdftoppm` processes over page
// ranges at the resolution the loader chose, taking turns, the median of N runs each; with the
// CPU time of both and the loader's peak and final resident memory beside its raw pictures.
//
// Usage: pdf_open_compare [--runs N] PDF...
//        pdf_open_compare --hash PDF   (one line: a hash of every picture, to compare builds)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "loaders/pdf_loader.h"

namespace {

using Clock = std::chrono::steady_clock;

using qb::bench::start_process;
using qb::bench::wait_ok;

// Current resident memory in KiB: atol skips the blanks after the label and stops at the unit. 0
// when the line is not found.
long resident_kib() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// Loads one PDF in this process and prints one line about it. On success it ends the process
// itself; only a failed load returns, with 1.
int open_once(const std::string& pdf, bool hash) {
    // Taken before the load, so that the parent can subtract what the process already held.
    const long before = resident_kib();
    const auto t0 = Clock::now();
    auto r = qb::load_pdf_pages(pdf);
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!r) {
        std::fprintf(stderr, "cannot open %s: %s\n", pdf.c_str(), r.error().c_str());
        return 1;
    }
    double rgba = 0;
    std::uint64_t h = 1469598103934665603ull;
    for (const auto& p : r->pages) {
        rgba += double(p.image->pixels.size());
        if (!hash) continue;
        // The hash runs on from one picture to the next, so page order counts, but picture sizes
        // do not enter it.
        for (std::uint8_t b : p.image->pixels) h = (h ^ b) * 1099511628211ull;
    }
    // Skipped pages count too, so the resolution is looked up for the whole document unless the
    // loader reports a lowered one.
    const std::size_t pages = r->pages.size() + r->skipped_pages;
    const float dpi = r->lowered_dpi > 0 ? r->lowered_dpi : qb::pdf_load_dpi(pages);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    if (hash) {
        std::printf("%016llx %zu pages\n", static_cast<unsigned long long>(h), pages);
    } else {
        // run_child splits this line at blanks and at '=', so its names must match the keys main
        // reads. The pages are still alive here, so resident_kib includes them.
        std::printf(
            "seconds=%.6f pages=%zu dpi=%g rgba=%.0f before_kib=%ld resident_kib=%ld "
            "peak_kib=%ld\n",
            took, pages, double(dpi), rgba, before, resident_kib(), u.ru_maxrss);
    }
    // _Exit does not flush stdio, hence the flush first. It also skips destructors, which keeps
    // freeing the pictures out of the measured CPU time.
    std::fflush(stdout);
    std::_Exit(0);
}

// Figures printed by a fresh child, by name; empty on failure. `cpu` grows by the time of the
// whole child, start-up included, while its "seconds" covers the load alone.
std::map<std::string, double> run_child(const std::string& self, const std::string& pdf,
                                        double& cpu) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = start_process({self, "--child", pdf}, fds[1]);
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    // Reads to the end before waiting, so a full pipe cannot block the child. The end comes only
    // once the parent's own write end is closed.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
    ::close(fds[0]);
    if (!wait_ok(pid, cpu)) return {};
    std::map<std::string, double> out;
    std::istringstream words(text);
    for (std::string w; words >> w;) {
        const auto eq = w.find('=');
        if (eq != std::string::npos) out[w.substr(0, eq)] = std::atof(w.c_str() + eq + 1);
    }
    return out;
}

// Wall time from the first start to the last exit, or -1 if any process failed. Without an output
// name pdftoppm writes to standard output, here /dev/null.
double run_pdftoppm(const std::string& pdf, int pages, double dpi, double& cpu) {
    char res[32];
    std::snprintf(res, sizeof res, "%g", dpi);
    const auto t0 = Clock::now();
    std::vector<pid_t> pids;
    for (int k = 0; k < 8; ++k) {
        // Integer division leaves no gap or overlap: 10 pages give 1, 2, 3, 4-5, 6, 7, 8, 9-10.
        // With 3 pages five ranges are empty and are skipped.
        const int first = 1 + pages * k / 8, last = pages * (k + 1) / 8;
        if (first > last) continue;
        pids.push_back(start_process(
            {"pdftoppm", "-r", res, "-f", std::to_string(first), "-l", std::to_string(last), pdf}));
    }
    bool ok = true;
    // &= does not short-circuit, so the remaining processes are still waited for after one fails.
    for (pid_t p : pids) ok &= wait_ok(p, cpu);
    return ok ? std::chrono::duration<double>(Clock::now() - t0).count() : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--child") return open_once(args[1], false);
    if (args.size() == 2 && args[0] == "--hash") return open_once(args[1], true);
    int runs = 5;
    if (args.size() >= 2 && args[0] == "--runs") {
        runs = std::atoi(args[1].c_str());
        args.erase(args.begin(), args.begin() + 2);
    }
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    std::printf("%-24s %5s %9s %9s %6s %9s %9s %6s %6s %6s\n", "document", "pages", "ours_ms",
                "peer_ms", "ratio", "ourcpu_ms", "peercpu_ms", "cpu_r", "peak_x", "held_x");
    for (const std::string& pdf : args) {
        std::vector<double> ours, peer, ours_cpu, peer_cpu, peak, held;
        int pages = 0;
        double dpi = 0;
        for (int r = 0; r < runs; ++r) {
            double c = 0;
            auto f = run_child(self, pdf, c);
            if (f.empty()) break;
            pages = int(f["pages"]);
            dpi = f["dpi"];
            ours.push_back(f["seconds"]);
            ours_cpu.push_back(c);
            // KiB to bytes, over the raw picture bytes: growth of 100000 KiB with 102400000 bytes
            // of pictures gives 1.0.
            peak.push_back((f["peak_kib"] - f["before_kib"]) * 1024 / f["rgba"]);
            held.push_back((f["resident_kib"] - f["before_kib"]) * 1024 / f["rgba"]);
            double pc = 0;
            const double s = run_pdftoppm(pdf, pages, dpi, pc);
            if (s < 0) break;
            peer.push_back(s);
            peer_cpu.push_back(pc);
        }
        // No round got through both contenders, so there is no peer time to divide by.
        if (peer.empty()) {
            std::printf("%s failed\n", pdf.c_str());
            continue;
        }
        std::printf("%-24s %5d %9.0f %9.0f %6.2f %9.0f %9.0f %6.2f %6.2f %6.2f\n",
                    std::filesystem::path(pdf).filename().c_str(), pages, median(ours) * 1e3,
                    median(peer) * 1e3, median(ours) / median(peer), median(ours_cpu) * 1e3,
                    median(peer_cpu) * 1e3, median(ours_cpu) / median(peer_cpu), median(peak),
                    median(held));
        std::fflush(stdout);
    }
}
