#include "session/session_io.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <new>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.h"
#include "loaders/pdf_loader.h"
#include "platform/codecs.h"
#include "platform/files.h"
#include "platform/pdf_renderer.h"

namespace qb {

namespace {

namespace fs = std::filesystem;

// A side no page can have (zero, negative) takes the smallest one instead.
constexpr float kMinPageSide = 1.0f;
constexpr std::uint32_t kMaxCopies = 999;

SavedContent to_saved_content(const PageContent& content) {
    return std::visit(
        [](const auto& v) -> SavedContent {
            using T = std::decay_t<decltype(v)>;
            SavedContent out;
            if constexpr (std::is_same_v<T, PageContent::Sample>) {
                out.value = SavedContent::Sample{v.title, v.page, v.seed};
            } else if constexpr (std::is_same_v<T, PageContent::Image>) {
                out.value = SavedContent::Image{v.path, v.index};
            } else if constexpr (std::is_same_v<T, PageContent::Text>) {
                out.value = SavedContent::Text{v.lines, v.mono};
            } else if constexpr (std::is_same_v<T, PageContent::Blank>) {
                out.value = SavedContent::Blank{};
            } else {
                out.value = SavedContent::Letterhead{v.name, v.color};
            }
            return out;
        },
        content.value);
}

// A page keeps the size the file gives it, as a PDF page keeps the size its document
// declares: drawing bounds the pixels, both sides by one factor, so the shape stays.
float page_side(float v) { return std::isfinite(v) && v > 0 ? v : kMinPageSide; }

// Pictures and PDF pages named by a session, each file read and each PDF page drawn once
// however many pages name it, and however they spell its name: files are told apart by
// their canonical path, not by the text of the path.
class PictureSource {
  public:
    // Registers the PDF pages first, so that each document is drawn in one pass.
    void want_pdf_page(const std::string& path, std::uint32_t index) {
        pdf_[file_key(path)].emplace(index, nullptr);
    }

    void render_pdf_pages() {
        for (auto& [path, pages] : pdf_) render_document(path, pages);
    }

    PageImageRef pdf_page(const std::string& path, std::uint32_t index) {
        auto doc = pdf_.find(file_key(path));
        if (doc == pdf_.end()) return nullptr;
        auto page = doc->second.find(index);
        return page == doc->second.end() ? nullptr : page->second;
    }

    PageImageRef picture(const std::string& path) {
        auto [it, fresh] = pictures_.try_emplace(file_key(path), nullptr);
        if (fresh) {
            auto bytes = read_regular_file(it->first, kSessionMaxFileBytes);
            if (bytes) {
                auto span =
                    std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
                auto decoded = decode_picture(span);
                if (decoded &&
                    decoded->rgba.size() == std::size_t{decoded->width} * decoded->height * 4) {
                    it->second =
                        make_page_image(decoded->width, decoded->height, std::move(decoded->rgba));
                }
            }
        }
        return it->second;
    }

  private:
    using PdfPages = std::map<std::uint32_t, PageImageRef>;

    // The canonical path of an existing file; a path that leads nowhere stays as it is
    // (reading it fails later). Worked out once for each spelling.
    const fs::path& file_key(const std::string& path) {
        auto [it, fresh] = keys_.try_emplace(path);
        if (fresh) {
            std::error_code ec;
            it->second = fs::canonical(path, ec);
            if (ec) it->second = path;
        }
        return it->second;
    }

    // The document is opened once for all the pages asked of it; each page is drawn exactly
    // as render_pdf_page draws it (same size rule, same pixels).
    static void render_document(const fs::path& path, PdfPages& pages) {
        auto doc = PdfDocument::open_file(path);
        if (!doc) return;
        // Within the picture budget, as when the document is opened.
        std::vector<std::uint32_t> indices;
        for (const auto& entry : pages) indices.push_back(entry.first);
        auto drawn = render_pdf_pages_in_budget(*doc, indices, kSessionPdfDpi);
        if (!drawn) return;
        std::size_t k = 0;
        for (auto& entry : pages) entry.second = std::move((*drawn)[k++]);
    }

