// The run history with the most it ever reads: 200 runs, each with a log of 10 MiB (the largest
// the scan reads). The logs are sparse files (a hole, then the JSON lines), so that the bench reads
// 2 GB without writing them to disk.
//
//   sidecar_bench [--rescans N]
//
// Prints {"runs", "firstScanMs", "timerIdle", "timerDuringFirstScan", "rescanMedianMs",
// "rescanWorstMs"}: a 10 ms timer runs on the main loop for 5 s alone, then through the first scan
// (its lateness is what a user would feel; the first figures are the machine's own), each as
// firings, median, 99th percentile and worst lateness; then N rescans with nothing changed run
// one after another, each timed from the request to its result on the main loop.

#include "app/sidecar/RunHistory.h"
#include "core/base/JSON.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace lumora;
namespace fs = std::filesystem;

namespace {

double nowMilliseconds()
{
    return double(g_get_monotonic_time()) / 1000;
}

bool makeRuns(const fs::path& data, int count)
{
    for (int i = 0; i < count; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "20260301-%06d-b%03d", 100000 + i, i);
        fs::path folder = data / "runs" / id;
        fs::create_directories(folder);
        char lines[256];
        int length = std::snprintf(lines, sizeof lines,
            "\n{\"url\":\"http://127.0.0.1/page\",\"device\":\"iphone-17\",\"tool\":\"bench\"}\n{\"time\":\"2026-03-01T10:%02d:%02dZ\",\"outcome\":\"done\"}\n",
            i / 60, i % 60);
        int fd = ::open((folder / "log.jsonl").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        off_t hole = off_t(RunHistory::fileLimit) - length;
        bool written = ::ftruncate(fd, hole) == 0 && ::lseek(fd, hole, SEEK_SET) == hole && ::write(fd, lines, length) == length;
        ::close(fd);
        if (!written)
            return false;
    }
    return true;
}

constexpr unsigned baselineMilliseconds = 5000;

// A 10 ms timer on the main context while it lives; how late each firing came.
class Lateness {
public:
    Lateness()
        : m_source(g_timeout_source_new(10))
    {
        m_expected = nowMilliseconds() + 10;
        g_source_set_callback(m_source, [](gpointer data) -> gboolean {
            auto* self = static_cast<Lateness*>(data);
            double now = nowMilliseconds();
            self->m_samples.push_back(std::max(0.0, now - self->m_expected));
            self->m_expected = now + 10;
            return G_SOURCE_CONTINUE;
        }, this, nullptr);
        g_source_attach(m_source, nullptr);
    }
    ~Lateness()
    {
        g_source_destroy(m_source);
        g_source_unref(m_source);
    }
    std::vector<double> samples() const { return m_samples; }

private:
    GSource* m_source;
    double m_expected = 0;
    std::vector<double> m_samples;
};

JSON summary(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    auto at = [&](double fraction) { return samples.empty() ? 0.0 : samples[std::size_t(fraction * double(samples.size() - 1))]; };
    return JSON { { "firings", samples.size() }, { "medianMs", at(0.5) }, { "p99Ms", at(0.99) }, { "worstMs", samples.empty() ? 0.0 : samples.back() } };
}

struct Scan {
    GMainLoop* loop = nullptr;
    RunHistory::Result result;
};

// One scan in the worker while the main loop runs; its result.
RunHistory::Result scanOnce(const std::shared_ptr<RunHistory>& history, const fs::path& data)
{
    Scan scan;
    scan.loop = g_main_loop_new(nullptr, FALSE);
    RunHistory::scanInWorker(history, data, {}, [&scan](RunHistory::Result result) {
        scan.result = std::move(result);
        g_main_loop_quit(scan.loop);
    });
    g_main_loop_run(scan.loop);
    g_main_loop_unref(scan.loop);
    return scan.result;
}

}

int main(int argc, char** argv)
{
    int rescans = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rescans") == 0)
            std::from_chars(argv[i + 1], argv[i + 1] + std::strlen(argv[i + 1]), rescans);
    }
    std::string pattern = (fs::temp_directory_path() / "lumora-sidecar-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::path data = pattern;
    if (!makeRuns(data, 200)) {
        std::perror("writing the runs");
        return 1;
    }

    auto history = std::make_shared<RunHistory>();
    // The timer alone first, as long as the scan is expected to take, then through the scan: the
    // machine's own lateness beside the scan's.
    std::vector<double> idle;
    {
        Lateness watch;
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        GSource* stop = g_timeout_source_new(baselineMilliseconds);
        g_source_set_callback(stop, [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, loop, nullptr);
        g_source_attach(stop, nullptr);
        g_main_loop_run(loop);
        g_source_unref(stop);
        g_main_loop_unref(loop);
        idle = watch.samples();
    }
    double started = nowMilliseconds();
    std::vector<double> scanning;
    RunHistory::Result first;
    {
        Lateness watch;
        first = scanOnce(history, data);
        scanning = watch.samples();
    }
    double firstScan = nowMilliseconds() - started;

    std::vector<double> times;
    for (int i = 0; i < rescans; ++i) {
        double begin = nowMilliseconds();
        RunHistory::Result again = scanOnce(history, data);
        times.push_back(nowMilliseconds() - begin);
        if (again.runs != first.runs) {
            std::fprintf(stderr, "a rescan with nothing changed gave other runs\n");
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    double median = times.empty() ? 0 : times[times.size() / 2];

    JSON report {
        { "runs", first.runs.size() },
        { "firstScanMs", firstScan },
        { "timerIdle", summary(idle) },
        { "timerDuringFirstScan", summary(scanning) },
        { "rescanMedianMs", median },
        { "rescanWorstMs", times.empty() ? 0.0 : times.back() },
    };
    std::printf("%s\n", report.encode().c_str());
    std::error_code ignored;
    fs::remove_all(data, ignored);
    return first.runs.size() == 200 ? 0 : 1;
}
