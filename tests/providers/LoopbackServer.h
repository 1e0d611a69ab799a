/*
 * Runs the test web server as a child python3 process, bound to the given address, for as long as
 * the object lives. The constructor makes a temporary folder for the request log and spawns the
 * script with pipes on its standard input and output. It then takes the port from the first JSON
 * line the script prints. The destructor closes the input pipe, terminates and reaps the child,
 * and deletes the folder. Any failure along the way leaves the port at 0, and running() looks at
 * nothing else.
 */
#pragma once

// tests/www/server.py on a loopback address of choice with an ephemeral port, for the life of the
// object; it records every request it serves.

#include "core/JSON.h"
#include "tests/support/Process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// posix_spawn needs the current environment, and the POSIX headers do not declare this variable.
extern char** environ;

namespace lumora::test {

// A port of 127.0.0.1 on which nothing listens: one the system just handed out and took back.
inline int closedLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The port in address is zero, so bind lets the system pick one, and getsockname reads back
    // which; any failure leaves the result at 0.
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    // Closing releases the port again, so nothing listens on it when it is returned.
    if (fd >= 0)
        close(fd);
    return port;
}

class LoopbackServer {
public:
    explicit LoopbackServer(std::string address = "127.0.0.1")
        : m_address(std::move(address))
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumora-www-XXXXXX").string();
        // On failure m_folder stays empty and m_port 0, so running() is false and the destructor
        // has nothing to remove.
        if (!::mkdtemp(pattern.data()))
            return;
        m_folder = pattern;
        m_log = m_folder + "/requests.jsonl";
        std::string python = findOnPath("python3");
        int in[2], out[2];
        // Both pipes close on exec, so only the two ends duplicated onto descriptors 0 and 1 reach
        // the child; descriptors made by duplication do not carry the flag.
        if (python.empty() || pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC))
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> args { python, std::string(LUMORA_SOURCE_DIR) + "/tests/www/server.py", "--bind", m_address, "--log", m_log };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int spawned = posix_spawn(&m_pid, python.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops the child's ends, so the child sees end of input once m_stdin closes,
        // and reads from out[0] end once the child exits.
        close(in[0]);
        close(out[1]);
        if (spawned != 0) {
            m_pid = -1;
            close(in[1]);
            close(out[0]);
            return;
        }
        // The server runs while this end of its standard input stays open.
        m_stdin = in[1];
        std::string first;
        char c;
        pollfd fd { out[0], POLLIN, 0 };
        // Reads one byte at a time until a line feed, each wait capped at ten seconds; a timeout,
        // end of file or read error ends the loop with whatever was read.
        while (first.find('\n') == std::string::npos && poll(&fd, 1, 10000) > 0 && read(out[0], &c, 1) == 1)
            first.push_back(c);
        close(out[0]);
        // A first line such as {"port": 43817} sets m_port to 43817; anything that does not decode
        // leaves it 0, while the child still runs until the destructor.
        if (auto value = JSON::decode(first))
            m_port = int((*value)["port"].number());
    }

    ~LoopbackServer()
    {
        // Closing the input first is the server's own signal to stop; SIGTERM follows, and waitpid
        // reaps the child before its log folder is removed.
        if (m_stdin >= 0)
            close(m_stdin);
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        if (!m_folder.empty()) {
            // The error_code overload keeps the destructor from throwing.
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }

    // The object owns a child, a descriptor and a folder; a copy would signal, close and remove
    // them twice.
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool running() const { return m_port > 0; }
    // "http://ADDRESS:PORT" followed by `path`.
    std::string url(const std::string& path) const
    {
        char port[16];
        auto written = std::to_chars(std::begin(port), std::end(port), m_port);
        return "http://" + m_address + ":" + std::string(port, written.ptr) + path;
    }
    // The paths served so far, in order.
    std::vector<std::string> paths() const
    {
        // The log is reread on every call; a missing log yields an empty list, and lines that do
        // not decode are skipped.
        std::ifstream in(m_log);
        std::vector<std::string> served;
        for (std::string line; std::getline(in, line);) {
            if (auto value = JSON::decode(line))
                served.push_back((*value)["path"].string());
        }
        return served;
    }

private:
    std::string m_address;
    // -1 means no child was spawned, as -1 in m_stdin means no pipe is held.
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
    std::string m_folder;
    std::string m_log;
};

}
