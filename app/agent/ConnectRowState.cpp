/*
 * Turns one agent client's model values into the state its row shows. make derives every field
 * from an Inputs and the client. inputs reads those values from the Sidecar and the installer.
 * With default Inputs, a caller gets a state that shows nothing running and nothing installed.
 */
#include "app/agent/ConnectRowState.h"

#include "app/sidecar/Sidecar.h"

namespace lumora {

ConnectRowState ConnectRowState::make(const AgentInstaller::Client& client, const Inputs& inputs)
{
    ConnectRowState state;
    state.clientID = client.id;
    state.showsSpinner = inputs.running;
    state.showsUninstall = inputs.installed;
    // Uninstall and Install both go insensitive while a command of this client runs, so the row
    // offers no second command for a client that is busy.
    state.uninstallEnabled = !inputs.running;
    state.installTitle = inputs.installed ? "Reinstall" : "Install";
    // Registering needs agent access on; removing a registration and copying the command never do.
    state.installEnabled = inputs.accessOn && !inputs.running;
    if (inputs.outcome) {
        state.note = Note::Outcome;
        state.outcomeSucceeded = inputs.outcome->succeeded;
        // A line feed goes only between lines: the lines "a" and "b" give "a\nb", and a single
        // line comes out with no feed.
        for (const std::string& line : installOutcomeLines(*inputs.outcome, inputs.installed, inputs.enginesReady))
            state.outcomeText += (state.outcomeText.empty() ? "" : "\n") + line;
    } else if (inputs.installed) {
        state.note = Note::Installed;
    }

    state.copyName = "agent-copy-command-" + client.id;
    state.copyLabel = "Copy " + client.name + " install command";
    state.uninstallName = "agent-uninstall-" + client.id;
    state.uninstallLabel = "Uninstall " + client.name;
    state.installName = "agent-install-" + client.id;
    state.installLabel = state.installTitle + " " + client.name;
    state.resultName = "agent-install-result-" + client.id;
    state.installedName = "agent-installed-" + client.id;
    return state;
}

ConnectRowState::Inputs ConnectRowState::inputs(Sidecar& sidecar, AgentInstaller& installer, const std::string& clientID)
{
    Inputs inputs;
    inputs.accessOn = sidecar.enabled().get();
    inputs.enginesReady = sidecar.agentEnginesReady();
    inputs.running = installer.running().get().contains(clientID);
    inputs.installed = installer.installed().get().contains(clientID);
    const auto& outcomes = installer.outcomes().get();
    if (auto found = outcomes.find(clientID); found != outcomes.end())
        inputs.outcome = found->second;
    return inputs;
}

}
