// Drawing costs of the chrome kit: the Gaussian blur of a page-sized picture (the keyboard
// backdrop blurs a 3× phone snapshot with a 4.5-pixel standard deviation), a status bar's worth
// of glyphs and marks, laying out and drawing one line of text, and the two backdrops that a
// live pane makes on the main thread (budget: half a 60 Hz frame each), beside the exact blur
// of the same pictures; the glass pill's drop shadow as drawn and done exactly.
//
// Whole panes: `BrowserChromeView::draw` of every shipped device's default pane (its default
// browser and layout, natural orientation, toolbar expanded), of iPhone 17 with Safari's bottom
// layout, with its toolbar collapsed, in landscape (expanded and collapsed), and of iPhone 17
// and Pixel 9 with the keyboard open, into an image surface at 2× and 3×, as a live pane draws
// them (not composited; the glass material blurs a page picture at one pixel per point, as the
// live underlay gives it); and the frames of iPhone 17 Safari's toolbar transition (expanded to
// collapsed, 0.25 s at 60 Hz: 15 frames, one a repetition), as the device host draws them. A
// toolbar transition redraws this on every frame, so at 2× it must fit a quarter of a 60 Hz
// frame and at 3× half of one. Each repetition times one draw after an untimed one; the
// aggregates give each pane's median and largest, and the last lines the largest median at each
// scale against its budget. `--benchmark_filter=Pane` runs only these.
#include "chrome/composition/BrowserChromeView.h"
#include "chrome/composition/NativeChromeCapture.h"
#include "chrome/composition/ToolbarTransition.h"
#include "chrome/keyboards/KeyboardBackdrop.h"
#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/ChromeGlyph.h"
#include "chrome/kit/DropShadow.h"
#include "chrome/kit/GaussianBlur.h"
#include "chrome/kit/ImageFilters.h"
#include "chrome/kit/Path.h"
#include "chrome/kit/Text.h"
#include "chrome/mobile/NativeStatusMark.h"

#include "core/catalogue/Catalogue.h"
#include "core/resolver/Resolver.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/chrome/BackdropImages.h"

using namespace lumora;

namespace {

void BM_BlurPhoneSnapshot(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1179, 2556);
    auto* data = cairo_image_surface_get_data(surface);
    for (int i = 0; i < 1179 * 2556 * 4; ++i)
        data[i] = std::uint8_t(i * 131 % 251);
    cairo_surface_mark_dirty(surface);
    for (auto _ : state)
        benchmark::DoNotOptimize(gaussianBlur(surface, double(state.range(0)) / 2));
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_BlurPhoneSnapshot)->Arg(3)->Arg(9)->Unit(benchmark::kMillisecond);

void BM_StatusMarksAndGlyphs(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 402 * 3, 54 * 3);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 3, 3);
    for (auto _ : state) {
        fill(cr, NativeStatusMark { "signal" }.path({ 287, 30, 62.0 / 3, 14.0 / 3 }));
        fill(cr, NativeStatusMark { "wifi" }.path({ 313, 18, 59.0 / 3, 44.0 / 3 }));
        fill(cr, NativeStatusMark { "battery" }.path({ 338, 18, 29, 43.0 / 3 }));
        for (int i = 0; i < 5; ++i)
            ChromeGlyph { "reload", 20, 1.6 }.draw(cr, { 20.0 + 30 * i, 20 });
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_StatusMarksAndGlyphs)->Unit(benchmark::kMicrosecond);

void BM_TextLine(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 402 * 3, 54 * 3);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 3, 3);
    Text text("example.com", Font::system(16));
    for (auto _ : state)
        text.draw(cr, Rect { 40, 10, 300, 30 }, TextAlignment::Centre, true);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_TextLine)->Unit(benchmark::kMicrosecond);


