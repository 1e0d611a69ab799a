#pragma once

// AgentAccessState: what the agent access pane shows, derived from the Sidecar each time one of
// its values changes. Pure functions and value types; the pane (AgentAccessView) only reads them.
//
//   access      the agent-access rows: the settings notice, the switch, the state line, the
//               status (only when it says more than on or off), "Install engines" (or why the
//               engine cannot download engines), the hint to switch on, and the engine's error
//               output with "Retry"
//   endpoint    the HTTP endpoint: its address or "Stopped", Start or Stop, the disclosure's
//               chevron and its accessible value
//   engines     one row per listed engine, in list order: the four full engines get an install
//               row, every other id a built-in row of name, state and description
//   activity    "No activity yet" and the second line of each run
//
// The pane's two actions that are more than one Sidecar call live here too (the token's
// regeneration, the manual-config snippet), so that tests reach them without a display.

#include "core/base/JSON.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

class Sidecar;

namespace AgentAccessState {

inline constexpr std::string_view toggleTitle = "Let coding agents use Lumora";
inline constexpr std::string_view explanation = "Lets coding agents on this computer check pages with Lumora. Nothing is uploaded.";
inline constexpr std::string_view turnOnHint = "Turn on Let coding agents use Lumora above to connect an agent.";
inline constexpr std::string_view installEnginesTitle = "Install engines";
inline constexpr std::string_view dismissNoticeTitle = "Dismiss settings notice";

// The clients of the manual configuration, in the order shown; each is a name that
// connectionSnippet takes.
inline constexpr std::array<std::string_view, 3> manualClients { "Claude Code", "Codex", "Cursor" };
inline constexpr std::string_view manualConfigTitle = "Show manual config";
inline constexpr std::string_view dataDirExplanation
    = "LUMORA_DATA_DIR selects the local folder for settings, engines and QC reports. Set the same absolute path for Lumora and "
      "your agent client; omit it to use the normal app data folder.";
inline constexpr std::string_view dataDirExample = "LUMORA_DATA_DIR=/absolute/path/to/lumora-data";
inline constexpr std::string_view dataDirPerClient
    = "For Codex, add env = { LUMORA_DATA_DIR = \"/absolute/path/to/lumora-data\" } to the server block. For Cursor, add an env "
      "object to the server. For Claude Code, pass --env LUMORA_DATA_DIR=/absolute/path/to/lumora-data to claude mcp add.";

inline constexpr std::string_view httpTitle = "HTTP endpoint";
inline constexpr std::string_view httpExplanation
    = "Stdio works when agent access is on. Start HTTP separately when a client needs a local endpoint; it stays stopped after "
      "relaunch.";
inline constexpr std::string_view stoppedText = "Stopped";

// The engines whose row is the full install row.
inline constexpr std::array<std::string_view, 4> fullEngineIDs { "chromium", "firefox", "webkit", "system-webkit" };
inline constexpr std::string_view simulatorEngineID = "ios-simulator";
inline constexpr std::string_view noActivityText = "No activity yet";

// MARK: Agent access rows

struct Inputs {
    bool enabled = false;
    std::string status {};
    std::optional<std::string> settingsNotice {};
    std::string stderrTail {};
    bool agentEnginesReady = false;
    // Why the QC engine cannot download browser engines at all; nothing when it can.
    std::optional<std::string> downloadsUnavailable {};
};

struct Access {
    // Row 1: the notice of a settings file that had to be repaired, with its Dismiss button.
    std::optional<std::string> notice {};
    bool toggleOn = false;
    // "Agent access is on" or "Agent access is off".
    std::string state {};
    // The status, while access is on and it is neither of the two state texts.
    std::optional<std::string> status {};
    bool showsInstallEngines = false;
    // In place of "Install engines" when the engine cannot download engines at all: why (the
    // set-up sheet could only fail).
    std::optional<std::string> downloadsNote {};
    bool showsTurnOnHint = false;
    // The engine's error output, shown with "Retry" while access is on and the engine could not
    // start (empty output shows an empty line).
    std::optional<std::string> failureTail {};

    bool operator==(const Access&) const = default;
};

Access access(const Inputs& inputs);
Inputs inputs(Sidecar& sidecar);

// MARK: HTTP endpoint

struct Endpoint {
    // The address, or "Stopped" while there is none (also while a started server has not
    // announced one yet); the same text is the row's accessible value.
    std::string address {};
    // "Start HTTP" without a server process, "Stop HTTP" while one exists.
    std::string buttonTitle {};
    // Off while agent access is off.
    bool buttonSensitive = false;

    bool operator==(const Endpoint&) const = default;
};

Endpoint endpoint(bool enabled, std::string_view address, bool serverRuns);

// The disclosure's accessible value and chevron.
std::string_view disclosureValue(bool expanded);
std::string_view disclosureIcon(bool expanded);

// MARK: Engines

struct EngineRow {
    enum class Kind {
        Install, // the engine's EngineInstallRow
        BuiltIn, // name, state line and description, drawn here
    };
    Kind kind = Kind::BuiltIn;
    // The element's "id" when it is a text, else empty.
    std::string id {};
    // Built-in rows only.
    std::string title {};
    std::string state {};
    std::optional<std::string> description {};
    // The simulator budget controls follow the description (the iOS Simulator row only).
    bool simulatorControls = false;

    bool operator==(const EngineRow&) const = default;
};

// The rows of the "engines" array of an engine list, in its order; none when there is no array.
std::vector<EngineRow> engineRows(const JSON& engines);

// MARK: Activity

// "No activity yet" shows while the activity log has no entries of its own, whatever runs show.
bool showsNoActivity(const std::vector<std::string>& logEntries);
// The run's device and tool, the empty ones left out, joined by " · ".
std::string runDetail(std::string_view device, std::string_view tool);
// What "Open report" opens in a run folder: the engine's report for people (report.md) when the
// run has it, else its report.json, else the folder itself. Only plain files count (a symbolic
// link is not followed out of the data folder).
std::filesystem::path reportFile(const std::filesystem::path& runFolder);

// MARK: Actions

// The connection text of `client` for the launcher in `runtimeRoot`.
std::string manualSnippet(std::string_view client, const std::filesystem::path& runtimeRoot);

// A new token, saved; a running endpoint is stopped and started again so that it serves with it.
void regenerateToken(Sidecar& sidecar);

}

}
