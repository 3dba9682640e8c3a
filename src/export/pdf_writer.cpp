/*
 * Turns sheet sides into JPEG pictures on several threads, then writes them one after another as
 * the pages of a PDF file. Both write_pdf forms go through encode_all and then write_file, so an
 * encoding error returns before the destination is opened. Sides that could not be rendered drop
 * out between the two steps, and pages are numbered from what is left. The object writers further
 * down share one numbering: 1 to 3 are fixed, and page i owns 4 + 3i to 6 + 3i.
 */
#include "export/pdf_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "base/worker_pool.h"
#include "export/pdf_stream.h"
#include "platform/files.h"
#include "platform/picture_encoders.h"
#include "render/pixmap.h"

namespace qb {
namespace {

// What stays of a side once it is encoded.
struct EncodedSide {
    float width_pt = 0;
    float height_pt = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> jpeg;
};

using EncodeResult = std::expected<std::optional<EncodedSide>, std::string>;

// A sheet passed as an rvalue may lose its pixels here, as sheet_to_rgb then reuses its buffer;
// one passed as a const lvalue is only read. The index serves the error texts, which count sides
// from 1.
template <class Sheet>
EncodeResult encode_side(Sheet&& sheet, std::size_t index) {
    // Checked first because the encoders below are given width and height and read that many
    // pixels from the buffer.
    if (!has_whole_picture(sheet)) {
        return std::unexpected(fmt::format("the picture of side {} is incomplete", index + 1));
    }
    // The size is later printed into the page's MediaBox, where an infinity or NaN would come out
    // as a word instead of a number.
    if (!std::isfinite(sheet.width_pt) || !std::isfinite(sheet.height_pt)) {
        return std::unexpected(fmt::format("side {} has no valid size", index + 1));
    }
    // The dimensions are copied before the sheet may be moved from below.
    EncodedSide side{sheet.width_pt, sheet.height_pt, sheet.width, sheet.height, {}};
    std::expected<std::vector<std::uint8_t>, std::string> jpeg;
    if (is_opaque(sheet)) {
        // Over white an opaque pixel keeps its colour, so the encoder can read the side's
        // own pixels; the rasteriser's sides are opaque.
        if (const Pixmap* px = sheet.pixmap.get()) {
            // The pixmap's words are 0xAARRGGBB, which lie in memory as B, G, R, A only on a
            // little-endian machine; elsewhere the BGRX encoder would mix up the channels.
            static_assert(std::endian::native == std::endian::little);
            jpeg = encode_jpeg_bgrx({px->data(), std::size_t{px->stride()} * px->height()},
                                    side.width, side.height, px->stride(), kPdfJpegQuality);
        } else {
            jpeg = encode_jpeg_rgbx(sheet.pixels, side.width, side.height, kPdfJpegQuality);
        }
    } else {
        const std::vector<std::uint8_t> rgb = sheet_to_rgb(std::forward<Sheet>(sheet));
        jpeg = encode_jpeg(RgbPicture{rgb, side.width, side.height}, kPdfJpegQuality);
    }
    if (!jpeg) return std::unexpected(std::move(jpeg.error()));
    side.jpeg = std::move(*jpeg);
    return side;
}

// The sides come either from a source that renders them or from sheets already made.
struct SideInput {
    // When null, the sides come from `given`.
    const SheetSource* source = nullptr;
    std::span<const RenderedSheet> given;
    std::size_t count() const { return source ? source->count : given.size(); }
};

// Encodes every side through the worker pool (at most `max_threads` threads, 0: no limit),
// keeping only the JPEG bytes. No side is started after a failure, and the error returned is
// the one of the lowest failing index, as when done in order.
std::expected<std::vector<EncodedSide>, std::string> encode_all(const SideInput& in,
                                                                unsigned max_threads) {
    const std::size_t count = in.count();
    // Each index writes only its own slot, so the slots need no lock. A slot left empty is a side
    // that could not be rendered.
    std::vector<std::optional<EncodedSide>> slots(count);
    // A source that is not safe on several threads renders under this lock, in index order
    // (`turn` is the index whose turn it is), while the other threads encode the sides
    // rendered before.
    const bool in_order = in.source && !in.source->concurrent;
    std::mutex render_mutex;
    std::condition_variable render_turn;
    std::size_t turn = 0;
    std::atomic<bool> failed{false};
    std::mutex error_mutex;
    // Starts past the last index, so the first failure of any side is recorded.
    std::size_t error_index = count;
    std::string error;

    // Returns nullopt when the side was skipped because another had failed, a result holding an
    // empty optional when it could not be rendered, and otherwise the encoded side or an error.
    auto step = [&](std::size_t index) -> std::optional<EncodeResult> {
        std::optional<RenderedSheet> owned;
        if (in_order) {
            std::unique_lock lock(render_mutex);
            // Waits for every lower index to have had its turn, so an index that never ran would
            // block all later ones.
            render_turn.wait(lock, [&] { return turn == index; });
            struct NextTurn {
                std::size_t& turn;
                std::condition_variable& cv;
                // Runs on the early return and when render throws as well; without it the threads
                // waiting for later turns would never wake. It is declared after the lock, so it
                // is destroyed first and `turn` changes while the mutex is still held.
                ~NextTurn() {
                    ++turn;
                    cv.notify_all();
                }
            } next_turn{turn, render_turn};
            // Tested only once the turn has come, so that a failure during the wait is seen before
            // rendering starts.
            if (failed.load()) return std::nullopt;
            owned = in.source->render(index);
        } else {
            if (failed.load()) return std::nullopt;
            if (in.source) owned = in.source->render(index);
        }
        if (!in.source) return encode_side(in.given[index], index);
        if (!owned) return EncodeResult(std::optional<EncodedSide>());
        // The lock is released by now, so encoding overlaps with the rendering of the next side.
        return encode_side(std::move(*owned), index);
    };

    parallel_for(
        count,
        [&](std::size_t index) {
            std::optional<EncodeResult> r;
            // Exceptions become results here, with their index known, so they compete with the
            // encoding errors for the lowest index.
            try {
                r = step(index);
                if (!r) return;
            } catch (const std::bad_alloc&) {
                r = EncodeResult(std::unexpected(std::string("out of memory")));
            } catch (const std::exception& e) {
                r = EncodeResult(std::unexpected(std::string(e.what())));
            }
            // Also true for a side that could not be rendered: its empty optional is stored and is
            // no failure.
            if (*r) {
                slots[index] = std::move(**r);
            } else {
                std::lock_guard lock(error_mutex);
                // If side 5 fails first and side 3 after it, the error of 3 replaces that of 5; a
                // later failure of 4 changes nothing.
                if (index <= error_index) {
                    error_index = index;
                    error = std::move(r->error());
                }
                failed = true;
            }
        },
        max_threads);
    if (failed) return std::unexpected(std::move(error));

    std::vector<EncodedSide> sides;
    // Closes the gaps but keeps the order: if side 1 of sides 0 to 2 is missing, side 2 becomes
    // page 1.
    for (auto& s : slots) {
        if (s) sides.push_back(std::move(*s));
    }
    return sides;
}

// The atomic file as the stream's sink.
class FileSink : public ByteSink {
  public:
    explicit FileSink(AtomicFile& file) : file_(file) {}
    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
        return file_.write(bytes);
    }

