#pragma once

// Runs lumora-page-harness scenarios against a private instance of the loopback fixture server
// and reads back what the pages said.

#include "core/JSON.h"

#include <sys/types.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace lumora {
// Lets test failures show JSON values as text.
inline void PrintTo(const JSON& value, std::ostream* out) { *out << value.encode(); }
}

namespace lumora::test {

// tests/www/server.py on 127.0.0.1 with an ephemeral port, for the life of the object.
class FixtureServer {
public:
    FixtureServer();
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // Every request served so far: {"method", "path"}.
    std::vector<JSON> requests() const;
    bool served(const std::string& pathPrefix) const;

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
    std::string m_folder;
    std::string m_log;
};

struct HarnessRun {
    int exitCode = -1;
    std::string errorOutput;
    std::vector<JSON> lines;

    // Page messages of a pane, in arrival order; with `type`, only those of that type.
    std::vector<JSON> messages(const std::string& pane = "a", const std::string& type = {}) const;
    // The harness lines (with their "t") of the messages of a type.
    std::vector<JSON> messageLines(const std::string& pane, const std::string& type) const;
    // The value of the step result with this label (null when missing or failed).
    JSON result(const std::string& label) const;
    std::string describe() const;
};

HarnessRun runHarness(const FixtureServer& server, const JSON& scenario, const std::vector<std::string>& extraArguments = {});

// Messages in an order of types, ignoring probes: e.g. {"leader","scroll","scroll"}.
std::vector<std::string> typesWithoutProbes(const std::vector<JSON>& messages);

}
