#include "tests/webkit/PageHarness.h"

#include "tests/support/Process.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace lumora::test {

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

namespace {

HarnessRun runHarnessOnce(const FixtureServer& server, const JSON& scenario, const std::vector<std::string>& extraArguments)
{
    HarnessRun run;
    std::string folder = privateFolder("lumora-scenario");
    std::string file = folder + "/scenario.json";
    std::ofstream(file) << scenario.encode();
    std::vector<std::string> args { "--base-url", server.baseURL(), "--scenario", file,
        "--library-root", std::string(LUMORA_FIXTURES_DIR) + "/analytics" };
    // The harness's own limit is a quiet machine's; a loaded one can spend most of it starting
    // the web process. The limit here only has to tell a hung run from a slow one.
    if (std::find(extraArguments.begin(), extraArguments.end(), "--timeout") == extraArguments.end())
        args.insert(args.end(), { "--timeout", "120000" });
    args.insert(args.end(), extraArguments.begin(), extraArguments.end());
    auto result = runProcess(binaryPath("lumora-page-harness"), args);
    run.exitCode = result.exitCode;
    run.errorOutput = result.err;
    run.lines = jsonLines(result.out);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return run;
}

// True when the run timed out before every pane had loaded: no step ran.
bool stalledBeforeTheSteps(const HarnessRun& run, const JSON& scenario)
{
    if (run.exitCode != 2)
        return false;
    std::size_t ready = 0;
    for (const auto& line : run.lines) {
        if (line["event"].string() == "ready")
            ++ready;
    }
    return ready < scenario["panes"].array().size();
}

}

HarnessRun runHarness(const FixtureServer& server, const JSON& scenario, const std::vector<std::string>& extraArguments)
{
    // On a loaded machine the engine now and then starts a web view's first load and never sends
    // its request; the run then times out before any step, having said nothing about the pages.
    // Such a run is made once more from the start, on a server log emptied of the first attempt.
    HarnessRun run = runHarnessOnce(server, scenario, extraArguments);
    if (stalledBeforeTheSteps(run, scenario)) {
        server.clearRequests();
        run = runHarnessOnce(server, scenario, extraArguments);
    }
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
