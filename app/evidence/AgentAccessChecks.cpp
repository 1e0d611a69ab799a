/*
 * Small checks for the agent-access scenario. They locate its evidence folders under a store,
 * derive the planted-faults page from the fixture URL, and judge engines JSON, settings JSON and a
 * report. Every failure is a QAError in one domain with one code.
 */
#include "app/evidence/AgentAccessChecks.h"

#include "app/evidence/ScenarioRules.h"

namespace lumora::AgentAccessChecks {

Places places(const std::filesystem::path& store)
{
    std::filesystem::path folder = store / std::string(folderName);
    return { folder, folder / std::string(failedFolderName), folder / std::string(missingRuntimeFolderName) };
}

bool enginesListed(const JSON& engines)
{
    return engines["engines"].array().size() >= minimumEngines;
}

QAExpected<std::string> plantedFaultsURL(std::string_view fixtureURL)
{
    auto page = ScenarioRules::siblingPageURL(fixtureURL, plantedFaultsPage);
    if (!page)
        return Unexpected(failure(badFixtureURLText));
    return page;
}

QAError failure(std::string_view text)
{
    // An empty text falls back to `fallbackText`, so no failure carries a blank message.
    return QAError { std::string(errorDomain), errorCode, std::string(text.empty() ? fallbackText : text) };
}

QAResult settingsAndLauncherMatch(const JSON& settings, std::string_view snippet, std::string_view launcher)
{
    const JSON& enabled = settings["agentAccess"]["enabled"];
    bool on = enabled.isBool() && enabled.boolean();
    // An empty launcher is refused on its own, since `find` of an empty view matches at 0 in any
    // snippet.
    if (!on || launcher.empty() || snippet.find(launcher) == std::string_view::npos)
        return Unexpected(failure(settingsMismatchText));
    return {};
}

QAResult reportHasSystemWebKitScreenshot(const JSON& report, std::string_view reportText)
{
    const JSON::Array& targets = report["targets"].array();
    if (targets.empty())
        return Unexpected(failure(reportText));
    // Only the first target is judged: it needs a non-empty screenshot string and the engine
    // `qcEngine`.
    const JSON& first = targets.front();
    const JSON& screenshot = first["screenshot"];
    const JSON& engine = first["engine"];
    bool pictured = screenshot.isString() && !screenshot.string().empty();
    bool systemWebKit = engine.isString() && engine.string() == qcEngine;
    if (!pictured || !systemWebKit)
        return Unexpected(failure(reportText));
    return {};
}

}
