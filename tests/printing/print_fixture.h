// Helpers of the printing tests: documents of solid-coloured picture pages, the tools that
// read what a queue received (pdfinfo, pdfimages, qpdf) and the print server's record of jobs.
#pragma once

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "export/export_fixture.h"
#include "model/document.h"
#include "render/pixmap.h"

namespace qb::test {

namespace fs = std::filesystem;

inline Rgb page_colour(std::size_t i) {
    return {static_cast<std::uint8_t>(40 + 50 * (i % 4)),
            static_cast<std::uint8_t>(200 - 60 * ((i / 4) % 3)),
            static_cast<std::uint8_t>(30 + 70 * ((i / 12) % 3))};
}

// A job of `count` Letter pages, page k (counted over all jobs from `first`) a solid picture of
// page_colour(k).
inline Job colour_job(JobList& list, std::string name, std::size_t count, std::size_t first) {
    Job job{std::move(name), {}};
    for (std::size_t k = 0; k < count; ++k) {
        const Rgb c = page_colour(first + k);
        std::vector<std::uint8_t> rgba;
        for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
        Page page;
        page.id = list.issue_page_id();
        page.w = 612;
        page.h = 792;
        page.content = PageContent::Image{"", std::nullopt, make_page_image(4, 4, std::move(rgba))};
        job.pages.push_back(std::move(page));
    }
    return job;
}

// The output of a command and whether it exited with 0.
inline CommandResult run_command(const std::string& command) { return run(command); }

inline std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// A binary PPM (P6) as pdfimages writes it.
struct Ppm {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb;
    Rgb at(std::uint32_t x, std::uint32_t y) const {
        const std::size_t i = (std::size_t{y} * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

inline std::optional<Ppm> read_ppm(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    unsigned w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    if (magic != "P6" || max != 255) return std::nullopt;
    in.get();
    Ppm p{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 3)};
    in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
    if (!in) return std::nullopt;
    return p;
}

// The PDF document a queue wrote once the job went through the server's filters, without the
// printer-language envelope that the generic PDF printer puts around it; waits for the job's
// end to arrive.
inline std::optional<std::string> wait_for_output(
    const fs::path& file, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        const std::size_t first = bytes.find("%PDF-");
        const std::size_t eof = bytes.rfind("%%EOF");
        if (first != std::string::npos && eof != std::string::npos && eof > first &&
            bytes.find("EOJ", eof) != std::string::npos) {
            return bytes.substr(first, eof + 5 - first) + "\n";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

// What the server remembers of one job.
struct JobRecord {
    int id = 0;
    std::string name;
    std::string sides;
    int state = 0;  // ipp_jstate_t
};

// Every job of the queue, oldest first, as the server reports them. Runs on a thread of its
// own so that libcups reads the test's current server.
inline std::vector<JobRecord> server_jobs(const std::string& queue) {
    std::vector<JobRecord> jobs;
    std::thread([&] {
        http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                                    HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
        if (!http) return;
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                         ippPort(), "/printers/%s", queue.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
        // Job names are private to their owner.
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        const char* wanted[] = {"job-id", "job-name", "sides", "job-state"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4,
                      nullptr, wanted);
        ipp_t* response = cupsDoRequest(http, request, "/");
        JobRecord job;
        auto flush = [&] {
            if (job.id != 0) jobs.push_back(job);
            job = {};
        };
        for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
            if (!ippGetName(a)) {
                flush();
                continue;
            }
            const std::string name = ippGetName(a);
            if (name == "job-id") job.id = ippGetInteger(a, 0);
            if (name == "job-state") job.state = ippGetInteger(a, 0);
            if (name == "job-name") job.name = ippGetString(a, 0, nullptr);
            if (name == "sides") job.sides = ippGetString(a, 0, nullptr);
        }
        flush();
        ippDelete(response);
        httpClose(http);
    }).join();
    std::sort(jobs.begin(), jobs.end(), [](auto& a, auto& b) { return a.id < b.id; });
    return jobs;
}

}  // namespace qb::test
