// Decode and encode of a ~1 MB catalogue-shaped document and of a 200-board file, beside the
// same work done by nlohmann-json. After the Google Benchmark table it prints each median and the
// ratio ours / nlohmann's (below 1 means we are faster).
#include "core/base/JSON.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

using lumora::JSON;

namespace {

// Spells a double by encoding a one-value JSON. The generated documents therefore carry numbers in
// lumora's own formatting, not in std::to_string's fixed six decimals.
std::string number(double v)
{
    return JSON(v).encode();
}

// A catalogue-shaped document: devices with nested geometry, browsers with versions and
// layouts, viewport profiles with provenance records.
std::string catalogueDocument(std::size_t targetBytes)
{
    // The fixed seed makes the document byte-for-byte the same on every run, so both libraries
    // always parse identical text.
    std::mt19937 rng(7);
    // Draws lengths from [10, 1000). The divisions below shrink them for smaller fields: corner
    // radius lands in [1, 100) and bezel in [0.2, 20).
    std::uniform_real_distribution<double> len(10, 1000);
    std::string s = R"({"schemaVersion":1,"catalogueVersion":"2026.12","devices":[)";
    int i = 0;
    // Builds a provenance object whose note holds escaped slashes, so each decoder has to unescape
    // `\/` sequences as well as plain text.
    auto source = [&](const char* kind) {
        return std::string(R"({"kind":")") + kind + R"(","confidence":"high","note":"Measured on device \/ simulator, see https:\/\/example.com\/docs","measuredOn":{"browserVersion":"26.1","date":"2026-10-01"}})";
    };
    // Devices fill the first half of the target. With 1 << 20 that is 524288 bytes. The size is
    // checked before each whole device is appended, so the loop can overshoot by up to one device.
    while (s.size() < targetBytes / 2) {
        // Puts a comma before every element but the first.
        if (i)
            s += ',';
        s += R"({"id":"device-)" + std::to_string(i) + R"(","name":"Device )" + std::to_string(i)
            + R"(","family":"phone","os":"ios","osVersions":["26.0","26.1","18.6"],"screen":{"w":)" + number(len(rng))
            + R"(,"h":)" + number(len(rng)) + R"(,"scale":3,"cornerRadius":)" + number(len(rng) / 10)
            + R"(},"safeArea":{"portrait":{"top":62,"right":0,"bottom":34,"left":0},"landscape":{"top":0,"right":62,"bottom":21,"left":62}},)"
            + R"("postures":[{"id":"default","browserLayouts":{"safari-ios":["compact","bottom","top"]}}],"body":{"style":"bezel","bezel":)" + number(len(rng) / 50)
            + R"(,"camera":{"x":195.5,"y":20,"d":12}},"source":)" + source("doc") + "}";
        ++i;
    }
    s += R"(],"browsers":[)";
    // Browsers are a fixed block of 20 × 10 versions, whatever the target size.
    for (int b = 0; b < 20; ++b) {
        if (b)
            s += ',';
        s += R"({"id":"browser-)" + std::to_string(b) + R"(","name":"Browser","platform":"ios","supportedOs":["ios","ipados"],"versions":[)";
        for (int v = 0; v < 10; ++v) {
            if (v)
                s += ',';
            s += R"({"id":")" + std::to_string(100 + v) + R"(","layouts":[{"id":"bottom","bars":[{"id":"address","kind":"safari-address","edge":"bottom","height":)" + number(len(rng) / 10) + R"(}]}]})";
        }
        s += "]}";
    }
    s += R"(],"viewportProfiles":[)";
    int p = 0;
    // Viewport profiles fill the rest up to targetBytes. The final size exceeds the target by up
    // to one profile plus the closing "]}".
    while (s.size() < targetBytes) {
        if (p)
            s += ',';
        // Cycles profiles through device ids that were written. std::max keeps the modulo from
        // dividing by zero when no device fitted, i.e. when i is 0.
        s += R"({"device":"device-)" + std::to_string(p % std::max(i, 1)) + R"(","browser":"browser-1","version":"101","layout":"bottom","orientation":"portrait","tabCount":1,)"
            + R"("states":{"expanded":{"viewport":{"x":0,"y":)" + number(len(rng)) + R"(,"w":390,"h":)" + number(len(rng))
            + R"(}},"collapsed":{"viewport":{"x":0,"y":0,"w":390,"h":)" + number(len(rng)) + R"(}}},"source":)" + source("measured")
            + R"(,"geometrySource":)" + source("seed") + "}";
        ++p;
    }
    s += "]}";
    return s;
}

// Each board repeats the same id and six identical panes; only the name and url vary with b. With
// 200 boards that gives 1200 panes.
std::string boardsDocument(int boards)
{
    std::string s = R"({"boards":[)";
    for (int b = 0; b < boards; ++b) {
        if (b)
            s += ',';
        s += R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","name":"Board )" + std::to_string(b)
            + R"(","linked":true,"url":"https:\/\/example.com\/page)" + std::to_string(b) + R"(","panes":[)";
        for (int p = 0; p < 6; ++p) {
            if (p)
                s += ',';
            s += R"({"id":"7E9619FF-8B86-D011-B42D-00CF4FC964FF","url":"https:\/\/example.com\/","device":"iphone-17","posture":"default","orientation":"portrait","osVersion":"26.1","browser":"safari-ios","browserVersion":"26.1","layout":"bottom","theme":"light","toolbarMode":"auto","keyboard":false,"navigationMode":"gesture","standalone":false,"bezel":true,"safeAreaShading":false,"linked":true,"tabCount":1})";
        }
        s += "]}";
    }
    s += "]}";
    return s;
}

