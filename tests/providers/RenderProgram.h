#pragma once

// `lumora-mac-providers system-webkit render` run from a test as the QC engine runs it: a job on
// standard input and one record on standard output, with the test's collector and
// LUMORA_TEST_RUN=1. `render` runs it to the end; RenderProcess starts it and lets the test look,
// signal and read while it runs.

#include "core/base/JSON.h"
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

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lumora::test {

using Clock = std::chrono::steady_clock;

inline const std::string kProgram = binaryPath("lumora-mac-providers");
inline const std::string kCollector = std::string(LUMORA_FIXTURES_DIR) + "/collector/collector.js";

inline long long millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// `lumora-core resolve --device <device> --browser <browser>`.
inline JSON resolvedPane(const std::string& device, const std::string& browser)
{
    ProcessResult result = runLumoraCore({ "resolve", "--device", device, "--browser", browser });
    auto decoded = JSON::decode(result.out);
    return decoded ? *decoded : JSON();
}

// The one line of a failure record with this code and message.
inline std::string failureLine(std::string_view code, std::string_view message)
{
    JSON record {
        { "analyticsBlockedRequests", 0 }, { "collected", nullptr }, { "console", JSON::Array {} },
        { "error", JSON { { "code", code }, { "message", message } } }, { "failedRequests", JSON::Array {} },
        { "fidelityNotes", JSON::Array {} }, { "finalUrl", "" }, { "httpStatus", nullptr }, { "loadMs", 0 }, { "screenshot", "" },
    };
    return record.encode() + "\n";
}

struct RenderRun {
    ProcessResult result;
    long long milliseconds = 0;
};

// The program through env(1), which sets (NAME=value) and unsets (NAME) exactly what is asked.
inline RenderRun render(const std::string& input, const std::vector<std::string>& environment)
{
    std::vector<std::string> args;
    for (const std::string& entry : environment) {
        if (entry.find('=') == std::string::npos)
            args.insert(args.end(), { "-u", entry });
    }
    args.insert(args.end(), { "LUMORA_TEST_RUN=1", "LUMORA_QC_COLLECTOR=" + kCollector });
    for (const std::string& entry : environment) {
        if (entry.find('=') != std::string::npos)
            args.push_back(entry);
    }
    args.insert(args.end(), { kProgram, "system-webkit", "render" });
    auto start = Clock::now();
    RenderRun run { lumora::test::runProcess("/usr/bin/env", args, input), 0 };
    run.milliseconds = millisecondsSince(start);
    return run;
}

// The program started with its standard input read from a file and its output on a pipe, so a
// test can tell when it has read its job and then signal it or its parent.
class RenderProcess {
public:
    // `middle`: start it from a shell that waits for it, so the shell can be killed as its parent.
    RenderProcess(const std::filesystem::path& jobFile, const std::vector<std::string>& environment, bool middle = false)
        : m_jobFile(jobFile)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        std::string pidFile = jobFile.string() + ".pid";
        // Its diagnostics go to a file beside the job, for the test to follow the render.
        m_errorFile = jobFile.string() + ".err";
        std::vector<std::string> argv { "/usr/bin/env", "LUMORA_TEST_RUN=1", "LUMORA_QC_COLLECTOR=" + kCollector,
            "LUMORA_PROVIDER_DIAGNOSTICS=1" };
        argv.insert(argv.end(), environment.begin(), environment.end());
        if (middle)
            argv.insert(argv.end(), { "/bin/sh", "-c", "\"$0\" system-webkit render <\"$1\" & echo $! >\"$2\"; wait", kProgram, jobFile.string(), pidFile });
        else
            argv.insert(argv.end(), { kProgram, "system-webkit", "render" });
        std::vector<char*> pointers;
        for (auto& word : argv)
            pointers.push_back(word.data());
        pointers.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, middle ? "/dev/null" : jobFile.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, m_errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        m_started = Clock::now();
        ::posix_spawn(&m_pid, "/usr/bin/env", &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = out[0];
        m_renderer = middle ? 0 : m_pid;
        for (auto start = Clock::now(); middle && !m_renderer && millisecondsSince(start) < 10000;) {
            std::ifstream(pidFile) >> m_renderer;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~RenderProcess()
    {
        // A renderer that answered has exited; one started through the shell is no child of ours,
        // so its id may already belong to another process.
        if (m_renderer > 0 && !m_answered)
            ::kill(m_renderer, SIGKILL);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }

    pid_t pid() const { return m_pid; }
    Clock::time_point started() const { return m_started; }
    pid_t renderer() const { return m_renderer; }

    // Waits until the renderer has read its whole job: its standard input's offset is at the end.
    // False after 20 s.
    bool waitUntilRead()
    {
        auto size = std::filesystem::file_size(m_jobFile);
        for (auto start = Clock::now(); millisecondsSince(start) < 20000;) {
            std::ifstream info("/proc/" + std::to_string(m_renderer) + "/fdinfo/0");
            std::string key;
            std::uintmax_t position = 0;
            if (info >> key >> position && key == "pos:" && position == size)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Waits until the renderer has written the diagnostics line `line` ("system-webkit: " and
    // `line`). False after 20 s.
    bool waitForDiagnostic(std::string_view line)
    {
        std::string wanted = "system-webkit: " + std::string(line) + "\n";
        // A bound that only ends a hang: a loaded machine can take many seconds to get there.
        for (auto start = Clock::now(); millisecondsSince(start) < 120000;) {
            std::ifstream file(m_errorFile);
            std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (text.starts_with(wanted) || text.find("\n" + wanted) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Waits until the render has asked for its page: the job passed its checks, the web view and
    // the render window exist, and the render waits for the page to load.
    bool waitUntilWaiting()
    {
        if (!waitForDiagnostic("navigation started"))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return true;
    }

    // The first line of output, or what came before `limit` ran out.
    std::string readLine(std::chrono::milliseconds limit)
    {
        std::string line;
        auto start = Clock::now();
        while (line.find('\n') == std::string::npos) {
            long long left = limit.count() - millisecondsSince(start);
            pollfd ready { m_out, POLLIN, 0 };
            if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0)
                break;
            char buffer[4096];
            ssize_t count = ::read(m_out, buffer, sizeof buffer);
            if (count <= 0)
                break;
            line.append(buffer, static_cast<std::size_t>(count));
        }
        m_answered = line.find('\n') != std::string::npos;
        return line;
    }

    // The exit status of the process that was started (the shell, with a middle).
    int wait()
    {
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid)
            return -1;
        m_pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    std::filesystem::path m_jobFile;
    std::string m_errorFile;
    Clock::time_point m_started;
    pid_t m_pid = 0;
    pid_t m_renderer = 0;
    int m_out = -1;
    bool m_answered = false;
};

inline std::filesystem::path writeJob(const std::filesystem::path& file, const JSON& job)
{
    std::ofstream(file) << job.encode();
    return file;
}

}
