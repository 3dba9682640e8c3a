// The document of a session: jobs of pages, what each page shows, and the pictures
// that picture and PDF pages share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "model/layout_settings.h"
#include "model/note.h"
#include "platform/memory.h"

namespace qb {

// The bytes of a picture, shared by the picture and whatever draws it, which may hold them a
// moment longer than the picture itself.
class PictureBytes {
  public:
    PictureBytes() = default;
    explicit PictureBytes(std::vector<std::uint8_t> bytes);
    explicit PictureBytes(PictureMemory bytes) : data_(bytes.share()), size_(bytes.size()) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::uint8_t* data() const { return data_.get(); }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size_; }
    const std::uint8_t& operator[](std::size_t i) const { return data()[i]; }
    // Keeps the bytes alive for as long as the pointer is held.
    const std::shared_ptr<const std::uint8_t>& share() const { return data_; }

    friend bool operator==(const PictureBytes& a, const PictureBytes& b);
    friend bool operator==(const PictureBytes& a, std::span<const std::uint8_t> b);

  private:
    std::shared_ptr<const std::uint8_t> data_;
    std::size_t size_ = 0;
};

// A picture in the form the drawing layer reads in place: rows from the top, four bytes a
// pixel, premultiplied, one native-endian 0xAARRGGBB word per pixel (blue, green, red, alpha
// bytes on this machine). Immutable once made and shared; caches key it by `serial`, which no
// other picture of this process ever has.
struct PageImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PictureBytes pixels;
    std::uint64_t serial = 0;

    // `premultiplied` holds the pixels in the form above.
    PageImage(std::uint32_t w, std::uint32_t h, PictureBytes premultiplied);
    ~PageImage();  // its bytes leave the picture budget
    PageImage(const PageImage&) = delete;
    PageImage& operator=(const PageImage&) = delete;
};

using PageImageRef = std::shared_ptr<const PageImage>;

// A picture from straight (not premultiplied) red, green, blue, alpha bytes, converted in
// their own buffer.
PageImageRef make_page_image(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> rgba);
// A picture from pixels already in PageImage's form.
PageImageRef make_premultiplied_page_image(std::uint32_t w, std::uint32_t h,
                                           std::vector<std::uint8_t> premultiplied);
PageImageRef make_premultiplied_page_image(std::uint32_t w, std::uint32_t h,
                                           PictureMemory premultiplied);

// One rasterised PDF page with the size the PDF declares.
struct PdfPageImage {
    float w = 0;
    float h = 0;
    PageImageRef image;
    // 0-based page of the document; pages that could not be drawn leave gaps.
    std::uint32_t page_number = 0;
};

// The lines of a text page: immutable once made and shared by every copy of the page, so an
// undo snapshot of a long text costs pointers, not the text.
class TextLines {
  public:
    using value_type = std::string;
    using iterator = std::vector<std::string>::const_iterator;
    using const_iterator = iterator;

    TextLines() = default;
    TextLines(std::vector<std::string> lines)  // NOLINT: implicit, as the vector it stands for
        : lines_(std::make_shared<const std::vector<std::string>>(std::move(lines))) {}
    TextLines(std::initializer_list<std::string> lines)
        : TextLines(std::vector<std::string>(lines)) {}

    const std::vector<std::string>& get() const;
    operator const std::vector<std::string>&() const { return get(); }  // NOLINT

    std::size_t size() const { return get().size(); }
    bool empty() const { return get().empty(); }
    const std::string& operator[](std::size_t i) const { return get()[i]; }
    const std::string& at(std::size_t i) const { return get().at(i); }
    iterator begin() const { return get().begin(); }
    iterator end() const { return get().end(); }

    friend bool operator==(const TextLines& a, const TextLines& b) { return a.get() == b.get(); }

  private:
    std::shared_ptr<const std::vector<std::string>> lines_;
};

struct PageContent {
    struct Sample {
        std::string title;
        std::uint64_t page = 1;  // 1-based within the sample document
        std::uint32_t seed = 0;
    };
    // A picture file (no index) or page `index` (0-based) of a PDF file, already rasterised.
    struct Image {
        std::string path;
        std::optional<std::uint32_t> index;
        PageImageRef image;
    };
    struct Text {
        TextLines lines;
        bool mono = false;
    };
    struct Blank {};
    struct Letterhead {
        std::string name;
        Rgb color;
    };

    // The alternative's position is the variant index that session files store.
    std::variant<Sample, Image, Text, Blank, Letterhead> value{Blank{}};

    PageContent() = default;
    template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, PageContent>) PageContent(T alt)
        : value(std::move(alt)) {}
};

struct Page {
    std::uint64_t id = 0;
    float w = 0;
    float h = 0;
    std::uint8_t rotation = 0;  // quarter turns clockwise; counts modulo 4
    PageContent content;
    std::vector<Note> notes;
};

// A fresh job identity; never 0, never handed out twice in this process.
std::uint64_t new_job_identity();

struct Job {
    std::string name;
    std::vector<Page> pages;
    // Who this job is while the program runs: copies (undo snapshots among them) keep it, every
    // job made anew gets its own. Not saved: a reopened session's jobs are new ones.
    std::uint64_t identity = new_job_identity();
};

struct JobList {
    std::vector<Job> jobs;
    std::uint64_t next_page_id = 0;  // the last identifier handed out

    // Hands out the next page identifier; the first one is 1.
    std::uint64_t issue_page_id() { return ++next_page_id; }
};

std::size_t total_pages(const JobList& list);

// The position of the job with this identity.
std::optional<std::size_t> job_position(const JobList& list, std::uint64_t identity);

// First match over the jobs in order, then the pages of each job in order.
const Page* page_by_id(const JobList& list, std::uint64_t id);
Page* page_by_id_mut(JobList& list, std::uint64_t id);
std::optional<std::pair<std::size_t, std::size_t>> page_position(const JobList& list,
                                                                 std::uint64_t id);

// (w, h) for an even rotation, (h, w) for an odd one.
SizePt effective_size(const Page& page);

}  // namespace qb
