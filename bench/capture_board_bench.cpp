// capture_board: what a "board" capture of 12 panes costs against the engine's own snapshots.
//
//   xvfb-run -a -s "-screen 0 3840x2160x24" build/bin/capture_board [--rounds N] [--page NAME]
//
// One run of lumora-workspace-host shows a board of 12 panes (the starter boards' devices, one
// loopback page: tests/www/board.html unless --page names another file there). Once every page
// has loaded, each round captures the board ("board" capture, timed from the command to both
// files written) and then takes 12 bare webkit_web_view_get_snapshot calls of the same web views,
// one after the other, as the capture does. Prints each round, then the medians and their ratio.

#include "core/base/JSON.h"
#include "core/boards/Board.h"
#include "core/boards/BoardStore.h"
#include "core/catalogue/Catalogue.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

using namespace lumora;

namespace {

constexpr int paneCount = 12;

struct Child {
    pid_t pid = -1;
    int out = -1;
    int in = -1; // the child's standard input stays open as long as this end
};

Child spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment = {})
{
    Child child;
    int pipeEnds[2];
    int inputEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) || pipe2(inputEnds, O_CLOEXEC))
        return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputEnds[0], 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> environment(extraEnvironment);
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    std::vector<char*> argv, envp;
    auto copy = arguments;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&child.pid, copy[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    close(inputEnds[0]);
    child.out = pipeEnds[0];
    child.in = inputEnds[1];
    return child;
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
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--page" && i + 1 < argc) {
            page = argv[++i];
        } else {
            std::fprintf(stderr, "usage: capture_board [--rounds N] [--page FILE-IN-tests/www]\n");
            return 64;
        }
    }

    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("lumora-capture-board-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "home");
    Child server = spawn({ "/usr/bin/python3", std::string(LUMORA_SOURCE_DIR) + "/tests/www/server.py" });
    std::string first;
    char c;
    pollfd fd { server.out, POLLIN, 0 };
    while (first.find('\n') == std::string::npos && poll(&fd, 1, 10000) > 0 && read(server.out, &c, 1) == 1)
        first.push_back(c);
    auto port = JSON::decode(first);
    if (!port || !(*port)["port"].isNumber()) {
        std::fprintf(stderr, "capture_board: the fixture server did not start\n");
        return 1;
    }
    std::string url = "http://127.0.0.1:" + std::to_string(static_cast<int>((*port)["port"].number())) + "/" + page;

    // The board: the starter boards' panes, in order, repeated to 12.
    auto catalogue = Catalogue::sharedBundled();
    if (!catalogue) {
        std::fprintf(stderr, "capture_board: no catalogue\n");
        return 1;
    }
    std::vector<Pane> starters;
    for (const auto& board : Board::starters(*catalogue))
        starters.insert(starters.end(), board.panes.begin(), board.panes.end());
    std::vector<Pane> panes;
    for (int i = 0; i < paneCount && !starters.empty(); ++i) {
        Pane pane = starters[static_cast<std::size_t>(i) % starters.size()];
        pane.id = UUID::random();
        pane.url = url;
        panes.push_back(std::move(pane));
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
    std::printf("capture_board: %zu panes, %d rounds, page %s\n", panes.size(), rounds, url.c_str());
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
            std::printf("round %zu capture   %8.1f ms  (%d x %d px)\n", captures.size(), line["milliseconds"].number(),
                int(line["width"].number()), int(line["height"].number()));
        } else if (event == "snapshots") {
            snapshots.push_back(line["milliseconds"].number());
            std::printf("round %zu snapshots %8.1f ms  (%d views, %d failed)\n", snapshots.size(), line["milliseconds"].number(),
                int(line["count"].number()), int(line["failed"].number()));
        } else if (event == "step") {
            std::fprintf(stderr, "capture_board: %s\n", line.encode().c_str());
        }
    }
    if (captures.empty() || snapshots.empty()) {
        std::fprintf(stderr, "capture_board: no complete round (host status %d)\n", status);
        return 1;
    }
    double capture = median(captures), bare = median(snapshots);
    std::printf("median: capture %.1f ms, bare snapshots %.1f ms, ratio %.2f (target <= 2.0)\n", capture, bare, capture / bare);
    return 0;
}
