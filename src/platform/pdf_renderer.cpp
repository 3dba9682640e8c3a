#include "platform/pdf_renderer.h"

#include "base/utf8.h"
#include "platform/files.h"

#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <fcntl.h>
#include <goo/gfile.h>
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

// The renderer's global settings live while one of its documents lives, and it builds its
// colour profiles on its first page, in statics without a lock. So the first document opened
// in the process, on one thread while any others wait here, is a tiny one that is kept for
// good and has drawn its page. (Its other shared state is locked: font lookup and the global
// settings. FreeType is used with one library per renderer and per font of our own,
// fontconfig initialises atomically, and Cairo's static state is behind its own mutexes.)
// False when there was no memory for it.
bool prepare_renderer() {
    static bool ready = false;
    static std::once_flag once;
    std::call_once(once, [] {
        // The program has no console: the renderer's reports on damaged files go nowhere.
        poppler::set_debug_error_function(quiet, nullptr);
        try {
            static const std::string bytes = warm_up_document();
            // Never freed: the settings must outlive every document of ours.
            static poppler::document* const kept =
                poppler::document::load_from_raw_data(bytes.data(), int(bytes.size()));
            if (!kept) return;
            ready = true;
            std::unique_ptr<poppler::page> p(kept->create_page(0));
            if (!p) return;
            poppler::page_renderer renderer;
            renderer.set_image_format(poppler::image::format_argb32);
            (void)renderer.render_page(p.get(), 72.0, 72.0);
        } catch (const std::bad_alloc&) {
        }
    });
    return ready;
}

// Whether every one of `count` B, G, R, A pixels has alpha 255: the pixels are ANDed together
// eight at a time, in two 16-byte vector registers.
bool all_opaque(const std::uint8_t* pixels, std::size_t count) {
    using Words = std::uint64_t __attribute__((vector_size(16)));
    Words a = ~Words{}, b = ~Words{};
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Words first, second;
        std::memcpy(&first, pixels + i * 4, sizeof first);
        std::memcpy(&second, pixels + i * 4 + sizeof first, sizeof second);
        a &= first;
        b &= second;
    }
    a &= b;
    std::uint64_t rest = a[0] & a[1];
    for (; i < count; ++i) rest &= std::uint64_t{pixels[i * 4 + 3]} << 24 | 0xFF00000000000000;
    constexpr std::uint64_t kAlphas = 0xFF000000FF000000;
    return (rest & kAlphas) == kAlphas;
}

// Width and height in points of the page's crop box, exchanged for pages turned by a
// quarter.
PdfPageSize shown_size(Page& page) {
    const PDFRectangle* r = page.getCropBox();
    PdfPageSize size{r->x2 - r->x1, r->y2 - r->y1};
    if (page.getRotate() == 90 || page.getRotate() == 270) std::swap(size.w, size.h);
    return size;
}

}  // namespace

struct PdfDocument::Source {
    std::unique_ptr<GooFile> file;
    Goffset size = 0;
};

struct PdfDocument::Impl {
    std::shared_ptr<const Source> source;  // declared first, freed last
    std::unique_ptr<PDFDoc> doc;
    // Pages are drawn by one output device for the whole document, made on the first page
    // drawn, so that fonts are loaded and glyphs rasterised once rather than on every page.
    std::unique_ptr<SplashOutputDev> device;

    // The output device, made when first needed.
    void start_device() {
        if (device) return;
        // White paper, B, G, R, A bytes, rows from the top, anti-aliased shapes and text,
        // no hinting: as poppler-cpp's page renderer draws.
        SplashColor paper = {255, 255, 255, 255};
        auto out = std::make_unique<SplashOutputDev>(splashModeXBGR8, 4, false, paper, true,
                                                     splashThinLineDefault);
        out->setFontAntialias(true);
        out->setVectorAntialias(true);
        out->setFreeTypeHinting(false, false);
        out->startDoc(doc.get());
        device = std::move(out);
    }

    Page* page(int index) const {
        if (index < 0 || index >= doc->getNumPages()) return nullptr;
        return doc->getCatalog()->getPage(index + 1);
    }

    ~Impl() {
        device.reset();  // before the document it draws
        doc.reset();
    }
};

PdfDocument::PdfDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

std::expected<PdfDocument, std::string> PdfDocument::open_source(
    std::shared_ptr<const Source> source) {
    try {
        if (!prepare_renderer()) {
            return std::unexpected(std::string("not enough memory to open the document"));
        }
        auto impl = std::make_unique<Impl>();
        impl->source = std::move(source);
        impl->doc = std::make_unique<PDFDoc>(
            new FileStream(impl->source->file.get(), 0, true, impl->source->size, Object()));
        if (!impl->doc->isOk()) {
            if (impl->doc->getErrorCode() == errEncrypted) {
                return std::unexpected(std::string("the PDF document is protected by a password"));
            }
            return std::unexpected(std::string("the PDF document is damaged and cannot be read"));
        }
        return PdfDocument(std::move(impl));
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("not enough memory to open the document"));
    }
}

