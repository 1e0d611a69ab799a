/*
 * Turns the Sidecar's values into what the set-up sheet shows. `inputs` reads them into plain
 * flags, and `make` derives the state from those flags alone, so it can be tested without a
 * Sidecar. `dismiss` and the `EngineObservation` pair are the Sidecar-side actions shared by the
 * sheet and other engine views.
 */
#include "app/agent/AgentEngineSetupState.h"

#include "app/sidecar/Sidecar.h"

#include <algorithm>

namespace lumora {

AgentEngineSetupState AgentEngineSetupState::make(const Inputs& in)
{
    AgentEngineSetupState state;
    state.title = std::string(in.ready ? readyTitle : setUpTitle);
    if (in.listed) {
        state.block = Block::Engines;
        state.downloadTotal = in.downloadSummary;
        state.showsReady = in.ready;
    } else {
        // With no list, an ongoing fetch shows Checking. Otherwise it shows CouldNotCheck with
        // "Try again".
        state.block = in.refreshing ? Block::Checking : Block::CouldNotCheck;
    }
    // Example: listed, not ready, installing gives the title "Set up Agent access", "Continue in
    // background", and "Install engines" shown but disabled.
    state.leadingTitle = in.ready ? "Done" : in.installing ? "Continue in background" : "Not now";
    state.showsInstall = !in.ready;
    state.installEnabled = in.listed && !in.installing && in.enabled && !in.missingUnavailable;
    return state;
}

AgentEngineSetupState::Inputs AgentEngineSetupState::inputs(Sidecar& sidecar)
{
    const auto& installing = sidecar.installing().get();
    const auto& actions = sidecar.engineActions().get();
    const auto missing = sidecar.missingAgentEngines();
    Inputs in;
    in.listed = sidecar.agentEnginesListed();
    in.ready = sidecar.agentEnginesReady();
    // Only installs of agent engines count; another engine installing does not change the leading
    // button or disable "Install engines".
    in.installing = std::any_of(Sidecar::agentEngineIDs.begin(), Sidecar::agentEngineIDs.end(),
        [&](const std::string& id) { return installing.contains(id); });
    in.refreshing = sidecar.refreshingEngines().get();
    in.enabled = sidecar.enabled().get();
    in.missingUnavailable = std::any_of(missing.begin(), missing.end(),
        [&](const std::string& id) { return !sidecar.engine(id).exists() || actions.contains(id); });
    in.downloadSummary = sidecar.agentEngineDownloadSummary();
    return in;
}

void AgentEngineSetupState::dismiss(Sidecar& sidecar)
{
    // Clears the set-up even when the Sidecar has already hidden it.
    sidecar.presentEngineSetup().set(false);
    // Hidden already (nothing changed, so the Sidecar's own clearing did not run), or hidden now:
    // either way the offer goes; one that answered the change by asking again keeps the set-up up.
    if (!sidecar.presentEngineSetup().get())
        sidecar.setOfferAgentEngineSetupAfterRefresh(false);
}

namespace EngineObservation {

void appeared(Sidecar& sidecar)
{
    sidecar.addEngineObserver();
    // Fetches a list at once only when none exists yet; after that the observer count keeps it
    // current.
    if (!sidecar.engines().get().exists())
        sidecar.refreshEngines(true);
}

void disappeared(Sidecar& sidecar)
{
    sidecar.removeEngineObserver();
}

}

}
