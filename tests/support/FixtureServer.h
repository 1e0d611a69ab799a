#pragma once

// tests/www/server.py on a loopback address with an ephemeral port, for the life of the object,
// and small helpers for tests that read what a tool printed.

#include "core/base/JSON.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace lumora::test {

class FixtureServer {
public:
    // `host`: 127.0.0.1 unless another loopback address, or an address of this machine's own
    // (machineAddress), is named.
    explicit FixtureServer(std::string host = "127.0.0.1");
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    const std::string& host() const { return m_host; }
    std::string baseURL() const { return "http://" + m_host + ":" + std::to_string(m_port); }
    // Every request served so far: {"method", "path"}.
    std::vector<JSON> requests() const;
    bool served(const std::string& pathPrefix) const;
    // Forgets the requests served so far.
    void clearRequests() const;

private:
    std::string m_host;
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
    std::string m_folder;
    std::string m_log;
};

// An IPv4 address of one of this machine's interfaces that are up, outside 127.0.0.0/8: a host
// that is not loopback, yet a server bound to it is still on this machine. Nothing when the
// machine has none.
std::optional<std::string> machineAddress();

// The lines of a text that are JSON, in order.
std::vector<JSON> jsonLines(const std::string& text);
// The lines whose "event" is `name`, in order (the host tools name each line's event).
std::vector<JSON> eventLines(const std::vector<JSON>& lines, std::string_view name);
// A new private folder in the temporary folder, named after `stem`; empty text when none.
std::string privateFolder(const std::string& stem);

}
