/*
 * Runs a Python fixture web server from a private temporary folder and reads back the JSON-lines
 * request log it writes there. The constructor spawns the server with stdin on a pipe that is kept
 * open and stdout on a pipe read only until the first newline, which carries the port. Any failed
 * step returns early and leaves `m_port` unset. The destructor closes stdin, sends SIGTERM, reaps
 * the process, and removes the folder. `requests`, `served` and `clearRequests` all go through the
 * log file, so each sees whatever the server has appended by then.
 */
#include "tests/support/FixtureServer.h"

#include "tests/support/Process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace lumora::test {

// Blank lines and lines that fail to decode are skipped silently, so a half-written last line is
// dropped rather than failing the read.
std::vector<JSON> jsonLines(const std::string& text)
{
    std::vector<JSON> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        if (auto value = JSON::decode(line))
            lines.push_back(*value);
    }
    return lines;
}

std::vector<JSON> eventLines(const std::vector<JSON>& lines, std::string_view name)
{
    std::vector<JSON> found;
    for (const JSON& line : lines) {
        if (line["event"].string() == name)
            found.push_back(line);
    }
    return found;
}

std::optional<std::string> machineAddress()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<std::string> found;
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &address, text, sizeof text))
            found = text;
    }
    freeifaddrs(list);
    return found;
}

std::string privateFolder(const std::string& stem)
{
    // `mkdtemp` replaces the XXXXXX with a unique suffix and creates the folder with mode 0700. An
    // empty result signals failure.
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

FixtureServer::FixtureServer(std::string host)
    : m_host(std::move(host))
{
    m_folder = privateFolder("lumora-www");
    if (m_folder.empty())
        return;
    m_log = m_folder + "/requests.jsonl";
    std::string python = findOnPath("python3");
    if (python.empty())
        return;
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC))
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string script = std::string(LUMORA_SOURCE_DIR) + "/tests/www/server.py";
    std::vector<std::string> args { python, script, "--host", m_host, "--log", m_log };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // `posix_spawn` reports failure through its return value rather than `errno`.
    int spawned = posix_spawn(&m_pid, python.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the child's ends here means the server's exit gives end of file on `out[0]`, which
    // ends the wait below at once.
    close(in[0]);
    close(out[1]);
    if (spawned != 0) {
        m_pid = -1;
        close(in[1]);
        close(out[0]);
        return;
    }
    // The server keeps running while this end of its standard input stays open.
    m_stdin = in[1];
    // Its first line names the port. A loaded machine can take many seconds to start Python, so
    // the wait is long; a server that never speaks leaves the port unset.
    std::string first;
    char c;
    pollfd fd { out[0], POLLIN, 0 };
    // Python can take seconds to start on a loaded machine; a server that dies ends the wait
    // at once (its pipe closes).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Milliseconds left until the single 60-second deadline, clamped at 0, so a poll after the
    // deadline returns immediately.
    auto remaining = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        return int(std::max<decltype(left)>(left, 0));
    };
    // Bytes are read one at a time, so the loop stops right at the first newline. The deadline
    // bounds the whole wait, not each byte.
    while (first.find('\n') == std::string::npos && poll(&fd, 1, remaining()) > 0) {
        if (read(out[0], &c, 1) != 1)
            break;
        first.push_back(c);
    }
    close(out[0]);
    // Expects a line such as {"port":8123}. If it does not decode, `m_port` keeps whatever value
    // it already had.
    if (auto value = JSON::decode(first))
        m_port = static_cast<int>((*value)["port"].number());
}

FixtureServer::~FixtureServer()
{
    // The stdin pipe is closed first, because the server runs only while that pipe stays open.
    // SIGTERM is sent as well, and `waitpid` reaps the process.
    if (m_stdin >= 0)
        close(m_stdin);
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

std::vector<JSON> FixtureServer::requests() const
{
    // A missing log opens as an empty stream, so `requests` returns no requests rather than
    // failing.
    std::ifstream in(m_log);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return jsonLines(buffer.str());
}

void FixtureServer::clearRequests() const
{
    // The server opens the log for each line it appends, so emptying it in place is enough.
    std::ofstream(m_log, std::ios::trunc);
}

bool FixtureServer::served(const std::string& pathPrefix) const
{
    // Rereads the whole log on each call and matches on the start of each logged "path".
    for (const auto& request : requests()) {
        if (request["path"].string().starts_with(pathPrefix))
            return true;
    }
    return false;
}

}