// A resolved iPhone 17 with its keyboard open and its 62-point status bar above the page.
ResolvedPane phone()
{
    JSON document {
        { "screen", JSON { { "w", 390 }, { "h", 844 } } },
        { "keyboard", JSON { { "open", true } } },
        { "selection", JSON { { "browser", "safari-ios" } } },
        { "bars", JSON::array({ JSON { { "kind", "status" }, { "edge", "top" }, { "y", 0 }, { "height", 62 }, { "overlay", false } } }) },
    };
    return ResolvedPane(document, "", "", JSON());
}

// The keyboard's 390 × 300-point band of a 1170 × 2532-pixel page (σ 4.5 px), copy included.
void BM_KeyboardBackdrop(benchmark::State& state)
{
    ResolvedPane resolved = phone();
    NativeChromeCapture::Image page { test::pageImage(1170, 2532, 3), { 390, 844 } };
    for (auto _ : state)
        benchmark::DoNotOptimize(keyboardBackdrop(page, resolved, Rect { 0, 544, 390, 300 }));
}
BENCHMARK(BM_KeyboardBackdrop)->Unit(benchmark::kMillisecond);

// The status-bar strip of a 402-point-wide screen at 3× (σ 60 px): cut, saturate, blur and tint,
// painted onto the underlay as the underlay capture does (each iteration paints over the last).
void BM_StatusBarBackdrop(benchmark::State& state)
{
    ResolvedPane resolved = phone();
    resolved.raw = resolved.raw.with("screen", JSON { { "w", 402 }, { "h", 874 } });
    NativeChromeCapture::Image page { test::pageImage(1206, 2622, 3), { 402, 874 } };
    for (auto _ : state)
        benchmark::DoNotOptimize(NativeChromeCapture::paintStatusBarBackdrop(page, resolved, Color::white(), false));
}
BENCHMARK(BM_StatusBarBackdrop)->Unit(benchmark::kMillisecond);

// The same two blurs done exactly, for the ratio.
void BM_BackdropExactBlur(benchmark::State& state)
{
    bool keyboard = state.range(0) == 0;
    int width = keyboard ? 1170 : 1206, height = keyboard ? 900 : 186;
    double sigma = keyboard ? 4.5 : 60;
    auto source = test::pageImage(width, height, 3);
    auto work = test::flatImage(width, height, 0);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(cairo_image_surface_get_data(work.get()), cairo_image_surface_get_data(source.get()),
            std::size_t(cairo_image_surface_get_stride(source.get())) * std::size_t(height));
        cairo_surface_mark_dirty(work.get());
        state.ResumeTiming();
        benchmark::DoNotOptimize(gaussianBlur(work.get(), sigma));
    }
    state.SetLabel(keyboard ? "keyboard band" : "status-bar strip");
}
BENCHMARK(BM_BackdropExactBlur)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The shadow of Safari's glass pill (360 × 50 points, radius 16, at 3×: σ 24 pixels), as the
// chrome casts it (Arg 0) and with the exact Gaussian of the whole-resolution shape (Arg 1), for
// the ratio. Each iteration paints over the last.
void BM_GlassShadow(benchmark::State& state)
{
    bool exact = state.range(0) == 1;
    const double scale = 3;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(402 * scale), int(140 * scale));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    Path pill;
    pill.addRoundedRect({ 21, 40, 360, 50 }, 25, CornerStyle::Continuous);
    ShadowStyle style { Color::black().opacity(0.12), 16, { 0, 4 } };
    for (auto _ : state) {
        if (!exact) {
            dropShadow(cr, pill, style);
            continue;
        }
        Path moved = pill.transformed(1, 1, style.offset.x, style.offset.y);
        double sigma = style.radius / 2 * scale;
        int reach = int(std::ceil(3 * sigma)) + 1;
        Rect box = *moved.controlBounds();
        int x = int(std::floor(box.minX() * scale)) - reach, y = int(std::floor(box.minY() * scale)) - reach;
        int width = int(std::ceil(box.width * scale)) + 2 * reach + 1, height = int(std::ceil(box.height * scale)) + 2 * reach + 1;
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
        cairo_t* painter = cairo_create(mask);
        cairo_translate(painter, -x, -y);
        cairo_scale(painter, scale, scale);
        fill(painter, moved, Color::black());
        cairo_destroy(painter);
        benchmark::DoNotOptimize(gaussianBlur(mask, sigma));
        cairo_save(cr);
        cairo_identity_matrix(cr);
        style.color.setSource(cr);
        cairo_mask_surface(cr, mask, x, y);
        cairo_restore(cr);
        cairo_surface_destroy(mask);
    }
    cairo_surface_flush(surface);
    state.SetLabel(exact ? "exact" : "as drawn");
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_GlassShadow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// MARK: Whole panes

