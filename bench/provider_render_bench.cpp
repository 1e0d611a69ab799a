// provider_render: the whole system-WebKit render of an iPhone 17 Safari pane (page, chrome image
// and underlay) against Chromium's headless screenshot of the same loopback page, run alternately
// and timed from start to exit. Prints both medians, their ratio, the render's median without
// chrome, and where the render's time goes: the median of each phase over the rounds, from the
// "timings:" line of the provider's diagnostics (phases of the main loop one after the other; the
// PNG files encoded beside them on threads of their own; "process start and exit" is what the
// whole run took beyond the phases).
//
//   xvfb-run -a -s "-screen 0 3840x2160x24" build/bin/provider_render [rounds]
//
// Needs Debian's `chromium` (apt-get install -y chromium); it is a benchmark-only package, not
// one of the packages the tests need.
#include "core/base/JSON.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// Declared so posix_spawnp hands children this process's environment, including the variables main
// sets with setenv.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The page needs no other resources, so both renderers fetch only this one response.
const char* kPage = "<!doctype html><html><head><meta charset=\"utf-8\">"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>bench</title>"
                    "<style>html,body{margin:0}body{background:#336699;color:#fff;font:17px sans-serif}</style></head>"
                    "<body><h1>Render benchmark</h1><p>A page that fits the viewport.</p></body></html>";

// A loopback HTTP server that answers every request with the page.
class PageServer {
public:
    // The address is zero-initialised, so sin_port is 0 and the kernel picks a free port;
    // getsockname reads the chosen port back. Any failure ends the whole process.
    PageServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_socket, 16) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("provider_render: loopback server");
            std::exit(1);
        }
        m_port = ntohs(address.sin_port);
        // The serving thread starts only after m_port is set, so url() is valid as soon as the
        // constructor returns.
        m_thread = std::thread([this] { serve(); });
    }
    ~PageServer()
    {
        // m_stopping is set before the shutdown. The accept that the shutdown wakes then fails and
        // the loop ends instead of retrying. Connection threads are detached and not waited for.
        m_stopping = true;
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_thread.join();
    }
    // Only this path receives the page; any other request gets a 404.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/bench.html"; }

private:
    // Gives each accepted connection its own detached thread, so a slow client does not hold up
    // the next request.
    void serve()
    {
        while (!m_stopping) {
            int client = ::accept(m_socket, nullptr, nullptr);
            // A failed accept is simply retried until stopping is set.
            if (client < 0)
                continue;
            std::thread([client] {
                char buffer[4096];
                std::string request;
                // Reads only until the blank line that ends the headers, or until EOF or an error;
                // any request body is not read.
                while (request.find("\r\n\r\n") == std::string::npos) {
                    ssize_t got = ::read(client, buffer, sizeof buffer);
                    if (got <= 0)
                        break;
                    request.append(buffer, static_cast<size_t>(got));
                }
                // Any request that does not start with this line is answered with an empty body
                // and 404, a favicon request for example.
                std::string body = request.starts_with("GET /bench.html") ? kPage : "";
                std::string status = body.empty() ? "404 Not Found" : "200 OK";
                // Content-Length plus Connection: close tell the client where the response ends;
                // each connection carries exactly one answer.
                std::string answer = "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                    + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                // Loops because write may send only part of the buffer; it gives up on an error or
                // a zero-byte write.
                for (size_t sent = 0; sent < answer.size();) {
                    ssize_t wrote = ::write(client, answer.data() + sent, answer.size() - sent);
                    if (wrote <= 0)
                        break;
                    sent += static_cast<size_t>(wrote);
                }
                ::close(client);
            }).detach();
        }
    }
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
};