  private:
    AtomicFile& file_;
};

// Every error return comes before commit(), so `path` is replaced only when all pages and the
// trailer have been written.
std::expected<void, std::string> write_file(std::span<const EncodedSide> sides,
                                            const std::filesystem::path& path,
                                            std::string_view title) {
    auto file = AtomicFile::create(path);
    if (!file) return std::unexpected(file.error());
    FileSink sink(*file);
    PdfStream out(sink);

    write_pdf_start(out);
    // The tree can come ahead of its pages because their object numbers follow from the count
    // alone.
    write_page_tree(out, sides.size());
    write_pdf_info(out, title);
    for (std::size_t i = 0; i < sides.size(); ++i) {
        const EncodedSide& s = sides[i];
        PdfImagePage page{pdf_two_decimals(s.width_pt),
                          pdf_two_decimals(s.height_pt),
                          {},
                          s.width,
                          s.height,
                          "DCTDecode",
                          s.jpeg};
        // An image fills a unit square, which the matrix stretches to the page. Using the same
        // strings as the MediaBox keeps the two equal after rounding.
        page.content = fmt::format("q {} 0 0 {} 0 0 cm /Im0 Do Q", page.media_w, page.media_h);
        if (auto r = write_image_page(out, i, page); !r) return r;
    }
    if (auto r = out.finish("/Root 1 0 R /Info 3 0 R"); !r) return r;
    return file->commit();
}

// Turns exceptions into error results. The callable must return a std::expected with a string
// error, and the lambdas below spell out that type because it becomes the return type here too.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("out of memory"));
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace

std::expected<std::size_t, std::string> write_pdf(const SheetSource& sheets,
                                                  const std::filesystem::path& path,
                                                  std::string_view title) {
    return guarded([&]() -> std::expected<std::size_t, std::string> {
        // Calling an empty function would throw; with a count of 0 it is never called, and a file
        // without pages is written.
        if (sheets.count > 0 && !sheets.render) {
            return std::unexpected(std::string("no sides to render"));
        }
        auto sides = encode_all(SideInput{&sheets, {}}, sheets.threads);
        if (!sides) return std::unexpected(std::move(sides.error()));
        if (auto r = write_file(*sides, path, title); !r) return std::unexpected(r.error());
        // May be less than sheets.count, as sides that could not be rendered are not counted.
        return sides->size();
    });
}

std::expected<void, std::string> write_pdf(std::span<const RenderedSheet> sheets,
                                           const std::filesystem::path& path,
                                           std::string_view title) {
    return guarded([&]() -> std::expected<void, std::string> {
        auto sides = encode_all(SideInput{nullptr, sheets}, 0);
        if (!sides) return std::unexpected(std::move(sides.error()));
        return write_file(*sides, path, title);
    });
}

std::string pdf_safe_text(std::string_view text) {
    // Bytes from 0x80 up are exactly the parts of characters above 127 in UTF-8.
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Parentheses delimit a PDF string and the backslash starts an escape, so a title with
        // them could end the string early. "Flyer (A5)" becomes "Flyer A5".
        if (b <= 127 && c != '\\' && c != '(' && c != ')') out += c;
    }
    return out;
}

