// A fresh process that draws pages of one PDF on eight threads at once, all starting their
// first render together: the case where the renderer's lazily built state is first touched.
// Exits 0 when every page was drawn, 1 when one could not be, 2 on wrong use.
#include <barrier>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/pdf_renderer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s file.pdf\n", argv[0]);
        return 2;
    }
    auto doc = qb::PdfDocument::open_file(argv[1]);
    if (!doc || doc->page_count() == 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 2;
    }
    constexpr int kThreads = 8;
    std::vector<qb::PdfDocument> docs;
    for (int t = 0; t < kThreads; ++t) {
        auto own = doc->reopen();
        if (!own) return 2;
        docs.push_back(std::move(*own));
    }
    std::barrier start(kThreads);
    std::vector<int> ok(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const int page = t % docs[std::size_t(t)].page_count();
            start.arrive_and_wait();
            ok[std::size_t(t)] = docs[std::size_t(t)].render_page(page, 128, 165).has_value();
        });
    }
    for (auto& th : threads) th.join();
    for (int v : ok) {
        if (!v) return 1;
    }
    return 0;
}
