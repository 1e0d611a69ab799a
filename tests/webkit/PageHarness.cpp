#include "tests/webkit/PageHarness.h"

#include "tests/support/Process.h"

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
    run.lines = jsonLines(result.out);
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