struct PaneCase {
    std::string name;
    Pane pane;
};

std::vector<PaneCase> paneCases(const Catalogue& catalogue)
{
    std::vector<PaneCase> cases;
    for (const JSON& device : catalogue.devices()) {
        const std::string& id = Catalogue::entryID(device);
        Pane pane = catalogue.defaultPane(id);
        pane.toolbarState = "expanded";
        cases.push_back({ id, pane });
    }
    auto variant = [&](const std::string& device, const std::string& suffix, auto edit) {
        Pane pane = catalogue.defaultPane(device);
        pane.toolbarState = "expanded";
        edit(pane);
        cases.push_back({ device + suffix, pane });
    };
    variant("iphone-17", "+bottom", [](Pane& pane) { pane.layoutId = "bottom"; });
    variant("iphone-17", "+collapsed", [](Pane& pane) { pane.setCollapsed(true); });
    variant("iphone-17", "+landscape", [](Pane& pane) { pane.orientation = "landscape"; });
    variant("iphone-17", "+landscape+collapsed", [](Pane& pane) {
        pane.orientation = "landscape";
        pane.setCollapsed(true);
    });
    variant("iphone-17", "+keyboard", [](Pane& pane) { pane.keyboardOpen = true; });
    variant("pixel-9", "+keyboard", [](Pane& pane) { pane.keyboardOpen = true; });
    return cases;
}

