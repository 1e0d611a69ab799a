// board_load: what a board of 12 panes costs against 12 bare web views.
//
//   xvfb-run -a -s "-screen 0 3840x2160x24" build/bin/board_load [--rounds N] [--page NAME] [--host-only]
//
// The page (tests/www/board.html unless --page names another file there) is a small ordinary
// page: styles, a sticky header and a few lines of script, as nearly every page has.
// Each round starts lumora-pane-host with a board of 12 panes (the devices of the starter boards,
// one loopback page) and, alternately, this program in --bare mode with 12 plain WebKitGTK web
// views, each in its own web process, at the same sizes. It measures the time from starting the
// program to every page's first probe (bare views: their load finished) and, one second later,
// the proportional set size (/proc/PID/smaps_rollup) of the program's whole process tree: the UI
// process itself, its web processes and its network process (and any other process it started),
// each part also on its own. Prints one line per run, then the medians and the ratios host / bare
// against the targets: time at most 1.0×, whole-tree PSS at most 1.05×. With --host-only only
// the host runs, to count how often a pane's first load stalled and was started once more
// ("stall-retry") and how often it stalled twice ("stall"); every round must bring all 12 pages
// to their first probe, and every program must end within a minute of being asked (one that does
// not is killed and counted).
//
// Where the host's UI process spends more than the bare one's (measured under a load of about 40
// on the shared machine, one run each, smaps by mapping and heaptrack's peak): 210 MB against 175
// MB bare. The heap is 145 MB against 120; GTK's own renderer (software GL) holds about 129 MB of
// it in both, a little more in the host for the drawn chrome's textures. The rest of the heap is
// the panes' own pictures: the live glass underlay, about 20 MB for 12 panes (each pane keeps a
// page picture for the glass material, the rendered strip underlay and a texture copy of it; the
// host started with --no-live-underlay has 125 MB of heap, 189 MB in all), and the chrome each
// pane draws, about 12 MB (one pane-sized image a pane for its cairo node). The application's own
// libraries and data (gtkmm, glibmm, giomm, the program, the fonts) add about 7 MB of private
// pages, and other anonymous memory about 5 MB.

#include "bench/ChildProcess.h"
#include "core/base/JSON.h"
#include "core/boards/Board.h"
#include "core/catalogue/Catalogue.h"
#include "core/resolver/Resolver.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

using namespace lumora;

namespace {

constexpr int paneCount = 12;
constexpr int settleAfterReadyMilliseconds = 1000;
constexpr int runLimitMilliseconds = 60000;

double nowMilliseconds()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string executableFolder()
{
    return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

// ---- bare mode: plain web views, each in its own web process ----

int runBare(const std::string& url, const std::vector<std::pair<int, int>>& sizes)
{
    if (!gtk_init_check())
        return 1;
    // Two rows, so that every view is on the screen at its own size.
    GtkWidget* grid = gtk_grid_new();
    int remaining = static_cast<int>(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        GtkWidget* view = webkit_web_view_new();
        gtk_widget_set_size_request(view, sizes[i].first, sizes[i].second);
        gtk_widget_set_valign(view, GTK_ALIGN_START);
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            if (event != WEBKIT_LOAD_FINISHED)
                return;
            int* left = static_cast<int*>(data);
            std::printf("{\"event\":\"loaded\"}\n");
            if (--*left == 0)
                std::printf("{\"event\":\"ready\"}\n");
            std::fflush(stdout);
        }), &remaining);
        gtk_grid_attach(GTK_GRID(grid), view, static_cast<int>(i % 6), static_cast<int>(i / 6), 1, 1);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
    }
    GtkWidget* window = gtk_window_new();
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_child(GTK_WINDOW(window), grid);
    gtk_window_present(GTK_WINDOW(window));
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}

// ---- measuring ----

using bench::Child;

Child spawn(const std::vector<std::string>& arguments)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        // Measured as a user runs it: not as a test run, which would install content rules first.
        if (!std::string_view(*entry).starts_with("LUMORA_TEST_RUN="))
            environment.emplace_back(*entry);
    }
    return bench::spawn(arguments, std::move(environment));
}