std::vector<std::string> page_refs(std::size_t first, std::size_t end) {
    std::vector<std::string> refs;
    for (std::size_t i = first; i < end; ++i) refs.push_back(fmt::format("{} 0 R", 4 + 3 * i));
    return refs;
}

void write_pdf_start(PdfStream& out) {
    out.header();
    out.begin_object(1);
    out.text("<< /Type /Catalog /Pages 2 0 R >>");
    out.end_object();
}

void write_pdf_info(PdfStream& out, std::string_view title) {
    out.begin_object(3);
    out.text(fmt::format("<< /Title ({}) /Producer (bindloom) >>", pdf_safe_text(title)));
    out.end_object();
}

// For a count of 2 the list reads "4 0 R 7 0 R".
void write_page_tree(PdfStream& out, std::size_t count) {
    std::string kids;
    for (const std::string& ref : page_refs(0, count)) {
        if (!kids.empty()) kids += ' ';
        kids += ref;
    }
    out.begin_object(2);
    out.text(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, count));
    out.end_object();
}

// Page 1, for example, is object 7 with its content in 8 and its image in 9. The numbers must
// agree with page_refs, which the page tree uses.
std::expected<void, std::string> write_image_page(PdfStream& out, std::size_t i,
                                                  const PdfImagePage& page) {
    out.begin_object(4 + 3 * i);
    out.text(fmt::format(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /XObject << /Im0 "
        "{} 0 R >> >> /Contents {} 0 R >>",
        page.media_w, page.media_h, 6 + 3 * i, 5 + 3 * i));
    out.end_object();

    out.begin_object(5 + 3 * i);
    // The length covers the content alone; the newline before endstream is not counted.
    out.text(fmt::format("<< /Length {} >>\nstream\n", page.content.size()));
    out.text(page.content);
    out.text("\nendstream");
    out.end_object();

    out.begin_object(6 + 3 * i);
    out.text(
        fmt::format("<< /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceRGB "
                    "/BitsPerComponent 8 /Filter /{} /Length {} >>\nstream\n",
                    page.width, page.height, page.filter, page.bytes.size()));
    // The picture goes straight to the sink after the gathered text, without being copied into it.
    // This is also where a failed write of the earlier objects shows up.
    if (auto r = out.bytes(page.bytes); !r) return r;
    out.text("\nendstream");
    out.end_object();
    return {};
}

std::string pdf_title(const JobList& list) {
    return list.jobs.empty() ? std::string() : list.jobs.front().name;
}

std::string suggested_pdf_name(std::string_view title) {
    std::string name;
    for (std::size_t i = 0; i < title.size(); ++i) {
        const auto b = static_cast<unsigned char>(title[i]);
        if (b < 0x20 || b == 0x7F || b == '/' || b == '\\') continue;
        // U+0080 ... U+009F, the second block of control characters, in UTF-8.
        if (b == 0xC2 && i + 1 < title.size()) {
            const auto next = static_cast<unsigned char>(title[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        name += title[i];
    }
    return name + ".pdf";
}

}  // namespace qb
