// Shared by the command tests: a folder of the test's own with a zenity stand-in first on
// PATH, picture files made by our encoders, and small job lists.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "fixtures/pdf_fixture.h"
#include "model/sample.h"
#include "platform/picture_encoders.h"

namespace qb::test {

namespace fs = std::filesystem;

class VectorSink : public ByteSink {
  public:
    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
        data.insert(data.end(), bytes.begin(), bytes.end());
        return {};
    }
    std::vector<std::uint8_t> data;
};

inline std::vector<std::uint8_t> rgb_pixels(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> px(std::size_t{w} * h * 3);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 7);
    return px;
}

inline void write_png_file(const fs::path& path, std::uint32_t w, std::uint32_t h) {
    const auto px = rgb_pixels(w, h);
    VectorSink sink;
    ASSERT_TRUE(write_png(RgbPicture{px, w, h}, sink).has_value());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(sink.data.data()),
               static_cast<std::streamsize>(sink.data.size()));
}

inline void write_jpeg_file(const fs::path& path, std::uint32_t w, std::uint32_t h) {
    const auto px = rgb_pixels(w, h);
    auto bytes = encode_jpeg(RgbPicture{px, w, h}, 90);
    ASSERT_TRUE(bytes.has_value());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
}

// Appends a job of `pages` blank Letter pages and returns their identifiers.
inline std::vector<std::uint64_t> add_job(App& app, const std::string& name, std::size_t pages) {
    Job job{name, {}};
    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i < pages; ++i) {
        Page page;
        page.id = app.job_list.issue_page_id();
        page.w = 612;
        page.h = 792;
        job.pages.push_back(page);
        ids.push_back(page.id);
    }
    app.job_list.jobs.push_back(std::move(job));
    return ids;
}

// The names of the jobs, in order.
inline std::vector<std::string> job_names(const App& app) {
    std::vector<std::string> names;
    for (const Job& job : app.job_list.jobs) names.push_back(job.name);
    return names;
}

// A state with `sides` empty sheet sides, showing side `current`.
inline App with_sides(std::size_t sides, std::size_t current) {
    App app;
    app.sides.resize(sides);
    app.current_side = current;
    return app;
}

// The page identifiers of each job.
inline std::vector<std::vector<std::uint64_t>> layout_of(const App& app) {
    std::vector<std::vector<std::uint64_t>> out;
    for (const Job& job : app.job_list.jobs) {
        auto& ids = out.emplace_back();
        for (const Page& page : job.pages) ids.push_back(page.id);
    }
    return out;
}

// Waits for the workers' messages (a PDF being loaded), at most `limit`.
inline std::vector<WorkerMessage> wait_for_messages(
    App& app, std::size_t count, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::vector<WorkerMessage> got;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
        for (WorkerMessage& m : app.worker_rx.drain()) got.push_back(std::move(m));
        if (got.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return got;
}

// A temporary folder with a zenity stand-in on PATH and APPDATA inside it.
class CommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        if (const char* a = std::getenv("APPDATA")) old_appdata_ = a;
        fs::create_directories(dir_ / "bin");
        setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
        setenv("APPDATA", (dir_ / "appdata").c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        if (old_appdata_) {
            setenv("APPDATA", old_appdata_->c_str(), 1);
        } else {
            unsetenv("APPDATA");
        }
    }
    // The stand-in records its arguments one a line, prints `output` (a printf format) and
    // exits with `code`.
    void stub_zenity(const std::string& output, int code) {
        const fs::path script = dir_ / "bin" / "zenity";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                              << (dir_ / "zenity-args").string() << "'\nprintf '" << output
                              << "'\nexit " << code << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    // No zenity anywhere: PATH holds only the empty stand-in folder.
    void no_zenity() {
        fs::remove(dir_ / "bin" / "zenity");
        setenv("PATH", (dir_ / "bin").c_str(), 1);
    }
    std::vector<std::string> zenity_args() {
        std::ifstream in(dir_ / "zenity-args");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    fs::path file(const std::string& name, const std::string& bytes) {
        write_bytes(dir_ / name, bytes);
        return dir_ / name;
    }

    TempDir dir_;
    std::string old_path_;
    std::optional<std::string> old_appdata_;
};

}  // namespace qb::test