    std::map<std::string, fs::path> keys_;
    std::map<fs::path, PdfPages> pdf_;
    std::map<fs::path, PageImageRef> pictures_;
};

}  // namespace

std::vector<SavedJob> to_saved_jobs(std::span<const Job> jobs) {
    std::vector<SavedJob> out;
    out.reserve(jobs.size());
    for (const Job& job : jobs) {
        SavedJob saved{job.name, {}};
        saved.pages.reserve(job.pages.size());
        for (const Page& page : job.pages) {
            saved.pages.push_back(SavedPage{page.w, page.h, to_saved_content(page.content),
                                            page.rotation, page.notes});
        }
        out.push_back(std::move(saved));
    }
    return out;
}

std::expected<void, std::string> save_session(const JobList& list, const LayoutSettings& settings,
                                              const fs::path& path) {
    try {
        SavedSession session;
        session.jobs = to_saved_jobs(list.jobs);
        session.settings = settings;
        auto text = write_session_text(session);
        if (!text) return std::unexpected(text.error());
        return write_file_atomic(path, *text);
    } catch (const std::bad_alloc&) {
        return std::unexpected(os_error_text(ENOMEM));
    } catch (const fs::filesystem_error& e) {
        return std::unexpected(os_error_text(e.code().value()));
    }
}

std::expected<LoadedSession, std::string> load_session(JobList& list, const fs::path& path) {
    try {
        auto bytes = read_regular_file(path, kSessionMaxFileBytes);
        if (!bytes) return std::unexpected(bytes.error());
        auto saved = read_session_text(*bytes);
        if (!saved) {
            return std::unexpected(fmt::format("\"{}\" is not a session file ({}).",
                                               path_to_text(path), saved.error()));
        }
        bytes->clear();
        bytes->shrink_to_fit();

        PictureSource source;
        for (const SavedJob& job : saved->jobs) {
            for (const SavedPage& page : job.pages) {
                auto* im = std::get_if<SavedContent::Image>(&page.content.value);
                if (im && im->index) source.want_pdf_page(im->path, *im->index);
            }
        }
        source.render_pdf_pages();

        LoadedSession result;
        result.settings = saved->settings;
        result.settings.copies = std::clamp<std::uint32_t>(result.settings.copies, 1, kMaxCopies);

        // Built aside and appended at the end, so that a failure leaves the list untouched.
        std::vector<Job> jobs;
        jobs.reserve(saved->jobs.size());
        for (SavedJob& sj : saved->jobs) {
            Job job{std::move(sj.name), {}};
            job.pages.reserve(sj.pages.size());
            for (SavedPage& sp : sj.pages) {
                Page page;
                page.w = page_side(sp.w);
                page.h = page_side(sp.h);
                page.rotation = sp.rotation;
                page.notes = std::move(sp.notes);
                std::visit(
                    [&](auto& v) {
                        using T = std::decay_t<decltype(v)>;
                        if constexpr (std::is_same_v<T, SavedContent::Sample>) {
                            page.content = PageContent::Sample{std::move(v.title), v.page, v.seed};
                        } else if constexpr (std::is_same_v<T, SavedContent::Image>) {
                            PageImageRef image = v.index ? source.pdf_page(v.path, *v.index)
                                                         : source.picture(v.path);
                            if (image) {
                                page.content = PageContent::Image{std::move(v.path), v.index,
                                                                  std::move(image)};
                            } else {
                                page.content = PageContent::Blank{};
                                ++result.pages_not_loaded;
                            }
                        } else if constexpr (std::is_same_v<T, SavedContent::Text>) {
                            page.content = PageContent::Text{std::move(v.lines), v.mono};
                        } else if constexpr (std::is_same_v<T, SavedContent::Blank>) {
                            page.content = PageContent::Blank{};
                        } else {
                            page.content = PageContent::Letterhead{std::move(v.name), v.color};
                        }
                    },
                    sp.content.value);
                job.pages.push_back(std::move(page));
            }
            jobs.push_back(std::move(job));
        }

        list.jobs.reserve(list.jobs.size() + jobs.size());
        // Nothing below allocates: identifiers in file order, then the jobs moved in.
        for (Job& job : jobs) {
            for (Page& page : job.pages) page.id = list.issue_page_id();
        }
        for (Job& job : jobs) list.jobs.push_back(std::move(job));
        return result;
    } catch (const std::bad_alloc&) {
        return std::unexpected(os_error_text(ENOMEM));
    }
}

std::string opened_session_status(std::string_view file_name, std::size_t pages_not_loaded) {
    if (pages_not_loaded == 0) return fmt::format("Opened {}", file_name);
    if (pages_not_loaded == 1) {
        return fmt::format("Opened {} (1 page could not be loaded and is blank)", file_name);
    }
    return fmt::format("Opened {} ({} pages could not be loaded and are blank)", file_name,
                       pages_not_loaded);
}

}  // namespace qb
