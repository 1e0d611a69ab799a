#pragma once

// Helpers of the simulator plumbing tests: the fake xcrun and its state file, programs run with an
// exact provider environment, environment variables set for one test, and a look through /proc
// for processes left behind.

#include "tests/providers/TempFolder.h"
#include "tests/support/Process.h"

#include "core/base/JSON.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumora::test {

inline const std::string kFakeXcrun = std::string(LUMORA_SOURCE_DIR) + "/tests/fakes/xcrun";

// The variables through which the provider and the fake find their files; a test run never
// inherits them from its caller.
inline const std::vector<std::string> kProviderVariables = { "LUMORA_XCRUN", "LUMORA_DATA_DIR", "FAKE_XCRUN_STATE",
    "FAKE_XCRUN_LOG", "XDG_DATA_HOME", "LUMORA_SIMULATOR_OWNER", "FAKE_GUARD_LOG", "FAKE_GUARD_STATUS", "FAKE_GUARD_STATUS_BOOT",
    "FAKE_GUARD_STATUS_RENEW", "FAKE_GUARD_STATUS_DONE", "FAKE_GUARD_STDERR", "FAKE_SAFARI_SCREEN", "LUMORA_PARENT_PID" };

// The painter the fake's screenshots use.
inline const std::string kFakeSafariScreen = binaryPath("lumora-fake-safari-screen");

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline JSON runtime(const std::string& platform, const std::string& version, bool available = true)
{
    std::string dashed = version;
    for (char& c : dashed) {
        if (c == '.')
            c = '-';
    }
    return JSON { { "identifier", "com.apple.CoreSimulator.SimRuntime." + platform + "-" + dashed },
        { "version", version }, { "isAvailable", available }, { "name", platform + " " + version } };
}

inline JSON iPhone16Pro()
{
    return JSON { { "name", "iPhone 16 Pro" }, { "identifier", "com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro" },
        { "bundlePath", "iPhone 16 Pro.simdevicetype" } };
}

// A private folder for one test: the fake's state file and call log, and the provider's data
// folder `data` (not created).
class SimulatorSandbox {
public:
    std::filesystem::path state() const { return m_folder / "state.json"; }
    std::filesystem::path callLog() const { return m_folder / "calls.log"; }
    std::filesystem::path data() const { return m_folder / "data"; }
    const std::filesystem::path& folder() const { return m_folder.path(); }

    void setState(const JSON& state) const { writeText(this->state(), state.encode()); }

    // The common state: iOS 17.5, 18.2 and 18.10 (listed out of order) and one device type.
    void setStandardState() const
    {
        setState(JSON { { "runtimes", JSON::array({ runtime("iOS", "17.5"), runtime("iOS", "18.10"), runtime("iOS", "18.2") }) },
            { "devicetypes", JSON::array({ iPhone16Pro() }) }, { "devices", JSON::emptyObject() } });
    }

    // The calls the fake saw, one argument list each.
    std::vector<std::vector<std::string>> calls() const
    {
        std::vector<std::vector<std::string>> all;
        std::ifstream file(callLog());
        for (std::string line; std::getline(file, line);) {
            auto entry = JSON::decode(line);
            std::vector<std::string> args;
            if (entry) {
                for (const JSON& word : (*entry)["args"].array())
                    args.push_back(word.string());
            }
            all.push_back(std::move(args));
        }
        return all;
    }

    // `env` arguments that give a program exactly this sandbox: the fake as xcrun (unless
    // `xcrun` says otherwise; an empty value leaves LUMORA_XCRUN unset), its state, log and
    // screen painter, the data folder, and the `extra` variables ("NAME=value").
    std::vector<std::string> environment(std::optional<std::string> xcrun = kFakeXcrun, const std::vector<std::string>& extra = {}) const
    {
        std::vector<std::string> words;
        for (const auto& name : kProviderVariables) {
            words.push_back("-u");
            words.push_back(name);
        }
        if (xcrun && !xcrun->empty())
            words.push_back("LUMORA_XCRUN=" + *xcrun);
        words.push_back("FAKE_XCRUN_STATE=" + state().string());
        words.push_back("FAKE_XCRUN_LOG=" + callLog().string());
        words.push_back("FAKE_SAFARI_SCREEN=" + kFakeSafariScreen);
        words.push_back("LUMORA_DATA_DIR=" + data().string());
        words.insert(words.end(), extra.begin(), extra.end());
        return words;
    }

    // `program` with `args` in this sandbox's environment (see `environment`).
    ProcessResult run(const std::string& program, const std::vector<std::string>& args,
        std::optional<std::string> xcrun = kFakeXcrun, const std::vector<std::string>& extra = {}) const
    {
        std::vector<std::string> all = environment(xcrun, extra);
        all.push_back(program);
        all.insert(all.end(), args.begin(), args.end());
        return runProcess("/usr/bin/env", all);
    }

private:
    TempFolder m_folder;
};

// Sets (or, with nothing, unsets) an environment variable for one scope and puts the old value
// back at its end.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, std::optional<std::string> value)
        : m_name(std::move(name))
    {
        if (const char* old = std::getenv(m_name.c_str()))
            m_saved = old;
        set(m_name, value);
    }
    ~ScopedEnvironment() { set(m_name, m_saved); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void set(const std::string& name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

    std::string m_name;
    std::optional<std::string> m_saved;
};

// A file of /proc, or empty text. Read with plain reads: a process can exit while its files are
// read, and the stream library throws on the read error that gives.
inline std::string procText(const std::string& path)
{
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// Ids of the live processes whose command line contains `text` (zombies, which have none, are
// not counted).
inline std::vector<pid_t> processesMentioning(const std::string& text)
{
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0)
            continue;
        std::string commandLine = procText(std::string("/proc/") + entry->d_name + "/cmdline");
        if (commandLine.find(text) != std::string::npos)
            found.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return found;
}

// Waits up to a minute for a process that mentions `marker` (a fake's hanging `sleep`, say): on a
// loaded machine a fake's interpreter alone can take many seconds to start.
inline bool waitForProcessMentioning(const std::string& marker)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (processesMentioning(marker).empty()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The processes mentioning `text` that are still there after up to 10 s. A process sent SIGKILL
// stays listed until it has run its exit, which a loaded machine can put off for a while; one
// that was never stopped stays listed throughout.
inline std::vector<pid_t> lingeringProcesses(const std::string& text)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<pid_t> found = processesMentioning(text);
    while (!found.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        found = processesMentioning(text);
    }
    return found;
}

// True while process `pid` exists and is not a zombie.
inline bool isRunning(pid_t pid)
{
    std::string stat = procText("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

}