std::map<pid_t, pid_t> parents()
{
    std::map<pid_t, pid_t> result;
    DIR* proc = opendir("/proc");
    if (!proc)
        return result;
    while (dirent* entry = readdir(proc)) {
        pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("PPid:", 0) == 0) {
                result[pid] = static_cast<pid_t>(std::atoi(line.c_str() + 5));
                break;
            }
        }
    }
    closedir(proc);
    return result;
}

// The processes of a program's tree, by part.
struct ProcessTree {
    pid_t ui = 0;                // the program itself
    std::vector<pid_t> web;      // WebKitWebProcess
    std::vector<pid_t> network;  // WebKitNetworkProcess
    std::vector<pid_t> other;    // anything else it started
};

ProcessTree processTreeOf(pid_t root)
{
    auto tree = parents();
    ProcessTree found;
    found.ui = root;
    for (const auto& [pid, parent] : tree) {
        bool descends = false;
        for (pid_t up = parent; up > 1; up = tree.count(up) ? tree[up] : 0) {
            if (up == root) {
                descends = true;
                break;
            }
        }
        if (!descends)
            continue;
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("WebKitWebProces", 0) == 0)
            found.web.push_back(pid);
        else if (name.rfind("WebKitNetworkPr", 0) == 0)
            found.network.push_back(pid);
        else
            found.other.push_back(pid);
    }
    return found;
}

std::vector<pid_t> everyProcess(const ProcessTree& tree)
{
    std::vector<pid_t> all { tree.ui };
    for (const auto* part : { &tree.web, &tree.network, &tree.other })
        all.insert(all.end(), part->begin(), part->end());
    return all;
}

// Summed PSS in kB.
long long pss(const std::vector<pid_t>& processes)
{
    long long total = 0;
    for (pid_t pid : processes) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(rollup, line)) {
            if (line.rfind("Pss:", 0) == 0) {
                total += std::atoll(line.c_str() + 4);
                break;
            }
        }
    }
    return total;
}

// PSS in kB of the whole tree and of each part.
struct Memory {
    long long total = 0, ui = 0, web = 0, network = 0, other = 0;
};

struct Sample {
    double milliseconds = -1;
    Memory pssKB;
    std::size_t processes = 0; // web processes
    // Host runs: loads started once more after a stall, and loads that stalled twice.
    int stallRetries = 0;
    int stalls = 0;
    // The program did not end when asked to and was killed.
    bool killed = false;
};

