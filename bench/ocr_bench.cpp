// Text recognition of whole simulator screens, as the screenshot checks run it: a painted phone
// page in portrait (1206 × 2622, compact toolbar) and a painted tablet page in landscape
// (2420 × 1668, address row at the top), each with eight page lines. One recognition per
// iteration, on one thread, without the memory of recognised screens; the engine is set up
// before timing starts. Prints the median of each.

#include "providers/verification/NativeCaptureVerification.h"
#include "tests/fakes/safari/FakeSafariScreen.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

namespace {

namespace NCV = lumora::NativeCaptureVerification;

NCV::Image paintedScreen(int width, int height, lumora::fake::SafariScreen::Layout layout)
{
    lumora::fake::SafariScreen screen;
    screen.width = width;
    screen.height = height;
    screen.layout = layout;
    screen.url = "http://127.0.0.1:8080/ruler.html";
    auto described = lumora::fake::SafariScreen::fromJSON(lumora::JSON { { "lines", 8 } });
    screen.lines = described->lines;
    auto painted = lumora::fake::paintSafariScreen(screen);
    if (!painted) {
        std::cerr << "ocr_bench: " << painted.error() << "\n";
        std::exit(1);
    }
    return NCV::Image::adopt(painted->surface.release());
}

void recognise(benchmark::State& state, int width, int height, lumora::fake::SafariScreen::Layout layout)
{
    NCV::Image image = paintedScreen(width, height, layout);
    if (!NCV::recognizeTextUncached(image)) {
        state.SkipWithError("text recognition is unavailable");
        return;
    }
    std::size_t texts = 0;
    for (auto _ : state) {
        auto result = NCV::recognizeTextUncached(image);
        texts = result ? result->size() : 0;
        benchmark::DoNotOptimize(texts);
    }
    state.counters["texts"] = double(texts);
}

}

BENCHMARK_CAPTURE(recognise, phone_1206x2622, 1206, 2622, lumora::fake::SafariScreen::Layout::Compact)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(recognise, tablet_2420x1668, 2420, 1668, lumora::fake::SafariScreen::Layout::Anchored)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
