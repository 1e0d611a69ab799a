#pragma once

// AgentEngineSetupState: what the agent engine set-up sheet shows, derived from the Sidecar each
// time one of its values changes: the title, which engine block shows (the two engine rows, the
// check in progress, or a check that could not be made), the download total, the ready line, the
// leading button's title and whether "Install engines" shows and can be pressed. Pure value type;
// the sheet (AgentEngineSetupSheet) only reads it. The sheet's two actions that are not plain
// Sidecar calls live here too, so that tests reach them without a display.

#include <optional>
#include <string>
#include <string_view>

namespace lumora {

class Sidecar;

struct AgentEngineSetupState {
    static constexpr std::string_view readyTitle = "Agent access is ready";
    static constexpr std::string_view setUpTitle = "Set up Agent access";
    static constexpr std::string_view explanation
        = "Install Chromium and WebKit so your agent can check Chrome and Safari pages. Downloads stay on this computer.";
    static constexpr std::string_view readyText = "Your agent can now run its first check.";
    static constexpr std::string_view checkingText = "Checking browser engines…";
    static constexpr std::string_view couldNotCheckText
        = "Browser engines could not be checked. Try again, or install them later in Settings → Engines.";
    static constexpr std::string_view tryAgainTitle = "Try again";
    static constexpr std::string_view installTitle = "Install engines";

    enum class Block {
        Engines, // both agent engines are listed: their rows
        Checking, // not listed while a list is fetched
        CouldNotCheck, // not listed and no list is fetched: "Try again"
    };

    std::string title;
    Block block = Block::Checking;
    // "Approx. N MB download in total", only beside the engine rows.
    std::optional<std::string> downloadTotal;
    // "Your agent can now run its first check." shows.
    bool showsReady = false;
    // "Done", "Continue in background" or "Not now".
    std::string leadingTitle;
    bool showsInstall = true;
    bool installEnabled = false;

    bool operator==(const AgentEngineSetupState&) const = default;

    // The Sidecar's values the sheet depends on.
    struct Inputs {
        bool listed = false; // both agent engines have an entry
        bool ready = false; // listed, none missing, none installing
        bool installing = false; // an agent engine installs
        bool refreshing = false; // an engine list is being fetched
        bool enabled = false; // agent access is on
        // A missing agent engine has no entry, or a cancel or removal of it runs.
        bool missingUnavailable = false;
        std::optional<std::string> downloadSummary {};
    };
    static AgentEngineSetupState make(const Inputs& inputs);
    static Inputs inputs(Sidecar& sidecar);

    // The leading button (also Escape and closing the sheet): hides the set-up and withdraws an
    // offer still waiting for a list. Installs that run go on.
    static void dismiss(Sidecar& sidecar);
};

// Engine views (the Engines tab, the set-up sheet) count themselves as engine observers while
// they show, so that the Sidecar's tick keeps the engine list current; one that appears before
// any list lists the engines at once.
namespace EngineObservation {

void appeared(Sidecar& sidecar);
// Never takes the count below 0.
void disappeared(Sidecar& sidecar);

}

}
