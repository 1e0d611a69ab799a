#pragma once

// lumora-workspace-host as the integration test host of the agent and engine views: a run with a
// home of its own, the stand-in QC engine scripted by a scenario and logging its calls, the fake
// claude first on PATH, and the host's JSON lines.

#include "core/base/JSON.h"
#include "tests/agent/CallLog.h"
#include "tests/core/CatalogueFixture.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lumora::test {

// What the host printed, one JSON object a line, each naming its "event".
struct HostRun {
    ProcessResult process;
    std::vector<JSON> lines;

    std::vector<JSON> events(std::string_view name) const { return eventLines(lines, name); }
    // The widgets of the window named `toplevel` in its `n`th dump.
    std::vector<JSON> widgets(std::string_view toplevel, std::size_t n = 0) const
    {
        std::size_t seen = 0;
        for (const JSON& line : events("widgets")) {
            if (line["toplevel"].string() == toplevel && seen++ == n)
                return line["widgets"].array();
        }
        return {};
    }
    static JSON named(const std::vector<JSON>& widgets, std::string_view name)
    {
        for (const JSON& widget : widgets) {
            if (widget["name"].string() == name)
                return widget;
        }
        return JSON();
    }
    std::string diagnostics() const { return process.out.substr(0, 6000) + "\n" + process.err.substr(0, 3000); }
};

class WorkspaceHostTest : public testing::Test {
protected:
    // `arguments` follow the steps file on the host's command line; `environment`: more
    // NAME=VALUE entries.
    HostRun host(const std::string& rules, const std::string& steps, const std::vector<std::string>& arguments = {},
        const std::vector<std::string>& environment = {})
    {
        temp.write("scenario.json", rules);
        std::filesystem::path stepsFile = temp.write("steps.json", steps);
        const std::string home = temp.path().string();
        std::vector<std::string> words { "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
            "XDG_CACHE_HOME=" + home + "/cache", "GDK_BACKEND=x11", "LUMORA_TEST_HOST=1", "LUMORA_DATA_DIR=" + home + "/lumora-data",
            "LUMORA_QC_ROOT=" + (std::filesystem::path(LUMORA_BIN_DIR) / ".." / "share" / "lumora" / "qc").string(),
            "LUMORA_QC_SCENARIO=" + (temp.path() / "scenario.json").string(), "LUMORA_QC_CALL_LOG=" + log().string(),
            "LUMORA_FAKE_PROVIDER_LOG=" + providerLog().string(), "FAKE_CLAUDE_LOG=" + claudeLog().string(),
            "PATH=" + fakeClientsOnPath(), binaryPath("lumora-workspace-host"), "--steps", stepsFile.string() };
        words.insert(words.end() - 3, environment.begin(), environment.end());
        words.insert(words.end(), arguments.begin(), arguments.end());
        HostRun run;
        run.process = runProcess("/usr/bin/env", words);
        run.lines = jsonLines(run.process.out);
        return run;
    }
    std::filesystem::path log() const { return temp.path() / "calls.jsonl"; }
    // Where the fake claude (first on PATH, for the engine's registration with Claude Code) logs.
    std::filesystem::path claudeLog() const { return temp.path() / "claude.jsonl"; }
    static std::string fakeClientsOnPath()
    {
        const char* path = ::getenv("PATH");
        return std::string(LUMORA_SOURCE_DIR "/tests/fakes/agent-clients:") + (path ? path : "/usr/bin:/bin");
    }
    // Where the fake provider program logs its calls (when the host is given it with --provider).
    std::filesystem::path providerLog() const { return temp.path() / "provider.jsonl"; }
    // The engine commands that ended, as their arguments joined by blanks.
    std::vector<std::string> calls() const { return loggedCalls(log()); }
    std::vector<std::string> callsBeginning(std::string_view prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& call : calls()) {
            if (call.starts_with(prefix))
                found.push_back(call);
        }
        return found;
    }

    TemporaryFolder temp;
};

}
