// capture_board: what a "board" capture of 12 panes costs against the engine's own snapshots.
//
//   xvfb-run -a -s "-screen 0 3840x2160x24" build/bin/capture_board [--rounds N] [--page NAME]
//                                                                [--devices DEVICE[:BROWSER],…]
//
// One run of lumora-workspace-host shows a board of 12 panes (the starter boards' devices, or
// the devices --devices names, each with its default browser unless one follows a colon,
// repeated in order to 12; one loopback page: tests/www/board.html unless --page names another
// file there). Once every page has loaded, each round captures the board ("board" capture, timed
// from the command to both files written) and then takes 12 bare webkit_web_view_get_snapshot
// calls of the same web views, one after the other, as the capture does. Prints each round (with
// the frames the board window drew during the capture and the time they took), then the medians
// and their ratio.

#include "bench/ChildProcess.h"
#include "core/base/JSON.h"
#include "core/boards/Board.h"
#include "core/boards/BoardStore.h"
#include "core/base/UUID.h"
#include "core/catalogue/Catalogue.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

using namespace lumora;

namespace {

constexpr int paneCount = 12;

using bench::Child;

// The process's own environment with `extra` before it (the first of a name counts).
Child spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extra = {})
{
    std::vector<std::string> environment(extra);
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    return bench::spawn(arguments, std::move(environment));
}

// The child's output until it ends, line by line.
std::vector<JSON> readLines(int fd)
{
    std::vector<JSON> lines;
    std::string pending;
    char buffer[4096];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) > 0) {
        pending.append(buffer, std::size_t(count));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            if (auto line = JSON::decode(pending.substr(0, end)))
                lines.push_back(*line);
            pending.erase(0, end + 1);
        }
    }
    return lines;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string executableFolder()
{
    return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

}

int main(int argc, char** argv)
{
    int rounds = 5;
    std::string page = "board.html";
    std::vector<std::pair<std::string, std::string>> devices;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--page" && i + 1 < argc) {
            page = argv[++i];
        } else if (argument == "--devices" && i + 1 < argc) {
            std::string list = argv[++i];
            for (std::size_t start = 0; start <= list.size();) {
                std::size_t end = std::min(list.find(',', start), list.size());
                std::string item = list.substr(start, end - start);
                std::size_t colon = item.find(':');
                if (!item.empty())
                    devices.emplace_back(item.substr(0, colon), colon == std::string::npos ? std::string() : item.substr(colon + 1));
                start = end + 1;
            }
        } else {
            std::fprintf(stderr, "usage: capture_board [--rounds N] [--page FILE-IN-tests/www] [--devices DEVICE[:BROWSER],…]\n");
            return 64;
        }
    }

    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("lumora-capture-board-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "home");
    Child server = spawn({ "/usr/bin/python3", std::string(LUMORA_SOURCE_DIR) + "/tests/www/server.py" });
    auto port = bench::fixturePort(server);
    if (!port) {
        std::fprintf(stderr, "capture_board: the fixture server did not start\n");
        return 1;
    }
    std::string url = "http://127.0.0.1:" + std::to_string(*port) + "/" + page;

    // The board: the starter boards' panes, in order, repeated to 12.
    auto catalogue = Catalogue::sharedBundled();
    if (!catalogue) {
        std::fprintf(stderr, "capture_board: no catalogue\n");
        return 1;
    }
    std::vector<Pane> panes = bench::starterPanes(*catalogue, paneCount, url);
    if (!devices.empty()) {
        panes.clear();
        for (int i = 0; i < paneCount; ++i) {
            const auto& [device, browser] = devices[static_cast<std::size_t>(i) % devices.size()];
            if (!catalogue->device(device).exists() || (!browser.empty() && !catalogue->browser(browser).exists())) {
                std::fprintf(stderr, "capture_board: the catalogue has no %s%s%s\n", device.c_str(), browser.empty() ? "" : " with ",
                    browser.c_str());
                return 64;
            }
            Pane pane = browser.empty() ? catalogue->defaultPane(device) : catalogue->defaultPane(device, browser);
            pane.id = UUID::random();
            pane.url = url;
            panes.push_back(std::move(pane));
        }
    }
    Board board("capture_board", panes);
    board.url = url;
    if (!BoardStore(folder / "boards").save({ board })) {
        std::fprintf(stderr, "capture_board: the board could not be saved\n");
        return 1;
    }

    // Every page loaded, then the rounds, each a capture and the bare snapshots.
    std::string steps = R"([{"after":0,"do":"wait","loaded":true,"timeout":120000},{"after":1000,"do":"session","op":"state"})";
    for (int round = 1; round <= rounds; ++round) {
        steps += R"(,{"after":500,"do":"action","name":"win.capture-board"})";
        steps += R"(,{"after":0,"do":"wait","captures":)" + std::to_string(round) + R"(,"timeout":120000})";
        steps += R"(,{"after":500,"do":"snapshotPanes"})";
    }
    steps += R"(,{"after":0,"do":"quit"}])";
    std::ofstream(folder / "steps.json") << steps;

    std::string home = (folder / "home").string();
    std::string names;
    for (const Pane& pane : panes)
        names += (names.empty() ? "" : " ") + pane.deviceId + ":" + pane.browserId;
    std::printf("capture_board: %zu panes, %d rounds, page %s\n  %s\n", panes.size(), rounds, url.c_str(), names.c_str());
    std::fflush(stdout);
    Child host = spawn({ executableFolder() + "/lumora-workspace-host", "--steps", (folder / "steps.json").string(), "--pictures",
                           (folder / "pictures").string() },
        { "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data", "XDG_CACHE_HOME=" + home + "/cache",
            "LUMORA_QA_STORE=" + (folder / "boards").string(), "GDK_BACKEND=x11" });
    std::vector<JSON> lines = readLines(host.out);
    int status = 0;
    waitpid(host.pid, &status, 0);
    close(server.in);
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    std::filesystem::remove_all(folder);

    std::vector<double> captures, snapshots;
    for (const JSON& line : lines) {
        const std::string& event = line["event"].string();
        if (event == "capture") {
            if (!line["failure"].isNull()) {
                std::fprintf(stderr, "capture_board: a capture failed: %s\n", line["failure"].string().c_str());
                continue;
            }
            captures.push_back(line["milliseconds"].number());
            std::printf("round %zu capture   %8.1f ms  (%d x %d px, %d frames drawn in %.0f ms)\n", captures.size(),
                line["milliseconds"].number(), int(line["width"].number()), int(line["height"].number()), int(line["frames"].number()),
                line["frameMilliseconds"].number());
        } else if (event == "snapshots") {
            snapshots.push_back(line["milliseconds"].number());
            std::printf("round %zu snapshots %8.1f ms  (%d views, %d failed, %d frames drawn)\n", snapshots.size(),
                line["milliseconds"].number(), int(line["count"].number()), int(line["failed"].number()), int(line["frames"].number()));
        } else if (event == "step") {
            std::fprintf(stderr, "capture_board: %s\n", line.encode().c_str());
        }
    }
    if (captures.empty() || snapshots.empty()) {
        std::fprintf(stderr, "capture_board: no complete round (host status %d)\n", status);
        return 1;
    }
    double capture = median(captures), bare = median(snapshots);
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("median: capture %.1f ms, bare snapshots %.1f ms, ratio %.2f; load average %.2f %.2f %.2f\n", capture, bare,
        capture / bare, load[0], load[1], load[2]);
    return 0;
}
