#include "platform/pdf_renderer.h"

#include "platform/files.h"

#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <fcntl.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <splash/SplashBitmap.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>

namespace qb {

namespace {

void quiet(const std::string&, void*) {}

// The renderer reports every oddity of damaged files on stderr; the program has no console.
void silence_renderer() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function(quiet, nullptr); });
}

// A one-page document with a grey and a colour fill, built with exact offsets.
std::string warm_up_document() {
    const std::string content = "0.5 g 0 0 4 4 re f 1 0 0 rg 4 4 4 4 re f\n";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 8 8] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < std::size(objects); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        const std::string digits = std::to_string(off);
        pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The renderer builds its colour profiles on its first page, in statics without a lock, so
// the first renders of a process must not run side by side: the first caller draws a tiny
// page while any others wait here. (Its other shared state is locked: font lookup and the
// global settings. FreeType is used with one library per renderer and per font of our own,
// fontconfig initialises atomically, and Cairo's static state is behind its own mutexes.)
void warm_up_renderer() {
    static std::once_flag once;
    std::call_once(once, [] {
        silence_renderer();
        try {
            const std::string bytes = warm_up_document();
            std::unique_ptr<poppler::document> doc(
                poppler::document::load_from_raw_data(bytes.data(), int(bytes.size())));
            if (!doc) return;
            std::unique_ptr<poppler::page> p(doc->create_page(0));
            if (!p) return;
            poppler::page_renderer renderer;
            renderer.set_image_format(poppler::image::format_argb32);
            (void)renderer.render_page(p.get(), 72.0, 72.0);
        } catch (const std::bad_alloc&) {
        }
    });
}

bool quarter_turned(const poppler::page& p) {
    const auto o = p.orientation();
    return o == poppler::page::landscape || o == poppler::page::seascape;
}

}  // namespace

struct PdfDocument::Impl {
    // The documents read from `bytes` without owning them: declared first, freed last.
    std::shared_ptr<const std::string> bytes;
    std::unique_ptr<poppler::document> doc;
    // Pages are drawn by one output device for the whole document, made on the first page
    // drawn, so that fonts are loaded and glyphs rasterised once rather than on every page.
    // It draws a document of its own on the same bytes (the one above does not show its
    // inner one).
    std::unique_ptr<PDFDoc> drawn;
    std::unique_ptr<SplashOutputDev> device;

    // The device's document and output, made when first needed; false when they cannot be.
    bool start_device() {
        if (device) return true;
        Object no_dict;
        auto pdf = std::make_unique<PDFDoc>(
            new MemStream(bytes->data(), 0, Goffset(bytes->size()), std::move(no_dict)));
        if (!pdf->isOk()) return false;
        // White paper, B, G, R, A bytes, rows from the top, anti-aliased shapes and text,
        // no hinting: as poppler-cpp's page renderer draws.
        SplashColor paper = {255, 255, 255, 255};
        auto out = std::make_unique<SplashOutputDev>(splashModeXBGR8, 4, false, paper, true,
                                                     splashThinLineDefault);
        out->setFontAntialias(true);
        out->setVectorAntialias(true);
        out->setFreeTypeHinting(false, false);
        out->startDoc(pdf.get());
        drawn = std::move(pdf);
        device = std::move(out);
        return true;
    }

    ~Impl() {
        device.reset();  // before the document it draws
        drawn.reset();
    }
};

PdfDocument::PdfDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

namespace {

std::expected<std::unique_ptr<poppler::document>, std::string> load(const std::string& bytes) {
    silence_renderer();
    if (bytes.empty()) return std::unexpected(std::string("the file is empty"));
    if (bytes.size() > std::size_t(INT_MAX)) {
        return std::unexpected(std::string("the file is too large"));
    }
    // Readers accept the header anywhere in the first kilobyte.
    const std::string_view head(bytes.data(), std::min<std::size_t>(bytes.size(), 1024));
    if (head.find("%PDF-") == std::string_view::npos) {
        return std::unexpected(std::string("the file is not a PDF document"));
    }
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(bytes.data(), int(bytes.size())));
    if (!doc) {
        return std::unexpected(std::string("the PDF document is damaged and cannot be read"));
    }
    if (doc->is_locked()) {
        return std::unexpected(std::string("the PDF document is protected by a password"));
    }
    return doc;
}

}  // namespace