// status stays -1 when the spawn fails or the child does not exit normally, for example when it is
// killed by a signal.
struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `args` with `input` on standard input and standard output captured; stderr is dropped
// unless `keepErr`.
Run run(const std::vector<std::string>& args, const std::string& input, bool keepErr = false)
{
    // The names carry this process's pid, so two benchmark processes do not share files. Within
    // one process, children run one at a time and reuse the names.
    fs::path in = fs::temp_directory_path() / ("provider_render_in_" + std::to_string(::getpid()));
    fs::path out = fs::temp_directory_path() / ("provider_render_out_" + std::to_string(::getpid()));
    fs::path err = fs::temp_directory_path() / ("provider_render_err_" + std::to_string(::getpid()));
    std::ofstream(in, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file actions open these files as the child's descriptors 0, 1 and 2 before it executes.
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, keepErr ? err.c_str() : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // posix_spawnp needs a null-terminated char* array. The const_cast only adapts the type; the
    // strings outlive the call.
    argv.push_back(nullptr);
    pid_t pid = 0;
    Run result;
    // posix_spawnp searches PATH for argv[0]; that is how the bare "chromium" name is found.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The output is read only after the child has exited; the temporary files are removed
    // afterwards.
    std::ifstream read(out, std::ios::binary);
    result.out.assign(std::istreambuf_iterator<char>(read), {});
    if (keepErr) {
        std::ifstream readErr(err, std::ios::binary);
        result.err.assign(std::istreambuf_iterator<char>(readErr), {});
        fs::remove(err);
    }
    fs::remove(in);
    fs::remove(out);
    return result;
}

// The phases of one render, in the order of its "timings:" diagnostics line:
// "timings: toolkit 301 ms, job 20 ms, …; beside: png screenshot 12 ms, …".
using Phases = std::vector<std::pair<std::string, double>>;

// Uses the last timings line, and every item after "beside: " keeps that prefix. For example,
// "toolkit 301 ms, job 20 ms; beside: png screenshot 12 ms" yields toolkit 301, job 20 and
// "beside: png screenshot" 12. Without the marker the result is empty.
Phases parseTimings(const std::string& err)
{
    Phases phases;
    std::string marker = "system-webkit: timings: ";
    size_t at = err.rfind(marker);
    if (at == std::string::npos)
        return phases;
    // When no newline follows, the length wraps to a huge value and substr clamps it, taking the
    // rest of the text.
    std::string line = err.substr(at + marker.size(), err.find('\n', at) - at - marker.size());
    std::string prefix;
    size_t start = 0;
    while (start < line.size()) {
        size_t end = line.find_first_of(",;", start);
        std::string item = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        while (!item.empty() && item.front() == ' ')
            item.erase(0, 1);
        if (item.starts_with("beside: ")) {
            prefix = "beside: ";
            item.erase(0, 8);
        }
        // The phase name is everything before the last space ahead of " ms". Items without " ms"
        // are dropped.
        size_t unit = item.rfind(" ms");
        size_t space = unit == std::string::npos ? std::string::npos : item.rfind(' ', unit - 1);
        if (space != std::string::npos)
            phases.emplace_back(prefix + item.substr(0, space), std::atof(item.substr(space + 1, unit - space - 1).c_str()));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return phases;
}

// Times the whole child run. When checkRecord is set, stdout must also decode to JSON with no
// "error" member.
double timed(const std::vector<std::string>& args, const std::string& input, const char* what, bool checkRecord,
    Phases* phases = nullptr)
{
    auto start = Clock::now();
    Run done = run(args, input, phases != nullptr);
    if (phases)
        *phases = parseTimings(done.err);
    double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    bool failed = done.status != 0;
    if (checkRecord) {
        auto record = lumora::JSON::decode(done.out);
        failed = failed || !record || (*record)["error"].exists();
    }
    // Any failed run ends the benchmark, printing the child's stdout for context.
    if (failed) {
        std::fprintf(stderr, "provider_render: %s failed (exit %d): %s\n", what, done.status, done.out.c_str());
        std::exit(1);
    }
    return milliseconds;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    // Averages the two middle values for an even count; with the default 5 rounds it takes index
    // 2.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Walks PATH split on ':'. Empty entries are skipped, and a match needs execute permission. The
// `<=` condition still reads a last entry that follows a trailing colon.
bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty() && ::access((fs::path(folder) / program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

}

int main(int argc, char** argv)
{
    // Enforces at least 5 rounds: "3" becomes 5, "9" stays 9, and non-numeric text (atoi gives 0)
    // becomes 5.
    int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 5;
    if (!onPath("chromium")) {
        std::fprintf(stderr, "provider_render: Chromium is missing. Install Debian's package: apt-get install -y chromium\n");
        return 2;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "provider_render: needs an X display; run it under xvfb-run -a -s \"-screen 0 3840x2160x24\"\n");
        return 2;
    }
    // The sibling binaries are looked up in this executable's own folder through the Linux
    // /proc/self/exe link.
    fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    std::string providers = (bin / "lumora-mac-providers").string();
    std::string core = (bin / "lumora-core").string();

    // The pane is resolved first for its user agent, so the screenshot request carries the same
    // agent string as the render.
    Run resolvedRun = run({ core, "resolve", "--device", "iphone-17", "--browser", "safari-ios" }, "");
    auto resolved = lumora::JSON::decode(resolvedRun.out);
    if (resolvedRun.status != 0 || !resolved || !(*resolved)["ua"].isString()) {
        std::fprintf(stderr, "provider_render: lumora-core resolve failed\n");
        return 1;
    }
    std::string ua = (*resolved)["ua"].string();

    // mkdtemp rewrites the XXXXXX suffix in place, so the array then holds the created path.
    char folderTemplate[] = "/tmp/provider_render_XXXXXX";
    if (!::mkdtemp(folderTemplate)) {
        std::perror("provider_render: mkdtemp");
        return 1;
    }
    // The variables are set before any render is spawned, so every child inherits them through
    // environ.
    fs::path folder = folderTemplate;
    ::setenv("LUMORA_TEST_RUN", "1", 1);
    ::setenv("LUMORA_QC_COLLECTOR", LUMORA_SOURCE_DIR "/tests/fixtures/collector/collector.js", 1);
    ::setenv("LUMORA_DATA_DIR", (folder / "data").c_str(), 1);

    PageServer server;
    lumora::JSON job {
        { "url", server.url() },
        { "outDir", (folder / "out").string() },
        { "timeoutMs", 60000 },
        { "target", lumora::JSON { { "id", "t1" }, { "device", "iphone-17" }, { "browser", "safari-ios" }, { "family", "phone" } } },
        { "resolved", *resolved },
    };
    std::string drawn = job.encode();
    // The two jobs differ only in "chrome": false, which gives a render of the page alone.
    std::string bare = job.with("chrome", false).encode();

    std::vector<double> full, page, chromium;
    std::vector<Phases> breakdowns;
    // Each round runs the full render, the screenshot and the bare render in turn, so drift
    // spreads across all three series.
    for (int round = 0; round < rounds; ++round) {
        Phases phases;
        // The diagnostics are on for this one only: they carry the phases.
        ::setenv("LUMORA_PROVIDER_DIAGNOSTICS", "1", 1);
        full.push_back(timed({ providers, "system-webkit", "render" }, drawn, "render", true, &phases));
        ::unsetenv("LUMORA_PROVIDER_DIAGNOSTICS");
        double inPhases = 0;
        for (const auto& [name, milliseconds] : phases) {
            if (!name.starts_with("beside: "))
                inPhases += milliseconds;
        }
        // Beside phases are left out of the sum because they run on other threads alongside the
        // main loop. For example, 900 ms total with 700 ms of main-loop phases records 200 ms.
        phases.emplace_back("process start and exit", full.back() - inPhases);
        breakdowns.push_back(std::move(phases));
        // A fresh profile folder per round keeps one screenshot's cache from serving the next.
        fs::path profile = folder / ("chromium-" + std::to_string(round));
        // The window is 402 × 716 at scale factor 2.
        chromium.push_back(timed({ "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                     "--user-data-dir=" + profile.string(), "--window-size=402,716", "--force-device-scale-factor=2",
                                     "--user-agent=" + ua, "--screenshot=" + (folder / "chromium.png").string(), server.url() },
            "", "chromium", false));
        page.push_back(timed({ providers, "system-webkit", "render" }, bare, "render without chrome", true));
        std::fprintf(stderr, "round %d: render %.0f ms, chromium %.0f ms, render without chrome %.0f ms\n", round + 1, full.back(),
            chromium.back(), page.back());
    }
    double fullMedian = median(full);
    double chromiumMedian = median(chromium);
    std::printf("rounds: %d\n", rounds);
    std::printf("render (chrome drawn, underlay) median: %.0f ms\n", fullMedian);
    std::printf("chromium screenshot median: %.0f ms\n", chromiumMedian);
    std::printf("ratio render / chromium: %.2fx (target <= 1.0x)\n", fullMedian / chromiumMedian);
    std::printf("render without chrome (\"chrome\": false) median: %.0f ms\n", median(page));
    // Each phase's median over the rounds, in the order of the first round's line.
    std::printf("render phases (median ms):\n");
    // Phase names come from the first round. A phase missing from a later round adds fewer values,
    // and names seen only in later rounds are not printed.
    if (!breakdowns.empty()) {
        for (const auto& [name, ignored] : breakdowns.front()) {
            std::vector<double> values;
            for (const Phases& phases : breakdowns) {
                for (const auto& [other, milliseconds] : phases) {
                    if (other == name)
                        values.push_back(milliseconds);
                }
            }
            std::printf("  %-28s %6.0f\n", name.c_str(), median(values));
        }
    }
    // The error_code overload keeps a cleanup failure from throwing at exit.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