// Reads the child's lines until `ready` says all pages are there; then measures.
Sample measure(const std::vector<std::string>& arguments, bool host)
{
    Sample sample;
    double start = nowMilliseconds();
    Child child = spawn(arguments);
    if (child.pid < 0)
        return sample;
    std::string buffer;
    std::set<double> probed;
    bool ready = false;
    while (!ready && nowMilliseconds() - start < runLimitMilliseconds) {
        pollfd fd { child.out, POLLIN, 0 };
        if (poll(&fd, 1, 200) <= 0)
            continue;
        char chunk[65536];
        ssize_t n = read(child.out, chunk, sizeof chunk);
        if (n <= 0)
            break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        std::size_t newline;
        while ((newline = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, newline);
            buffer.erase(0, newline + 1);
            auto value = JSON::decode(line);
            if (!value)
                continue;
            if (host && (*value)["event"].string() == "message" && (*value)["message"]["type"].string() == "probe")
                probed.insert((*value)["pane"].number());
            if (host && (*value)["event"].string() == "nav") {
                sample.stallRetries += (*value)["nav"].string() == "stall-retry";
                sample.stalls += (*value)["nav"].string() == "stall";
            }
            if ((host && probed.size() == paneCount) || (!host && (*value)["event"].string() == "ready")) {
                ready = true;
                break;
            }
        }
    }
    // The program goes on printing (probes, state) until it ends: its output is read and dropped,
    // or a full pipe would block it in a write where it can no longer answer SIGTERM.
    auto drain = [&] {
        char chunk[65536];
        pollfd fd { child.out, POLLIN, 0 };
        while (poll(&fd, 1, 0) > 0 && read(child.out, chunk, sizeof chunk) > 0) { }
    };
    if (ready) {
        sample.milliseconds = nowMilliseconds() - start;
        for (double settled = nowMilliseconds(); nowMilliseconds() - settled < settleAfterReadyMilliseconds;) {
            drain();
            usleep(20000);
        }
        ProcessTree tree = processTreeOf(child.pid);
        sample.processes = tree.web.size();
        sample.pssKB = { 0, pss({ tree.ui }), pss(tree.web), pss(tree.network), pss(tree.other) };
        sample.pssKB.total = sample.pssKB.ui + sample.pssKB.web + sample.pssKB.network + sample.pssKB.other;
    }
    auto processes = everyProcess(processTreeOf(child.pid));
    processes.erase(processes.begin()); // the program itself is waited for below
    kill(child.pid, SIGTERM);
    // A program that does not end within a minute of being asked is killed and counted: the
    // next round must not wait on it.
    int status = 0;
    double asked = nowMilliseconds();
    while (waitpid(child.pid, &status, WNOHANG) == 0) {
        drain();
        if (nowMilliseconds() - asked > 60000) {
            sample.killed = true;
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
            break;
        }
        usleep(50000);
    }
    close(child.out);
    close(child.in);
    // The next run starts on a quiet machine: the web processes of this one are gone.
    for (int i = 0; i < 100; ++i) {
        bool alive = false;
        for (pid_t pid : processes)
            alive = alive || kill(pid, 0) == 0;
        if (!alive)
            break;
        usleep(50000);
    }
    return sample;
}

template<typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}