std::expected<PdfDocument, std::string> PdfDocument::open_bytes(
    std::shared_ptr<const std::string> bytes) {
    try {
        auto impl = std::make_unique<Impl>();
        impl->bytes = std::move(bytes);
        auto doc = load(*impl->bytes);
        if (!doc) return std::unexpected(doc.error());
        impl->doc = std::move(*doc);
        return PdfDocument(std::move(impl));
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("not enough memory to open the document"));
    }
}

std::expected<PdfDocument, std::string> PdfDocument::open_file(const std::filesystem::path& path) {
    try {
        auto bytes = read_regular_file(path, kMaxPdfFileBytes);
        if (!bytes) return std::unexpected(bytes.error());
        return open_bytes(std::make_shared<const std::string>(std::move(*bytes)));
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("not enough memory to open the document"));
    }
}

std::expected<PdfDocument, std::string> PdfDocument::reopen() const {
    return open_bytes(impl_->bytes);
}

int PdfDocument::page_count() const { return std::max(0, impl_->doc->pages()); }

std::expected<PdfPageSize, std::string> PdfDocument::page_size(int index) const {
    std::unique_ptr<poppler::page> p(impl_->doc->create_page(index));
    if (!p) {
        return std::unexpected("page " + std::to_string(index + 1) + " cannot be read");
    }
    const poppler::rectf r = p->page_rect(poppler::crop_box);
    PdfPageSize size{r.width(), r.height()};
    if (quarter_turned(*p)) std::swap(size.w, size.h);
    return size;
}

std::expected<PdfRaster, std::string> PdfDocument::render_page(int index, std::uint32_t width,
                                                               std::uint32_t height) const {
    const std::string cannot_draw = "the page could not be drawn";
    try {
        warm_up_renderer();
        std::unique_ptr<poppler::page> p(impl_->doc->create_page(index));
        if (!p) {
            return std::unexpected("page " + std::to_string(index + 1) + " cannot be read");
        }
        if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) {
            return std::unexpected(cannot_draw);
        }
        const poppler::rectf r = p->page_rect(poppler::crop_box);
        double w_pt = r.width(), h_pt = r.height();
        if (quarter_turned(*p)) std::swap(w_pt, h_pt);
        if (!(w_pt > 0) || !(h_pt > 0)) return std::unexpected(cannot_draw);

        if (!impl_->start_device()) return std::unexpected(cannot_draw);
        const double xres = double(width) * 72.0 / w_pt;
        const double yres = double(height) * 72.0 / h_pt;
        impl_->drawn->displayPageSlice(impl_->device.get(), index + 1, xres, yres, 0, false, true,
                                       false, 0, 0, int(width), int(height));
        SplashBitmap* img = impl_->device->getBitmap();
        if (!img || img->getMode() != splashModeXBGR8 || !img->getDataPtr()) {
            return std::unexpected(cannot_draw);
        }

        PdfRaster out;
        out.width = width;
        out.height = height;
        const int rows = std::min<int>(img->getHeight(), int(height));
        const int cols = std::min<int>(img->getWidth(), int(width));
        // White where the renderer's picture falls short of the asked size.
        if (rows < int(height) || cols < int(width)) {
            out.pixels.assign(std::size_t(width) * height * 4, 255);
        } else {
            out.pixels.resize(std::size_t(width) * height * 4);
        }
        const auto* src_base = reinterpret_cast<const char*>(img->getDataPtr());
        const int stride = img->getRowSize();
        // The renderer's B, G, R, A bytes are the picture's own form: rows are copied, and a
        // colour above its alpha, which no premultiplied pixel may have, is lowered to it.
        static_assert(std::endian::native == std::endian::little);
        for (int y = 0; y < rows; ++y) {
            const auto* src =
                reinterpret_cast<const std::uint8_t*>(src_base + std::ptrdiff_t(y) * stride);
            std::uint8_t* dst = out.pixels.data() + std::size_t(y) * width * 4;
            std::memcpy(dst, src, std::size_t(cols) * 4);
            std::uint8_t all = 255;
            for (int x = 0; x < cols; ++x) all &= dst[std::size_t(x) * 4 + 3];
            if (all == 255) continue;
            for (int x = 0; x < cols; ++x, dst += 4) {
                for (int c = 0; c < 3; ++c) dst[c] = std::min(dst[c], dst[3]);
            }
        }
        return out;
    } catch (const std::bad_alloc&) {
        return std::unexpected(cannot_draw);
    }
}

std::string PdfDocument::title() const {
    const poppler::byte_array utf8 = impl_->doc->get_title().to_utf8();
    std::string t(utf8.begin(), utf8.end());
    while (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
}

}  // namespace qb
