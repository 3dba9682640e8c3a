// One line per PDF: a hash of every page picture the loader makes, to show that two builds
// draw the same pixels. (Opening times against pdftoppm: bench/side_by_side --open-only PDF...)
//
// Usage: pdf_picture_hash PDF...
#include <cstdint>
#include <cstdio>
#include <string>

#include "loaders/pdf_loader.h"

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string pdf = argv[i];
        auto r = qb::load_pdf_pages(pdf);
        if (!r) {
            std::fprintf(stderr, "cannot open %s: %s\n", pdf.c_str(), r.error().c_str());
            status = 1;
            continue;
        }
        std::uint64_t h = 1469598103934665603ull;  // FNV-1a
        for (const auto& p : r->pages) {
            for (std::uint8_t b : p.image->pixels) h = (h ^ b) * 1099511628211ull;
        }
        std::printf("%016llx %zu pages %s\n", static_cast<unsigned long long>(h),
                    r->pages.size() + r->skipped_pages, pdf.c_str());
    }
    return status;
}