// The function-local static builds the document on the first call only. Every later call, and both
// libraries' benchmarks, share that one string.
const std::string& catalogueText()
{
    static const std::string text = catalogueDocument(1 << 20);
    return text;
}

const std::string& boardsText()
{
    static const std::string text = boardsDocument(200);
    return text;
}

// BENCHMARK_CAPTURE passes the document getter as a function pointer, so one body serves both
// documents.
void BM_Decode_Lumora(benchmark::State& state, const std::string& (*text)())
{
    for (auto _ : state) {
        auto value = JSON::decode(text());
        benchmark::DoNotOptimize(value);
    }
    // Reporting iterations × document size lets the table show throughput in bytes per second
    // alongside time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}

void BM_Decode_Nlohmann(benchmark::State& state, const std::string& (*text)())
{
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text());
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}

// Decoding happens before the loop, so only encode is timed. The dereference assumes the generated
// text decodes.
void BM_Encode_Lumora(benchmark::State& state, const std::string& (*text)())
{
    JSON value = *JSON::decode(text());
    for (auto _ : state) {
        std::string out = value.encode();
        benchmark::DoNotOptimize(out);
    }
}

void BM_Encode_Nlohmann(benchmark::State& state, const std::string& (*text)())
{
    nlohmann::json value = nlohmann::json::parse(text());
    for (auto _ : state) {
        std::string out = value.dump();
        benchmark::DoNotOptimize(out);
    }
}

// Registers eight benchmarks, one per library, direction and document. The capture name becomes
// the suffix, as in BM_Decode_Lumora/catalogue.
BENCHMARK_CAPTURE(BM_Decode_Lumora, catalogue, catalogueText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode_Nlohmann, catalogue, catalogueText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode_Lumora, catalogue, catalogueText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode_Nlohmann, catalogue, catalogueText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode_Lumora, boards200, boardsText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode_Nlohmann, boards200, boardsText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode_Lumora, boards200, boardsText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode_Nlohmann, boards200, boardsText)->Unit(benchmark::kMillisecond);

// Side-by-side medians: the two libraries alternate run by run, so machine noise hits both alike.
double medianMs(std::vector<double> samples)
{
    // Sorts its own copy. With the 41 samples passed here it returns index 20, the true middle;
    // with an even count it would take the upper middle.
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

template<typename F>
double timeOnce(F&& work)
{
    // steady_clock is monotonic, so wall-clock adjustments during a run cannot skew a sample.
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void printComparison(const char* label, const std::string& text, int runs)
{
    // Each library decodes once up front, so its encode samples have a value to serialise.
    JSON ours = *JSON::decode(text);
    nlohmann::json theirs = nlohmann::json::parse(text);
    std::vector<double> decodeOurs, decodeTheirs, encodeOurs, encodeTheirs;
    // Every round takes all four measurements in a fixed order, so slow drift in the machine lands
    // on both libraries within the same round.
    for (int i = 0; i < runs; ++i) {
        // DoNotOptimize keeps the result observable, so the compiler cannot drop the decode as
        // unused.
        decodeOurs.push_back(timeOnce([&] { benchmark::DoNotOptimize(JSON::decode(text)); }));
        decodeTheirs.push_back(timeOnce([&] { benchmark::DoNotOptimize(nlohmann::json::parse(text)); }));
        encodeOurs.push_back(timeOnce([&] { benchmark::DoNotOptimize(ours.encode()); }));
        encodeTheirs.push_back(timeOnce([&] { benchmark::DoNotOptimize(theirs.dump()); }));
    }
    // Ratios are ours / theirs. For example, 4 ms against 10 ms gives 0.40.
    double dO = medianMs(decodeOurs), dT = medianMs(decodeTheirs), eO = medianMs(encodeOurs), eT = medianMs(encodeTheirs);
    std::printf("%-10s %8zu bytes  decode: lumora %.3f ms, nlohmann %.3f ms, ratio %.2f   encode: lumora %.3f ms, nlohmann %.3f ms, ratio %.2f\n",
        label, text.size(), dO, dT, dO / dT, eO, eT, eO / eT);
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Google Benchmark consumes its own flags in Initialize. The side-by-side printout below runs
    // regardless of any filter given.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The 0.50 target is only printed; the exit status is 0 whatever the ratios.
    std::printf("\nmedians of 41 alternating runs (ratio = lumora / nlohmann; target for decode: at most 0.50)\n");
    printComparison("catalogue", catalogueText(), 41);
    printComparison("boards200", boardsText(), 41);
    return 0;
}
