// Writing and reading the text of a large session: 2000 pages of text with notes.
#include <benchmark/benchmark.h>

#include "session/session_file.h"

namespace {

// Builds the same session on every call: 20 jobs of 100 pages, each page with 60 lines and two
// notes, so 120,000 lines and 4,000 notes in all.
qb::SavedSession large_session() {
    qb::SavedSession s;
    for (int j = 0; j < 20; ++j) {
        qb::SavedJob job{"Job " + std::to_string(j), {}};
        for (int p = 0; p < 100; ++p) {
            qb::SavedContent::Text text;
            for (int l = 0; l < 60; ++l) {
                text.lines.push_back("Line " + std::to_string(l) + " of a page with \"quotes\"");
            }
            text.mono = true;
            qb::Note note;
            note.text = "<Date>";
            // Moves with the page, from 306.25 to 405.25 within a job, so the notes' positions
            // differ between pages.
            note.x = 306.25f + float(p), note.y = 396.5f, note.w = 170, note.h = 44;
            note.angle = -12.345f;
            job.pages.push_back({595.2756f, 841.88983f, {text}, 0, {note, note}});
        }
        s.jobs.push_back(std::move(job));
    }
    return s;
}

void BM_WriteSession(benchmark::State& state) {
    qb::SavedSession s = large_session();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = qb::write_session_text(s);
        // Each pass writes the same session, so the last size holds for all of them when the
        // throughput is worked out.
        bytes = text->size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}
BENCHMARK(BM_WriteSession)->Unit(benchmark::kMillisecond);

void BM_ReadSession(benchmark::State& state) {
    // Written once before the loop, so only reading is timed; freeing each parsed session at the
    // end of a pass counts towards it.
    std::string text = *qb::write_session_text(large_session());
    for (auto _ : state) {
        auto s = qb::read_session_text(text);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ReadSession)->Unit(benchmark::kMillisecond);

}  // namespace
