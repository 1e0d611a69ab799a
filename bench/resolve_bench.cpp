// Time of one resolve for a phone, a tablet and a desktop pane, and of resolving every
// combination of a catalogue (what lumora-core check-all does). A board of 24 panes must
// re-resolve within one frame, so the target for one resolve is a median under 50 µs.
//
// The catalogue is the test fixture unless one is named:
//   resolve_bench [--catalogue=FILE] [--resources=DIR] [benchmark flags]
// (--resources points both resource bundles at DIR, whose catalogue folder then also supplies
// the catalogue when --catalogue is not given.)
//
// After the Google Benchmark table it prints medians measured side by side: the three panes
// alternate sample by sample, so machine noise hits them alike.
#include "core/base/ResourceBundle.h"
#include "core/catalogue/Catalogue.h"
#include "core/catalogue/CombinationMatrix.h"
#include "core/resolver/Resolver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace lumora;

namespace {

// prepare fills it once before any benchmark runs; afterwards it is only read. panes stays in the
// phone, tablet, desktop order that main's registered indices rely on.
struct Setup {
    std::optional<Catalogue> catalogue;
    std::vector<std::pair<std::string, Pane>> panes; // phone, tablet, desktop
    std::vector<CombinationMatrix::Combination> matrix;
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

// The default pane of the catalogue's first device of a family.
std::optional<Pane> paneOfFamily(const Catalogue& catalogue, const std::vector<std::string>& families)
{
    // Takes the first device in catalogue order whose family is listed; "desktop" accepts laptop
    // or desktop families.
    for (auto& device : catalogue.devices()) {
        const std::string& family = device["family"].string();
        if (std::find(families.begin(), families.end(), family) != families.end())
            return catalogue.defaultPane(Catalogue::entryID(device));
    }
    return std::nullopt;
}

// Strips its own flags and compacts argv, so benchmark::Initialize never sees them. For example,
// `prog --catalogue=x --benchmark_filter=y` leaves argc 2 with the filter flag at argv[1].
bool prepare(int& argc, char** argv)
{
    std::string resources = std::string(LUMORA_SOURCE_DIR) + "/tests/fixtures/resources";
    std::optional<std::string> file;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--catalogue=", 12) == 0)
            file = argv[i] + 12;
        else if (std::strncmp(argv[i], "--resources=", 12) == 0)
            resources = argv[i] + 12;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // Both roots are overridden before loading, so Catalogue::bundled reads from the chosen
    // resources folder.
    ResourceBundle::overrideApplicationRoot(std::filesystem::path(resources));
    ResourceBundle::overrideLibraryRoot(std::filesystem::path(resources));

    // Starts as an error only to give the Expected an initial value; both branches below overwrite
    // it.
    Expected<Catalogue, FileError> catalogue = Unexpected(FileError::file(FileError::noSuchFile));
    if (file) {
        auto bytes = readFileBytes(*file);
        if (!bytes) {
            std::fprintf(stderr, "resolve_bench: %s\n", bytes.error().describe().c_str());
            return false;
        }
        catalogue = Catalogue::fromData(*bytes);
    } else {
        catalogue = Catalogue::bundled();
    }
    if (!catalogue) {
        std::fprintf(stderr, "resolve_bench: no catalogue: %s\n", catalogue.error().describe().c_str());
        return false;
    }
    Setup& s = setup();
    s.catalogue = std::move(*catalogue);
    const std::vector<std::pair<const char*, std::vector<std::string>>> kinds {
        { "phone", { "phone" } }, { "tablet", { "tablet" } }, { "desktop", { "laptop", "desktop" } } };
    for (auto& [name, families] : kinds) {
        auto pane = paneOfFamily(*s.catalogue, families);
        if (!pane) {
            std::fprintf(stderr, "resolve_bench: the catalogue has no %s\n", name);
            return false;
        }
        // Each pane is resolved once up front, so a pane that cannot resolve stops the run before
        // any timing.
        auto resolved = Resolver::resolve(*pane, *s.catalogue, 0);
        if (!resolved) {
            std::fprintf(stderr, "resolve_bench: the %s pane (%s) does not resolve: %s\n", name, pane->deviceId.c_str(),
                resolved.error().code.c_str());
            return false;
        }
        s.panes.emplace_back(name, *pane);
    }
    s.matrix = CombinationMatrix::enumerate(*s.catalogue);
    return true;
}

void resolveOne(benchmark::State& state, std::size_t which)
{
    const Setup& s = setup();
    const Pane& pane = s.panes[which].second;
    for (auto _ : state)
        benchmark::DoNotOptimize(Resolver::resolve(pane, *s.catalogue, 0));
}

// A fresh Summary per iteration puts its accumulation cost inside the timing.
void checkAll(benchmark::State& state)
{
    const Setup& s = setup();
    for (auto _ : state) {
        CombinationMatrix::Summary summary;
        for (auto& combination : s.matrix)
            summary.add(combination, CombinationMatrix::check(combination, *s.catalogue));
        benchmark::DoNotOptimize(summary);
    }
    state.counters["combinations"] = static_cast<double>(s.matrix.size());
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    // Takes the upper middle. The 41 resolve samples give index 20, and the 21 matrix samples give
    // index 10.
    return samples[samples.size() / 2];
}

double seconds(auto&& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void printSideBySide()
{
    const Setup& s = setup();
    constexpr int rounds = 41;
    // Batching 200 resolves per sample keeps clock resolution small against the sample. For
    // example, 0.004 s becomes 0.004 / 200 × 1e6 = 20 µs per resolve.
    constexpr int perSample = 200;
    std::vector<std::vector<double>> perPane(s.panes.size());
    std::vector<double> matrix;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < s.panes.size(); ++i) {
            double t = seconds([&] {
                for (int n = 0; n < perSample; ++n)
                    benchmark::DoNotOptimize(Resolver::resolve(s.panes[i].second, *s.catalogue, 0));
            });
            perPane[i].push_back(t / perSample * 1e6);
        }
        // The matrix is timed on even rounds only, which gives 21 runs out of 41.
        if (round % 2 == 0) {
            matrix.push_back(seconds([&] {
                for (auto& combination : s.matrix)
                    benchmark::DoNotOptimize(CombinationMatrix::check(combination, *s.catalogue));
            }) * 1e3);
        }
    }
    std::printf("\nmedians of %d alternating samples (%d resolves each), catalogue %s\n", rounds, perSample,
        s.catalogue->version().c_str());
    for (std::size_t i = 0; i < s.panes.size(); ++i) {
        double m = median(perPane[i]);
        // With m = 20 µs this prints ratio 0.40 and 24 panes as 0.48 ms.
        std::printf("  resolve %-8s %-14s %8.2f us   target 50 us, ratio %.2f   24 panes: %.2f ms\n", s.panes[i].first.c_str(),
            s.panes[i].second.deviceId.c_str(), m, m / 50.0, m * 24 / 1000);
    }
    std::printf("  check-all matrix: %zu combinations in %.2f ms (median of %zu runs)\n", s.matrix.size(), median(matrix),
        matrix.size());
}

}

int main(int argc, char** argv)
{
    // prepare must come first: the number of resolve benchmarks and their names come from the
    // panes it finds.
    if (!prepare(argc, argv))
        return 1;
    for (std::size_t i = 0; i < setup().panes.size(); ++i)
        benchmark::RegisterBenchmark(("resolve/" + setup().panes[i].first).c_str(), resolveOne, i)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("check-all", checkAll)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
    // Runs after registration, with argc already stripped of this program's own flags.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSideBySide();
    return 0;
}
