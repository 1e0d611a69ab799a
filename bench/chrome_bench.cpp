// Drawing costs of the chrome kit: the Gaussian blur of a page-sized picture (the keyboard
// backdrop blurs a 3× phone snapshot with a 4.5-pixel standard deviation), a status bar's worth
// of glyphs and marks, and laying out and drawing one line of text.
#include "chrome/CairoGuard.h"
#include "chrome/ChromeGlyph.h"
#include "chrome/GaussianBlur.h"
#include "chrome/NativeStatusMark.h"
#include "chrome/Text.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>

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

}

BENCHMARK_MAIN();
