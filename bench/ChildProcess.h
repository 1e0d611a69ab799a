#pragma once

// What the plain benchmark programs share: a child program started with posix_spawn (no shell),
// its standard output on a pipe, its standard error thrown away, and its standard input a pipe
// that stays open as long as `in` does (the fixture server ends when it closes); the loopback
// fixture server; and a board's worth of the starter boards' panes.

#include "core/base/JSON.h"
#include "core/boards/Board.h"
#include "core/catalogue/Catalogue.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace lumora::bench {

struct Child {
    pid_t pid = -1;
    int out = -1;
    int in = -1;
};

// `environment`: every entry of the child's environment ("NAME=value").
inline Child spawn(const std::vector<std::string>& arguments, std::vector<std::string> environment)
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

// The port tests/www/server.py (started as `server`) announces on its first line, within 10 s.
inline std::optional<int> fixturePort(const Child& server)
{
    std::string first;
    char c;
    pollfd fd { server.out, POLLIN, 0 };
    while (first.find('\n') == std::string::npos && poll(&fd, 1, 10000) > 0 && read(server.out, &c, 1) == 1)
        first.push_back(c);
    auto port = JSON::decode(first);
    if (!port || !(*port)["port"].isNumber())
        return std::nullopt;
    return static_cast<int>((*port)["port"].number());
}

// `count` panes showing `url`: the starter boards' panes in order, repeated, each with a new id.
inline std::vector<Pane> starterPanes(const Catalogue& catalogue, int count, const std::string& url)
{
    std::vector<Pane> starters;
    for (const auto& board : Board::starters(catalogue))
        starters.insert(starters.end(), board.panes.begin(), board.panes.end());
    std::vector<Pane> panes;
    for (int i = 0; i < count && !starters.empty(); ++i) {
        Pane pane = starters[static_cast<std::size_t>(i) % starters.size()];
        pane.id = UUID::random();
        pane.url = url;
        panes.push_back(std::move(pane));
    }
    return panes;
}

}