void drawPane(benchmark::State& state, const BrowserChromeView& view, double scale)
{
    Dimensions screen = view.resolved.screen();
    int width = int(screen.w * scale + 0.5), height = int(screen.h * scale + 0.5);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    // Fonts, glyph caches and the keyboard tables are made on the first draw of a process.
    view.draw(cr);
    for (auto _ : state) {
        view.draw(cr);
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// One frame of the toolbar transition a repetition, the 15 frames of 0.25 s at 60 Hz in turn.
void drawTransition(benchmark::State& state, const ToolbarTransition& transition, double scale)
{
    constexpr int frames = 15;
    Dimensions screen = transition.from.resolved.screen();
    int width = int(screen.w * scale + 0.5), height = int(screen.h * scale + 0.5);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    static int frame = 0;
    double time = double(frame % frames + 1) / frames;
    ++frame;
    transition.draw(cr, time);
    for (auto _ : state) {
        transition.draw(cr, time);
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

double largest(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

void registerPanes()
{
    auto catalogue = Catalogue::sharedBundled();
    if (!catalogue) {
        std::fprintf(stderr, "the bundled catalogue did not load: %s\n", catalogue.error().describe().c_str());
        return;
    }
    for (PaneCase& c : paneCases(*catalogue)) {
        auto resolved = Resolver::resolve(c.pane, *catalogue);
        if (!resolved) {
            std::fprintf(stderr, "%s: the resolver refused the pane: %s\n", c.name.c_str(), resolved.error().code.c_str());
            continue;
        }
        // What a live pane has: the page picture under the chrome at one pixel per point, which
        // the glass material blurs, and with the keyboard open its blurred backdrop.
        Dimensions screen = resolved->screen();
        auto page = test::pageImage(int(screen.w), int(screen.h), 1);
        BrowserChromeView view {
            .pane = c.pane,
            .resolved = *resolved,
            .tint = Color::white(),
            .composited = false,
            .pageTitle = "Example Domain",
            .glassBackdrop = ScreenPicture { page, { 0, 0, screen.w, screen.h } },
        };
        if (c.pane.keyboardOpen)
            view.keyboardBackdrop = KeyboardBackdrop { page, { screen.w, screen.h } };
        for (double scale : { 2.0, 3.0 }) {
            std::string name = "Pane/" + c.name + "/" + (scale == 2 ? "2x" : "3x");
            benchmark::RegisterBenchmark(name.c_str(), [view, scale](benchmark::State& state) { drawPane(state, view, scale); })
                ->Iterations(1)
                ->Repetitions(15)
                ->ComputeStatistics("max", largest)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMillisecond);
        }
    }

    // iPhone 17 Safari's toolbar collapsing: the expanded and the collapsed composition, drawn
    // over each other on the moving geometry.
    auto composition = [&](bool collapsed) -> std::optional<BrowserChromeView> {
        Pane pane = catalogue->defaultPane("iphone-17");
        pane.setCollapsed(collapsed);
        auto resolved = Resolver::resolve(pane, *catalogue);
        if (!resolved)
            return std::nullopt;
        Dimensions screen = resolved->screen();
        auto page = test::pageImage(int(screen.w), int(screen.h), 1);
        return BrowserChromeView {
            .pane = pane,
            .resolved = *resolved,
            .tint = Color::white(),
            .composited = false,
            .pageTitle = "Example Domain",
            .glassBackdrop = ScreenPicture { page, { 0, 0, screen.w, screen.h } },
        };
    };
    auto expanded = composition(false), collapsed = composition(true);
    if (!expanded || !collapsed) {
        std::fprintf(stderr, "iphone-17: the resolver refused the transition's panes\n");
        return;
    }
    ToolbarTransition transition { *expanded, *collapsed };
    for (double scale : { 2.0, 3.0 }) {
        std::string name = std::string("Pane/iphone-17+transition/") + (scale == 2 ? "2x" : "3x");
        benchmark::RegisterBenchmark(name.c_str(), [transition, scale](benchmark::State& state) { drawTransition(state, transition, scale); })
            ->Iterations(1)
            ->Repetitions(15)
            ->ComputeStatistics("max", largest)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
}

// The console report, and at its end the largest median of the whole panes at each scale
// against its budget: a quarter of a 60 Hz frame at 2×, half of one at 3×.
class PaneBudgetReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            std::string name = run.benchmark_name();
            if (!name.starts_with("Pane/") || run.aggregate_name != "median")
                continue;
            bool twice = name.find("/2x") != std::string::npos;
            double milliseconds = run.GetAdjustedRealTime() * multiplier(run.time_unit) * 1000;
            Largest& slot = twice ? m_twice : m_thrice;
            if (milliseconds > slot.milliseconds)
                slot = { milliseconds, name.substr(0, name.find("_median")) };
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto line = [&](const char* scale, const Largest& slot, double budget) {
            if (slot.name.empty())
                return;
            std::printf("whole panes at %s: largest median %.2f ms (%s), budget %.2f ms%s\n", scale, slot.milliseconds, slot.name.c_str(),
                budget, slot.milliseconds <= budget ? "" : "  OVER BUDGET");
        };
        line("2x", m_twice, 1000.0 / 60 / 4);
        line("3x", m_thrice, 1000.0 / 60 / 2);
        std::fflush(stdout);
    }

private:
    struct Largest {
        double milliseconds = 0;
        std::string name;
    };
    static double multiplier(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond: return 1e-9;
        case benchmark::kMicrosecond: return 1e-6;
        case benchmark::kMillisecond: return 1e-3;
        case benchmark::kSecond: return 1;
        }
        return 1;
    }
    Largest m_twice, m_thrice;
};

}

int main(int argc, char** argv)
{
    registerPanes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    PaneBudgetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
