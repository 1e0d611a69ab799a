#include "tests/webkit/PageHarness.h"

#include "tests/support/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace lumora::test {

namespace {

std::vector<JSON> readLines(const std::string& text)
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

std::string privateFolder(const std::string& stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

}

FixtureServer::FixtureServer()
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
    std::vector<std::string> args { python, script, "--log", m_log };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int spawned = posix_spawn(&m_pid, python.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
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
    std::string first;
    char c;
    pollfd fd { out[0], POLLIN, 0 };
    while (first.find('\n') == std::string::npos && poll(&fd, 1, 10000) > 0) {
        if (read(out[0], &c, 1) != 1)
            break;
        first.push_back(c);
    }
    close(out[0]);
    if (auto value = JSON::decode(first))
        m_port = static_cast<int>((*value)["port"].number());
}

FixtureServer::~FixtureServer()
{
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
    std::ifstream in(m_log);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return readLines(buffer.str());
}

bool FixtureServer::served(const std::string& pathPrefix) const
{
    for (const auto& request : requests()) {
        if (request["path"].string().starts_with(pathPrefix))
            return true;
    }
    return false;
}

std::vector<JSON> HarnessRun::messageLines(const std::string& pane, const std::string& type) const
{
    std::vector<JSON> found;
    for (const auto& line : lines) {
        if (line["event"].string() != "message" || line["pane"].string() != pane)
            continue;
        if (!type.empty() && line["message"]["type"].string() != type)
            continue;
        found.push_back(line);
    }
    return found;
}

std::vector<JSON> HarnessRun::messages(const std::string& pane, const std::string& type) const
{
    std::vector<JSON> found;
    for (const auto& line : messageLines(pane, type))
        found.push_back(line["message"]);
    return found;
}

JSON HarnessRun::result(const std::string& label) const
{
    for (const auto& line : lines) {
        if (line["event"].string() == "result" && line["label"].string() == label)
            return line["value"];
    }
    return JSON();
}

std::string HarnessRun::describe() const
{
    std::string text = "exit " + std::to_string(exitCode) + "\n";
    for (const auto& line : lines) {
        std::string encoded = line.encode();
        if (encoded.size() > 600)
            encoded = encoded.substr(0, 600) + "…";
        text += encoded + "\n";
    }
    return text + errorOutput;
}

HarnessRun runHarness(const FixtureServer& server, const JSON& scenario, const std::vector<std::string>& extraArguments)
{
    HarnessRun run;
    std::string folder = privateFolder("lumora-scenario");
    std::string file = folder + "/scenario.json";
    std::ofstream(file) << scenario.encode();
    std::vector<std::string> args { "--base-url", server.baseURL(), "--scenario", file,
        "--library-root", std::string(LUMORA_FIXTURES_DIR) + "/analytics" };
    args.insert(args.end(), extraArguments.begin(), extraArguments.end());
    auto result = runProcess(binaryPath("lumora-page-harness"), args);
    run.exitCode = result.exitCode;
    run.errorOutput = result.err;
    run.lines = readLines(result.out);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return run;
}

std::vector<std::string> typesWithoutProbes(const std::vector<JSON>& messages)
{
    std::vector<std::string> types;
    for (const auto& message : messages) {
        if (message["type"].string() != "probe")
            types.push_back(message["type"].string());
    }
    return types;
}

}
