/*
 * Describes panes, runs the lumora-pane-host binary on them, and reads its standard output back as
 * JSON lines for the PaneHostRun queries. runPaneHost writes its inputs into a private folder and
 * deletes that folder once the process has returned. The run reaches the host either as one board
 * file holding every pane, when linking is set, or as one file per pane, and optionally a steps
 * file. events filters the lines in output order, and final, result and firstTime are built on it.
 */
#include "tests/panes/PaneHost.h"

#include "core/base/UUID.h"
#include "core/catalogue/Catalogue.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumora::test {

JSON parse(std::string_view text)
{
    auto value = JSON::decode(text);
    // A decoding error fails the current test but still returns null JSON, so the caller goes on
    // and fails on its own checks.
    EXPECT_TRUE(value.has_value()) << (value ? "" : value.error().describe());
    return value ? *value : JSON();
}

JSON devicePane(const std::string& device, const std::string& url, const JSON& changes, const std::string& catalogueFile)
{
    auto catalogue = Catalogue::sharedBundled();
    // A given catalogue file replaces the bundled catalogue; if fromData yields nothing, the pane
    // is null JSON.
    if (!catalogueFile.empty()) {
        std::ifstream in(catalogueFile);
        std::ostringstream text;
        text << in.rdbuf();
        catalogue = Catalogue::fromData(text.str());
    }
    if (!catalogue)
        return JSON();
    auto encoded = catalogue->defaultPane(device).encode();
    if (!encoded)
        return JSON();
    // changes are merged last, so they can override url and linked.
    return encoded->with("url", url).with("linked", false).merged(changes);
}

std::vector<JSON> PaneHostRun::events(const std::string& event, std::optional<int> pane) const
{
    std::vector<JSON> found;
    for (const auto& line : lines) {
        if (line["event"].string() != event)
            continue;
        // When a pane is asked for, lines whose pane is missing or not a number are skipped.
        if (pane && (!line["pane"].isNumber() || line["pane"].number() != *pane))
            continue;
        found.push_back(line);
    }
    return found;
}

JSON PaneHostRun::final(int pane) const
{
    auto finals = events("final", pane);
    // The last final line of the pane wins; null when it reported none.
    return finals.empty() ? JSON() : finals.back();
}

JSON PaneHostRun::result(const std::string& label) const
{
    // The first result with the label wins, so a repeated label reports its earliest value.
    for (const auto& line : events("result")) {
        if (line["label"].string() == label)
            return line["value"];
    }
    return JSON();
}

std::optional<double> PaneHostRun::firstTime(const std::string& event, int pane, const std::string& call) const
{
    for (const auto& line : events(event, pane)) {
        // An empty call accepts the first event of that kind.
        if (call.empty() || line["call"].string() == call)
            return line["t"].number();
    }
    return std::nullopt;
}

std::string PaneHostRun::describe() const
{
    std::string text = "exit " + std::to_string(exitCode) + "\n";
    for (const auto& line : lines) {
        std::string encoded = line.encode();
        // Each line is cut at 400 bytes so failure messages stay readable; errorOutput is appended
        // whole.
        if (encoded.size() > 400)
            encoded = encoded.substr(0, 400) + "…";
        text += encoded + "\n";
    }
    return text + errorOutput;
}

PaneHostRun runPaneHost(const std::vector<JSON>& panes, const PaneHostOptions& options)
{
    PaneHostRun run;
    std::string folder = privateFolder("lumora-pane-host-test");
    std::vector<std::string> args;
    if (options.linking) {
        std::string file = folder + "/board.json";
        JSON board { { "id", UUID::random().string() }, { "name", "test board" }, { "linking", *options.linking },
            { "url", panes.empty() ? JSON("") : panes.front()["url"] }, { "panes", JSON(JSON::Array(panes)) } };
        std::ofstream(file) << board.encode();
        args.insert(args.end(), { "--board", file });
    }
    // This loop runs only without linking, so the panes go through exactly one of --board and
    // --pane.
    for (std::size_t i = 0; !options.linking && i < panes.size(); ++i) {
        std::string file = folder + "/pane" + std::to_string(i) + ".json";
        std::ofstream(file) << panes[i].encode();
        args.insert(args.end(), { "--pane", file });
    }
    if (!options.steps.isNull()) {
        std::string file = folder + "/steps.json";
        std::ofstream(file) << options.steps.encode();
        args.insert(args.end(), { "--steps", file });
    }
    // Without a filterStore option, content rules live in the private folder and are removed with
    // it.
    args.insert(args.end(), { "--filter-store", options.filterStore.value_or(folder + "/content-rules") });
    // Caller arguments come after the generated ones.
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    auto result = runProcess(binaryPath("lumora-pane-host"), args, {}, options.environment);
    run.exitCode = result.exitCode;
    run.errorOutput = result.err;
    run.lines = jsonLines(result.out);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return run;
}

}