std::expected<PdfDocument, std::string> PdfDocument::open_file(const std::filesystem::path& path) {
    try {
        auto fd = open_regular_file(path, kMaxPdfFileBytes);
        if (!fd) return std::unexpected(fd.error());
        auto source = std::make_shared<Source>();
        source->file = GooFile::open(*fd);  // owns the descriptor from here
        struct stat st {};
        if (::fstat(*fd, &st) != 0) return std::unexpected(os_error_text(errno));
        source->size = Goffset(st.st_size);
        if (source->size == 0) return std::unexpected(std::string("the file is empty"));
        // Readers accept the header anywhere in the first kilobyte.
        char head[1024];
        const int n = source->file->read(head, int(std::min<Goffset>(source->size, 1024)), 0);
        if (n < 0) return std::unexpected(os_error_text(errno));
        if (std::string_view(head, std::size_t(n)).find("%PDF-") == std::string_view::npos) {
            return std::unexpected(std::string("the file is not a PDF document"));
        }
        return open_source(std::move(source));
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("not enough memory to open the document"));
    }
}

std::expected<PdfDocument, std::string> PdfDocument::reopen() const {
    return open_source(impl_->source);
}

int PdfDocument::page_count() const { return std::max(0, impl_->doc->getNumPages()); }

std::expected<PdfPageSize, std::string> PdfDocument::page_size(int index) const {
    Page* p = impl_->page(index);
    if (!p) return std::unexpected("page " + std::to_string(index + 1) + " cannot be read");
    return shown_size(*p);
}

std::expected<PdfRaster, std::string> PdfDocument::render_page(int index, std::uint32_t width,
                                                               std::uint32_t height) const {
    return render_page(index, width, height, PictureMemory());
}

std::expected<PdfRaster, std::string> PdfDocument::render_page(int index, std::uint32_t width,
                                                               std::uint32_t height,
                                                               PictureMemory into) const {
    const std::string cannot_draw = "the page could not be drawn";
    try {
        Page* p = impl_->page(index);
        if (!p) {
            return std::unexpected("page " + std::to_string(index + 1) + " cannot be read");
        }
        if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) {
            return std::unexpected(cannot_draw);
        }
        const PdfPageSize pt = shown_size(*p);
        if (!(pt.w > 0) || !(pt.h > 0)) return std::unexpected(cannot_draw);

        impl_->start_device();
        const double xres = double(width) * 72.0 / pt.w;
        const double yres = double(height) * 72.0 / pt.h;
        impl_->doc->displayPageSlice(impl_->device.get(), index + 1, xres, yres, 0, false, true,
                                     false, 0, 0, int(width), int(height));
        SplashBitmap* img = impl_->device->getBitmap();
        if (!img || img->getMode() != splashModeXBGR8 || !img->getDataPtr()) {
            return std::unexpected(cannot_draw);
        }

        PdfRaster out;
        out.width = width;
        out.height = height;
        const std::size_t bytes = std::size_t(width) * height * 4;
        out.pixels = into.size() == bytes ? std::move(into) : PictureMemory(bytes);
        const int rows = std::min<int>(img->getHeight(), int(height));
        const int cols = std::min<int>(img->getWidth(), int(width));
        // White where the renderer's picture falls short of the asked size.
        if (rows < int(height) || cols < int(width)) {
            std::memset(out.pixels.data(), 255, out.pixels.size());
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
            if (all_opaque(dst, std::size_t(cols))) continue;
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
    const std::unique_ptr<GooString> entry = impl_->doc->getDocInfoStringEntry("Title");
    if (!entry) return {};
    const std::string& raw = entry->toStr();
    // UTF-16 after a byte order mark in either order, else one character a byte.
    std::vector<char16_t> units;
    const bool big = raw.size() >= 2 && raw[0] == '\xFE' && raw[1] == '\xFF';
    const bool little = raw.size() >= 2 && raw[0] == '\xFF' && raw[1] == '\xFE';
    if (big || little) {
        for (std::size_t i = 2; i + 1 < raw.size(); i += 2) {
            const auto hi = std::uint8_t(raw[big ? i : i + 1]);
            const auto lo = std::uint8_t(raw[big ? i + 1 : i]);
            units.push_back(char16_t((hi << 8) | lo));
        }
    } else {
        for (char c : raw) units.push_back(char16_t(std::uint8_t(c)));
    }
    std::string t = decode_utf16_lossy(units);
    while (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
}

}  // namespace qb