int main(int argc, char** argv)
{
    int rounds = 5;
    std::string page = "board.html";
    std::string bareURL;
    std::vector<std::pair<int, int>> bareSizes;
    bool bare = false;
    bool hostOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--host-only") {
            hostOnly = true;
        } else if (word == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (word == "--page" && i + 1 < argc) {
            page = argv[++i];
        } else if (word == "--bare" && i + 2 < argc) {
            bare = true;
            bareURL = argv[++i];
            std::istringstream sizes(argv[++i]);
            std::string size;
            while (std::getline(sizes, size, ',')) {
                int w = 0, h = 0;
                if (std::sscanf(size.c_str(), "%dx%d", &w, &h) == 2)
                    bareSizes.emplace_back(w, h);
            }
        } else {
            std::fprintf(stderr, "usage: board_load [--rounds N] [--page FILE-IN-tests/www] [--host-only]\n");
            return 64;
        }
    }
    if (bare)
        return runBare(bareURL, bareSizes);

    // The loopback page.
    std::string folder = std::filesystem::temp_directory_path() / ("lumora-board-load-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    Child server = spawn({ "/usr/bin/python3", std::string(LUMORA_SOURCE_DIR) + "/tests/www/server.py" });
    auto port = bench::fixturePort(server);
    if (!port) {
        std::fprintf(stderr, "board_load: the fixture server did not start\n");
        return 1;
    }
    std::string url = "http://127.0.0.1:" + std::to_string(*port) + "/" + page;

    // The board: the starter boards' panes, in order, repeated to 12.
    auto catalogue = Catalogue::sharedBundled();
    if (!catalogue) {
        std::fprintf(stderr, "board_load: no catalogue\n");
        return 1;
    }
    std::vector<Pane> panes;
    std::string sizes;
    for (Pane& pane : bench::starterPanes(*catalogue, paneCount, url)) {
        auto resolved = Resolver::resolve(pane, *catalogue);
        if (!resolved)
            continue;
        Viewport current = resolved->current();
        sizes += (sizes.empty() ? "" : ",") + std::to_string(static_cast<int>(current.w)) + "x" + std::to_string(static_cast<int>(current.h));
        panes.push_back(std::move(pane));
    }
    Board board("board_load", panes);
    std::string boardFile = folder + "/board.json";
    std::ofstream(boardFile) << board.encode()->encode();

    std::string tool = executableFolder() + "/lumora-pane-host";
    std::vector<std::string> hostRun { tool, "--board", boardFile, "--run", std::to_string(runLimitMilliseconds) };
    std::vector<std::string> bareRun { std::filesystem::canonical("/proc/self/exe").string(), "--bare", url, sizes };

    std::printf("board_load: %zu panes (%s), %d rounds, page %s\n", panes.size(), sizes.c_str(), rounds, url.c_str());
    std::vector<double> hostTimes, bareTimes;
    std::vector<Memory> hostPSS, barePSS;
    int retries = 0, stalls = 0, roundsRetried = 0, hostRounds = 0, hostNotReady = 0, killed = 0;
    for (int round = 1; round <= rounds; ++round) {
        for (bool host : { true, false }) {
            if (!host && hostOnly)
                continue;
            Sample sample = measure(host ? hostRun : bareRun, host);
            auto mb = [](long long kB) { return static_cast<double>(kB) / 1024; };
            std::printf("round %d %-4s time %8.1f ms  pss %7.1f MB (ui %6.1f, web %6.1f, network %5.1f, other %5.1f)  web processes %zu",
                round, host ? "host" : "bare", sample.milliseconds, mb(sample.pssKB.total), mb(sample.pssKB.ui), mb(sample.pssKB.web),
                mb(sample.pssKB.network), mb(sample.pssKB.other), sample.processes);
            if (sample.killed)
                std::printf("  killed: did not end when asked");
            killed += sample.killed;
            if (host) {
                std::printf("  stall retries %d  stalls %d", sample.stallRetries, sample.stalls);
                ++hostRounds;
                retries += sample.stallRetries;
                stalls += sample.stalls;
                roundsRetried += sample.stallRetries > 0;
                hostNotReady += sample.milliseconds < 0;
            }
            std::printf("\n");
            std::fflush(stdout);
            if (sample.milliseconds < 0)
                continue;
            (host ? hostTimes : bareTimes).push_back(sample.milliseconds);
            (host ? hostPSS : barePSS).push_back(sample.pssKB);
        }
    }
    close(server.in);
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    std::filesystem::remove_all(folder);
    std::printf("first loads started once more after a stall: %d of %d (in %d of %d rounds); stalled twice: %d; "
                "rounds where a page never reached its first probe: %d; programs killed after not ending when asked: %d\n",
        retries, hostRounds * static_cast<int>(panes.size()), roundsRetried, hostRounds, stalls, hostNotReady, killed);
    if (hostOnly) {
        if (!hostTimes.empty())
            std::printf("median time: host %.1f ms\n", median(hostTimes));
        return hostNotReady == 0 && killed == 0 ? 0 : 1;
    }
    if (hostTimes.empty() || bareTimes.empty()) {
        std::fprintf(stderr, "board_load: some runs never became ready\n");
        return 1;
    }
    double hostTime = median(hostTimes), bareTime = median(bareTimes);
    std::printf("median time: host %.1f ms, bare %.1f ms, ratio %.3f (target <= 1.0)\n", hostTime, bareTime, hostTime / bareTime);
    // Each part's median on its own; the whole tree's is the median of the rounds' sums.
    auto partMB = [](const std::vector<Memory>& samples, long long Memory::*part) {
        std::vector<long long> values;
        for (const Memory& m : samples)
            values.push_back(m.*part);
        return static_cast<double>(median(values)) / 1024;
    };
    struct Part {
        const char* name;
        long long Memory::*field;
    } parts[] = { { "whole tree", &Memory::total }, { "ui process", &Memory::ui }, { "web processes", &Memory::web },
        { "network process", &Memory::network }, { "other", &Memory::other } };
    for (const Part& part : parts) {
        double host = partMB(hostPSS, part.field), bareValue = partMB(barePSS, part.field);
        std::printf("median PSS %-16s host %7.1f MB, bare %7.1f MB, ratio %.3f%s\n", (std::string(part.name) + ":").c_str(), host,
            bareValue, bareValue > 0 ? host / bareValue : 0.0, part.field == &Memory::total ? " (target <= 1.05)" : "");
    }
    return 0;
}
