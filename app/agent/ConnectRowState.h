#pragma once

// ConnectRowState: what one client's row of the Connect section shows, derived from the Sidecar
// and the installer each time one of their values changes: which buttons show, their titles,
// whether they can be pressed, the spinner, the note under the row (the last outcome, or the
// quiet "Installed" line) and the names by which assistive technology and tools find each part.
// Pure value type; the section (ConnectSection) only reads it.

#include "app/sidecar/agents/AgentInstaller.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumora {

class Sidecar;

struct ConnectRowState {
    static constexpr std::string_view sectionTitle = "Connect";
    static constexpr std::string_view copyTitle = "Copy command";
    static constexpr std::string_view uninstallTitle = "Uninstall";
    static constexpr std::string_view installedText = "Installed";
    static constexpr std::string_view succeededIcon = "lumora-checkmark-circle-fill-symbolic";
    static constexpr std::string_view failedIcon = "lumora-exclamationmark-triangle-symbolic";
    static constexpr std::string_view installedIcon = "lumora-checkmark-circle-symbolic";

    enum class Note {
        None,
        Outcome, // the last command's lines with their icon
        Installed, // installed, no command since the application started
    };

    std::string clientID;
    bool showsSpinner = false;
    bool showsUninstall = false;
    bool uninstallEnabled = false;
    std::string installTitle; // "Install" or "Reinstall"
    bool installEnabled = false;
    Note note = Note::None;
    // The outcome's lines joined by line feeds; only with Note::Outcome.
    std::string outcomeText;
    bool outcomeSucceeded = false;

    // Widget names (accessibility identifiers) and accessible labels.
    std::string copyName, copyLabel;
    std::string uninstallName, uninstallLabel;
    std::string installName, installLabel;
    std::string resultName; // the outcome label; its accessible label is `outcomeText`
    std::string installedName;

    bool operator==(const ConnectRowState&) const = default;

    // The models' values one row depends on.
    struct Inputs {
        bool accessOn = false; // agent access is switched on
        bool enginesReady = false; // the agent engines are ready
        bool running = false; // a command of this client runs
        bool installed = false; // installs.json lists this client
        std::optional<AgentInstaller::Outcome> outcome {};
    };
    static ConnectRowState make(const AgentInstaller::Client& client, const Inputs& inputs);
    static Inputs inputs(Sidecar& sidecar, AgentInstaller& installer, const std::string& clientID);
};

}
