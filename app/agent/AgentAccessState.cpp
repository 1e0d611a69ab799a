/*
 * Turns Sidecar values and engine-list JSON into the plain values the agent access pane draws:
 * which rows show, their texts, the engine rows, the run lines and the report paths. inputs reads
 * one snapshot from the Sidecar, and access maps that snapshot to rows, so the mapping can be
 * tested without a Sidecar. The other functions take their values directly. regenerateToken is the
 * one function here that changes the Sidecar rather than only reading it.
 */
#include "app/agent/AgentAccessState.h"

#include "app/sidecar/agents/AgentConnectionConfig.h"
#include "app/sidecar/Sidecar.h"

#include <algorithm>

namespace lumora::AgentAccessState {

// The state line follows the switch's value, not the status text. A status that lags behind the
// switch therefore still reads as the switch says. Example: enabled, with status
// Sidecar::couldNotStartStatus and engines ready, gives the "on" state line, that status in its
// own row, and failureTail set to the stderr tail.
Access access(const Inputs& in)
{
    Access shown;
    shown.notice = in.settingsNotice;
    shown.toggleOn = in.enabled;
    shown.state = std::string(in.enabled ? Sidecar::accessOnStatus : Sidecar::accessOffStatus);
    // Everything below speaks of a running agent access; switched off, an old error stays unsaid.
    if (!in.enabled) {
        shown.showsTurnOnHint = true;
        return shown;
    }
    // A status equal to either state text would only repeat the state line, so it stays unset.
    if (in.status != Sidecar::accessOnStatus && in.status != Sidecar::accessOffStatus)
        shown.status = in.status;
    // While engines are not ready, exactly one of the two rows shows: the note when downloads are
    // unavailable, else the install button. While engines are ready, neither shows.
    if (!in.agentEnginesReady) {
        shown.downloadsNote = in.downloadsUnavailable;
        shown.showsInstallEngines = !in.downloadsUnavailable;
    }
    // The tail is set even when it is empty, so the Retry row still appears, above an empty line.
    if (in.status == Sidecar::couldNotStartStatus)
        shown.failureTail = in.stderrTail;
    return shown;
}

// Each value is read once here, so one call to access works on a single snapshot instead of
// rereading the Sidecar field by field.
Inputs inputs(Sidecar& sidecar)
{
    return { .enabled = sidecar.enabled().get(), .status = sidecar.status().get(), .settingsNotice = sidecar.settingsNotice().get(),
        .stderrTail = sidecar.stderrTail().get(), .agentEnginesReady = sidecar.agentEnginesReady(),
        .downloadsUnavailable = sidecar.engineDownloadsUnavailable() };
}

// An empty address shows stoppedText, even while a server runs. Example: enabled, "" and
// serverRuns true give "Stopped", "Stop HTTP" and a sensitive button.
Endpoint endpoint(bool enabled, std::string_view address, bool serverRuns)
{
    return { .address = address.empty() ? std::string(stoppedText) : std::string(address),
        .buttonTitle = serverRuns ? "Stop HTTP" : "Start HTTP", .buttonSensitive = enabled };
}

std::string_view disclosureValue(bool expanded)
{
    return expanded ? "Expanded" : "Collapsed";
}

std::string_view disclosureIcon(bool expanded)
{
    return expanded ? "lumora-chevron-down-symbolic" : "lumora-chevron-right-symbolic";
}

// A missing or non-text id becomes empty, and the row is then built as a built-in row. Ids in
// fullEngineIDs become install rows with no title or state, because those rows draw themselves.
std::vector<EngineRow> engineRows(const JSON& engines)
{
    std::vector<EngineRow> rows;
    const JSON& list = engines["engines"];
    if (!list.isArray())
        return rows;
    for (const JSON& element : list.array()) {
        EngineRow row;
        row.id = element["id"].isString() ? element["id"].string() : std::string();
        if (std::find(fullEngineIDs.begin(), fullEngineIDs.end(), row.id) != fullEngineIDs.end()) {
            row.kind = EngineRow::Kind::Install;
            rows.push_back(std::move(row));
            continue;
        }
        row.title = Sidecar::engineDisplayName(row.id);
        // android-emulator keeps its fixed state text whatever "available" says, and gets no
        // description.
        if (row.id == "android-emulator") {
            row.state = "Not available in this version.";
        } else if (element["available"].isBool() && element["available"].boolean()) {
            row.state = "Installed";
            // Example: available true with version "1.2" gives "Installed · 1.2". An empty or
            // non-text version leaves plain "Installed".
            if (element["version"].isString() && !element["version"].string().empty())
                row.state += " · " + element["version"].string();
        } else {
            row.state = "Not installed";
        }
        if (row.id == simulatorEngineID) {
            row.description = "Adds a real iOS Safari picture. Checks run in a desktop engine.";
            row.simulatorControls = true;
        } else if (row.id != "android-emulator") {
            row.description = "Optional local browser engine.";
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool showsNoActivity(const std::vector<std::string>& logEntries)
{
    return logEntries.empty();
}

// Example: ("Pixel", "") gives "Pixel", ("", "tool") gives "tool" with no leading separator, and
// ("Pixel", "tool") gives "Pixel · tool".
std::string runDetail(std::string_view device, std::string_view tool)
{
    std::string detail(device);
    if (!tool.empty())
        detail += (detail.empty() ? "" : " · ") + std::string(tool);
    return detail;
}

// symlink_status does not follow links, so a link named report.md does not count. A lookup error
// leaves a status whose type is not regular, so the next name is tried, and with neither name the
// folder itself is returned.
std::filesystem::path reportFile(const std::filesystem::path& runFolder)
{
    for (const char* name : { "report.md", "report.json" }) {
        std::error_code error;
        if (std::filesystem::symlink_status(runFolder / name, error).type() == std::filesystem::file_type::regular)
            return runFolder / name;
    }
    return runFolder;
}

std::string manualSnippet(std::string_view client, const std::filesystem::path& runtimeRoot)
{
    return connectionSnippet(client, (runtimeRoot / std::string(Sidecar::launcherName)).string());
}

// The new token is set and saved first. A server that has a process is then stopped and started.
// Without one, nothing is started.
void regenerateToken(Sidecar& sidecar)
{
    sidecar.token().set(Sidecar::generateToken());
    sidecar.saveSettings();
    if (sidecar.serverProcessID()) {
        sidecar.stopHTTPServer();
        sidecar.startHTTPServer();
    }
}

}
