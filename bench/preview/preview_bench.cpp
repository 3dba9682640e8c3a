// The preview's costs: drawing one side texture (a FourUp side of rasterised PDF pages at 900
// pixels), and the frames while panning over a 100-page job in a real window (needs an X
// display, e.g. xvfb-run; skipped without one).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/app.h"
#include "app/command_line.h"
#include "app/frame.h"
#include "app/preview/side_texture.h"
#include "app/startup.h"

namespace qb {
namespace {

// A rasterised Letter PDF page at 150 dpi with text-like detail.
PageImageRef pdf_like_picture(std::uint32_t seed) {
    const std::uint32_t w = 1275, h = 1650;
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 255);
    for (std::uint32_t y = 150; y < h - 150; ++y) {
        if ((y / 12) % 2 == 0) continue;  // lines of "text"
        for (std::uint32_t x = 150; x < w - 150; ++x) {
            if (((x * 7 + y * 3 + seed) % 11) < 5) {
                std::uint8_t* p = &rgba[(std::size_t{y} * w + x) * 4];
                p[0] = p[1] = p[2] = 20;
            }
        }
    }
    return make_page_image(w, h, std::move(rgba));
}

void add_pdf_job(App& app, int pages) {
    Job job{"report.pdf", {}};
    std::vector<PageImageRef> pictures;
    for (std::uint32_t i = 0; i < 4; ++i) pictures.push_back(pdf_like_picture(i));
    for (int i = 0; i < pages; ++i) {
        Page p;
        p.id = app.job_list.issue_page_id();
        p.w = 612;
        p.h = 792;
        p.content = PageContent::Image{"report.pdf", static_cast<std::uint32_t>(i),
                                       pictures[static_cast<std::size_t>(i) % 4]};
        job.pages.push_back(std::move(p));
    }
    app.job_list.jobs.push_back(std::move(job));
    bump(app);
}

class NullTexture final : public GuiTexture {
  public:
    std::uint64_t id() const override { return 1; }
};
class NullUploader final : public TextureUploader {
  public:
    std::unique_ptr<GuiTexture> upload(const std::string&, std::uint32_t, std::uint32_t,
                                       const std::uint8_t*, std::uint32_t) override {
        return std::make_unique<NullTexture>();
    }
    std::uint32_t max_size() const override { return 16384; }
};

void BM_SideTextureFourUp900(benchmark::State& state) {
    App app;
    app.fonts = load_render_fonts();
    app.settings.layout = LayoutMode::FourUp;
    app.textures.uploader = std::make_shared<NullUploader>();
    add_pdf_job(app, 8);
    layout_rebuild(app);
    for (auto _ : state) {
        // A new generation each time: the texture is drawn again.
        app.generation += 1;
        app.layout_stamp = app.generation;  // the sides stay as they are
        auto t = side_texture(app, 0, 900);
        if (!t) state.SkipWithError("the side was not drawn");
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_SideTextureFourUp900)->Unit(benchmark::kMillisecond);

// Pans a zoomed side of a 100-page job by dragging with the hand tool, one step per frame,
// after the first frames have made the textures. Reports the time of the frame function and
// the time from one frame to the next (drawing by the window system's OpenGL included).
void BM_PanFramesOf100PageJob(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display");
        return;
    }
    const std::filesystem::path appdata = std::filesystem::temp_directory_path() / "qb-bench-pan";
    std::filesystem::create_directories(appdata / "Quirebind");
    setenv("APPDATA", appdata.c_str(), 1);
    constexpr int kWarmFrames = 40;
    constexpr int kFrames = 300;
    for (auto _ : state) {
        StartOptions options;
        options.presets = {"idletest", "4up", "hand"};
        double update_seconds = 0;
        double frame_seconds = 0;
        int frame = 0;
        auto last = std::chrono::steady_clock::now();
        const auto result = run_gui_host(window_options(options), [&](GuiContext& ctx) {
            auto app = std::make_shared<App>(app_new(&ctx, options));
            app->job_list.jobs.clear();
            // Argument 0: no pages at all, the window's own cost for comparison.
            if (state.range(0) > 0) {
                add_pdf_job(*app, static_cast<int>(state.range(0)));
            } else {
                bump(*app);
            }
            app->zoom = ZoomMode::at_percent(250);
            return AppCallbacks{
                [&, app](GuiFrame& f) {
                    const auto t0 = std::chrono::steady_clock::now();
                    app_update(*app, f);
                    const auto t1 = std::chrono::steady_clock::now();
                    if (frame >= kWarmFrames) {
                        update_seconds += std::chrono::duration<double>(t1 - t0).count();
                        frame_seconds += std::chrono::duration<double>(t0 - last).count();
                    }
                    last = t0;
                    if (++frame == kWarmFrames + kFrames + 1) f.request_close();
                    f.request_frame();
                },
                [&](PointerInput& p) {
                    // Press in the middle of the preview and sweep left and right.
                    const int s = frame - 20;
                    p.has_position = true;
                    p.y = 450;
                    p.x = 800;
                    p.primary_down = s >= 0;
                    if (s > 0) p.x = 800 + 200 * static_cast<float>(std::sin(s * 0.05));
                }};
        });
        if (!result) {
            state.SkipWithError(result.error().c_str());
            return;
        }
        state.counters["frame_function_ms"] = update_seconds / kFrames * 1000;
        state.counters["frame_interval_ms"] = frame_seconds / kFrames * 1000;
    }
}
BENCHMARK(BM_PanFramesOf100PageJob)->Arg(100)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qb
