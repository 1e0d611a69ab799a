// The engine list, the agent engines, and installing, cancelling and removing the downloadable
// engines. EngineInstalls decides the texts and marks; this file runs the commands and publishes.
#include "app/sidecar/Sidecar.h"

#include <glib.h>

#include <algorithm>

namespace lumora {

// MARK: Engine list

void Sidecar::refreshEngines(bool report)
{
    // Only one listing runs at a time. A call made meanwhile is dropped along with its report
    // flag, and the running listing's flag is used instead.
    if (m_refreshingEngines.get())
        return;
    m_refreshingEngines.set(true);
    // A fingerprint of the jobs taken before the command runs; it becomes m_engineRevision only if
    // the listing succeeds.
    std::vector<std::string> revision = engineJobsFingerprint();
    runEngineCommand({ "engines", "list", "--json", "--refresh" }, {}, report, nullptr, nullptr,
        [weak = weak_from_this(), revision = std::move(revision), report, ends = m_installs.installEnds](
            const std::string& output, const std::string& errorText, int status) {
            if (auto sidecar = weak.lock())
                sidecar->engineListEnded(output, errorText, status, revision, report, ends);
        });
}

void Sidecar::engineListEnded(const std::string& output, const std::string& errorText, int status, const std::vector<std::string>& revision,
    bool report, const std::map<std::string, unsigned>& installEndsAtStart)
{
    // Cleared on every ending, success or failure, so the next refresh is never blocked.
    m_refreshingEngines.set(false);
    std::optional<JSON> document;
    // A listing counts only when the command exits with status 0 and its output decodes as JSON;
    // otherwise the previous list stays published.
    if (auto decoded = JSON::decode(output); status == 0 && decoded)
        document = std::move(*decoded);
    if (document) {
        const JSON::Array& received = (*document)["engines"].array();
        JSON::Array stored;
        for (const JSON& element : received)
            stored.push_back(EngineTexts::carryingKnownSizes(element, engine(element["id"].string())));
        // A top-level value that is not an object is replaced by an empty object before "engines"
        // is set, so the stored list is always an object.
        m_engines.set((document->isObject() ? *document : JSON::emptyObject()).with("engines", JSON(std::move(stored))));
        m_engineRevision = revision;
        m_installs.applyListing(received, installEndsAtStart);
        publishInstalls();
        // The engine starts again: an earlier failure to start it no longer holds. A failed
        // server keeps its report, which only starting or stopping it ends.
        if (m_status.get() == couldNotStartStatus && !m_serverFailed)
            m_status.set(std::string(m_enabled.get() ? accessOnStatus : accessOffStatus));
    } else if (report) {
        // A failed listing is reported only when the caller asked for it; a silent refresh leaves
        // the status alone.
        m_status.set(std::string(couldNotStartStatus));
        setErrorTail(errorText);
        log(errorText);
    }
    if (m_offerAgentEngineSetupAfterRefresh) {
        // The offer is used up by this one ending, whether or not it succeeded.
        m_offerAgentEngineSetupAfterRefresh = false;
        // An engine that cannot download engines at all: the sheet could only fail, so it is not
        // offered, and one the switch showed before the list said so goes (the pane says why).
        if (engineDownloadsUnavailable())
            m_presentEngineSetup.set(false);
        else if (m_enabled.get() && !agentEnginesReady())
            m_presentEngineSetup.set(true);
    }
}

std::optional<std::string> Sidecar::engineDownloadsUnavailable() const
{
    const JSON& downloads = m_engines.get()["downloads"];
    // Downloads count as unavailable only when "available" is a boolean false; a missing or
    // non-boolean value means available.
    if (!downloads["available"].isBool() || downloads["available"].boolean())
        return std::nullopt;
    const std::string& message = downloads["message"].string();
    // An empty message falls back to the built-in text, so the result is never an empty string.
    return message.empty() ? std::string(downloadsUnavailableText) : message;
}

JSON Sidecar::engine(std::string_view id) const
{
    // A linear search in which the first entry with the id wins. An unknown id yields a null JSON,
    // which callers test with exists().
    for (const JSON& entry : m_engines.get()["engines"].array()) {
        if (entry["id"].string() == id)
            return entry;
    }
    return JSON();
}

void Sidecar::addEngineObserver()
{
    ++m_engineObservers;
}

void Sidecar::removeEngineObserver()
{
    // The count never drops below zero, so an extra remove is harmless.
    if (m_engineObservers > 0)
        --m_engineObservers;
}

// MARK: Agent engines

bool Sidecar::agentEnginesListed() const
{
    // True only when every id in agentEngineIDs has an entry in the current list.
    return std::all_of(agentEngineIDs.begin(), agentEngineIDs.end(), [this](const std::string& id) { return engine(id).exists(); });
}

std::vector<std::string> Sidecar::missingAgentEngines() const
{
    std::vector<std::string> missing;
    for (const std::string& id : agentEngineIDs) {
        JSON entry = engine(id);
        // An engine is missing when it is not available or is listed as "damaged"; a damaged
        // engine is reinstalled even though it is present.
        if (!entry["available"].boolean() || entry["status"].string() == "damaged")
            missing.push_back(id);
    }
    return missing;
}

bool Sidecar::agentEnginesReady() const
{
    // Ready needs all three: every agent engine listed, none missing, and none still in the
    // installing set.
    return agentEnginesListed() && missingAgentEngines().empty()
        && std::none_of(agentEngineIDs.begin(), agentEngineIDs.end(), [this](const std::string& id) { return m_installing.get().contains(id); });
}

std::optional<std::string> Sidecar::agentEngineDownloadSummary() const
{
    std::vector<JSON> entries;
    for (const std::string& id : missingAgentEngines())
        entries.push_back(engine(id));
    return EngineTexts::downloadSummary(entries);
}

void Sidecar::installMissingAgentEngines()
{
    // With the switch off, or before every agent engine is listed, nothing is installed.
    if (!m_enabled.get() || !agentEnginesListed())
        return;
    for (const std::string& id : missingAgentEngines()) {
        // Only ids present in the list are installed, because installEngine asks m_installs with
        // the listed entry.
        if (engine(id).exists())
            installEngine(id);
    }
}

bool Sidecar::isBusy() const
{
    if (m_running.get() || m_simulatorBusy.get())
        return true;
    // Engine-list jobs do not count as busy. Any other job does, including one with fewer than two
    // arguments.
    return std::any_of(m_jobs.get().begin(), m_jobs.get().end(), [](const auto& job) {
        const auto& arguments = job.second->arguments();
        return arguments.size() < 2 || arguments[0] != "engines" || arguments[1] != "list";
    });
}

// MARK: Install, cancel, remove

void Sidecar::publishInstalls()
{
    // Copies the install bookkeeping out to the published fields. Every change to m_installs in
    // this file is followed by this call so observers see it.
    m_installing.set(m_installs.installing);
    m_installProgress.set(m_installs.installProgress);
    m_installPercent.set(m_installs.installPercent);
    m_installErrors.set(m_installs.installErrors);
    m_engineActions.set(m_installs.engineActions);
}

void Sidecar::installEngine(const std::string& id)
{
    // mayInstall decides from the id and its listed entry, so duplicate or unlisted requests stop
    // here.
    if (!m_installs.mayInstall(id, engine(id)))
        return;
    m_installs.installStarted(id);
    auto started = m_installStarted.get();
    // g_get_real_time gives microseconds, so dividing by 1000 stores milliseconds. The map is
    // copied, changed and set again so the published field reports the change.
    started[id] = double(g_get_real_time()) / 1000;
    m_installStarted.set(started);
    publishInstalls();
    std::weak_ptr<Sidecar> weak = weak_from_this();
    runEngineCommand({ "engines", "install", id, "--json" }, {}, true,
        [weak, id](const std::string& line) {
            if (auto sidecar = weak.lock())
                sidecar->handleInstallLine(line, id);
        },
        nullptr,
        [weak, id](const std::string& output, const std::string& errorText, int status) {
            if (auto sidecar = weak.lock())
                sidecar->installEnded(output, errorText, status, id);
        });
}

void Sidecar::handleInstallLine(const std::string& line, const std::string& id)
{
    // Progress lines for an id that m_installs no longer tracks as a local install are ignored.
    if (!m_installs.localInstalls.contains(id))
        return;
    auto progress = JSON::decode(line);
    if (!progress)
        return;
    m_installs.applyProgress(*progress, id);
    publishInstalls();
}

void Sidecar::installEnded(const std::string& output, const std::string& errorText, int status, const std::string& id)
{
    m_installs.installEnded(id, output, errorText, status);
    publishInstalls();
    // Each ending of an install, cancel or remove is followed by a reported refresh, so the list
    // shows the engine's new state.
    refreshEngines(true);
}

void Sidecar::cancelInstall(const std::string& id)
{
    // mayCancel guards against cancelling an id with nothing to cancel.
    if (!m_installs.mayCancel(id))
        return;
    m_installs.cancelStarted(id);
    publishInstalls();
    runEngineCommand({ "engines", "cancel", id, "--json" }, {}, true, nullptr, nullptr,
        [weak = weak_from_this(), id](const std::string&, const std::string& errorText, int status) {
            if (auto sidecar = weak.lock())
                sidecar->cancelEnded(errorText, status, id);
        });
}

void Sidecar::cancelEnded(const std::string& errorText, int status, const std::string& id)
{
    m_installs.cancelEnded(id, errorText, status);
    publishInstalls();
    refreshEngines(true);
}

void Sidecar::removeEngine(const std::string& id)
{
    // mayRemove guards against removing an id that cannot be removed now.
    if (!m_installs.mayRemove(id))
        return;
    m_installs.removeStarted(id);
    publishInstalls();
    runEngineCommand({ "engines", "remove", id, "--json" }, {}, true, nullptr, nullptr,
        [weak = weak_from_this(), id](const std::string&, const std::string& errorText, int status) {
            if (auto sidecar = weak.lock())
                sidecar->removeEnded(errorText, status, id);
        });
}

void Sidecar::removeEnded(const std::string& errorText, int status, const std::string& id)
{
    m_installs.removeEnded(id, errorText, status);
    publishInstalls();
    refreshEngines(true);
}

}
